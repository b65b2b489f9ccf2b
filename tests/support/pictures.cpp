/*
 * Starts one Xvfb per test process, runs the swell binary through the shell, and measures the
 * screenshots it leaves. Pictures go through changed, which differences applies to each pixel of
 * the first one, and the points it yields feed firstOutside and centroid. Pixel lookups check no
 * bounds and count rows from the bottom by each picture's own height, so two pictures compared
 * must have the same size.
 */
#include "support/pictures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "engine/render/gl/offscreen.h"
#include "support/test_engine.h"

namespace swell::test {

SwellRun swell(const std::vector<std::string>& args, const std::string& env) {
  // Under the sanitizers the leak check's tracer, stopping every thread of a windowed run as it
  // exits, has crashed there ("Tracer caught signal 11") while the graphics stack winds down; the
  // window's own code is leak-checked in the renderer tests of this binary. Outside a sanitizer
  // build the variable means nothing.
  return runBinary(SWELL_BINARY, args, "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " + env);
}

XServer& XServer::get() {
  static XServer server;
  return server;
}

XServer::~XServer() {
  // The check matters: pid_ is -1 when the pipe or the fork failed, and kill(-1) would signal
  // every process the user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

XServer::XServer() {
  int fds[2];
  if (::pipe(fds) != 0) {
    why_ = "no pipe for Xvfb";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, even if the test crashes
    ::close(fds[0]);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1280x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Xvfb writes its display number and a newline once it is ready. A child that dies first closes
  // the last write end, so read returns 0 and the wait ends at once with no number; 20 seconds is
  // the limit for each byte, not for the whole wait.
  while (::poll(&p, 1, 20000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    why_ = "no X server could start (is Xvfb installed? scripts/setup installs xvfb)";
    return;
  }
  display_ = ":" + number;
}

bool readPicture(const std::filesystem::path& png, Picture& out, std::string& error) {
  return gl::readImage(png, out.width, out.height, out.rgba, error);
}

size_t colourCount(const Picture& p) {
  std::set<uint32_t> colours;
  // Alpha is ignored: 255, 128, 0 packs to 0xFF8000 whatever its opacity.
  for (size_t i = 0; i + 2 < p.rgba.size(); i += 4)
    colours.insert(uint32_t(p.rgba[i]) << 16 | uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2]);
  return colours.size();
}

bool changed(const Picture& a, const Picture& b, int x, int y) {
  // One channel more than 40 apart is enough: 100 against 140 counts as equal, 100 against 141 as
  // changed.
  const uint8_t *p = a.at(x, y), *q = b.at(x, y);
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(q[c])) > 40) return true;
  return false;
}

std::vector<Vec2> differences(const Picture& a, const Picture& b) {
  std::vector<Vec2> out;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (changed(a, b, x, y)) out.push_back(Vec2(float(x) + 0.5f, float(y) + 0.5f));
  return out;
}

std::string firstOutside(const std::vector<Vec2>& points, Vec2 centre, Vec2 half, float slack) {
  // A point exactly on the widened edge is inside: with centre 50, half 10 and slack 1, an x of 61
  // passes and 61.5 is reported.
  for (Vec2 d : points)
    if (std::fabs(d.x - centre.x) > half.x + slack || std::fabs(d.y - centre.y) > half.y + slack)
      return std::to_string(d.x) + "," + std::to_string(d.y);
  return {};
}

Vec2 centroid(const std::vector<Vec2>& points) {
  Vec2 sum(0.0f);
  for (Vec2 d : points) sum += d;
  return sum / float(points.size());
}

// The square has 2 * radius + 1 pixels a side, 9 in all for radius 1, and must lie wholly inside
// the picture. The result runs from 0 to 255.
float luminance(const Picture& p, Vec2 centre, int radius) {
  float sum = 0;
  int n = 0;
  for (int y = int(centre.y) - radius; y <= int(centre.y) + radius; ++y)
    for (int x = int(centre.x) - radius; x <= int(centre.x) + radius; ++x) {
      const uint8_t* c = p.at(x, y);
      sum += 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
      ++n;
    }
  return sum / float(n);
}

}  // namespace swell::test
