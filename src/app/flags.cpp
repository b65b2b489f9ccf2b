/*
 * Turns argument strings into a FlagValues by way of a table whose rows pair a flag's name with
 * the function that checks and stores its value. parseFlags walks the arguments, finds the row
 * through findFlag, settles where the value comes from and calls the row's reader, which writes to
 * the shared FlagValues or puts one line in the error string. Parsing stops at the first error,
 * and what earlier arguments stored stays in the output. flagUsage reads the same rows, so the
 * printed value labels come from the table too.
 */
#include "app/flags.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/analytics_url.h"

namespace swell {

namespace fs = std::filesystem;

namespace {

// Succeeds only when from_chars uses up the whole string, so "", "3x", " 3" and "+3" fail, as does
// a number that does not fit T. For an unsigned T a minus sign is refused as well.
template <class T>
bool parseNumber(const std::string& s, T& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// strtod would accept "inf" and "nan" and turn 1e999 into infinity, so isfinite has the last word,
// while the end pointer catches trailing text. The empty string needs its own test: strtod would
// stop at its start, which is also its end, and it would pass as 0.
bool parseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

/// Whether `path` is a folder, or one could be made there: the nearest part of it that exists is
/// a folder. A file there is not a settings folder, whatever else reads the flag.
bool folderCanBeMade(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return false;
  // Climbs from the full path to the nearest ancestor that exists: for /a/b/c with only /a there,
  // it tests c, then b, then a. A root is its own parent, and that equality ends the climb when
  // nothing was found.
  while (true) {
    fs::file_status st = fs::status(p, ec);
    if (fs::exists(st)) return fs::is_directory(st);
    if (p == p.parent_path()) return false;
    p = p.parent_path();
  }
}

/// A path, read as given: what it names is looked at when it is used, with the file named.
template <std::optional<std::string> FlagValues::*member>
bool path(const std::string& v, FlagValues& out, std::string&) {
  // The member is a template argument, so each one gets its own plain function, which a row's read
  // pointer can hold; a lambda that captured the member could not be stored there.
  out.*member = v;
  return true;
}

bool readFrames(const std::string& v, FlagValues& out, std::string& error) {
  int n = 0;
  if (!parseNumber(v, n) || n < 1)
    return fail(error, "--frames takes a whole number of at least 1, not \"" + v + "\"");
  out.frames = n;
  return true;
}

bool readFps(const std::string& v, FlagValues& out, std::string& error) {
  double f = 0.0;
  if (!parseDouble(v, f) || f <= 0.0 || f > 100000.0)
    return fail(error, "--fps takes a positive number of frames per second, not \"" + v + "\"");
  out.fps = f;
  return true;
}

bool readScreen(const std::string& v, FlagValues& out, std::string& error) {
  // In "1080x2340" the x is at index 4, leaving "1080" and "2340" on its sides. A second x stays
  // in the height part and makes parseNumber fail. The npos test has to come first, since npos + 1
  // wraps to 0 and would read the whole string as the height.
  auto x = v.find('x');
  int w = 0, h = 0;
  auto side = [](int n) { return n >= kMinScreenSide && n <= kMaxScreenSide; };
  if (x == std::string::npos || !parseNumber(v.substr(0, x), w) ||
      !parseNumber(v.substr(x + 1), h) || !side(w) || !side(h))
    return fail(error, "--screen takes WIDTHxHEIGHT from " + std::to_string(kMinScreenSide) +
                           " to " + std::to_string(kMaxScreenSide) +
                           " pixels (like 1080x2340), not \"" + v + "\"");
  out.screen = {w, h};
  return true;
}

bool readSet(const std::string& v, FlagValues& out, std::string& error) {
  auto eq = v.find('=');
  int n = 0;
  // The first '=' splits key from number, so "A=B=3" leaves "B=3" and fails. Negative integers
  // pass.
  if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), n))
    return fail(error, "--set takes KEY=INTEGER (like CurrentLevel=3), not \"" + v + "\"");
  out.settings.emplace_back(v.substr(0, eq), n);
  return true;
}

bool readSeed(const std::string& v, FlagValues& out, std::string& error) {
  uint64_t s = 0;
  if (!parseNumber(v, s)) return fail(error, "--seed takes a whole number, not \"" + v + "\"");
  out.seed = s;
  return true;
}

bool readDumpAt(const std::string& v, FlagValues& out, std::string& error) {
  // Gathered apart from the output, so a bad entry late in the list leaves out.dumpAt as it was.
  std::vector<int> frames;
  size_t start = 0;
  while (true) {
    auto comma = v.find(',', start);
    // A count of npos takes the rest of the string. For "10,20" the first pass takes two
    // characters from 0, start moves to 3, and the second takes "20". An empty piece, as in "5,,7"
    // or after a trailing comma, fails in parseNumber.
    std::string part = v.substr(start, comma == std::string::npos ? comma : comma - start);
    int n = 0;
    if (!parseNumber(part, n) || n < 1)
      return fail(error,
                  "--dump-at takes frame numbers from 1, separated by commas, not \"" + v + "\"");
    frames.push_back(n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Appended rather than assigned, so a second --dump-at adds its frames to the first one's.
  out.dumpAt.insert(out.dumpAt.end(), frames.begin(), frames.end());
  return true;
}

bool readDataDir(const std::string& v, FlagValues& out, std::string& error) {
  if (!folderCanBeMade(v))
    return fail(error, "--data-dir " + v + " is not a folder that can be made");
  out.dataDir = v;
  return true;
}

bool readAnalyticsUrl(const std::string& v, FlagValues& out, std::string& error) {
  if (!checkAnalyticsUrlFlag(v, error)) return false;
  out.analyticsUrl = v;
  return true;
}

/// A file a run writes at its end: its folder must be there before a long run is made for
/// nothing.
bool outputFolderExists(const char* flag, const std::string& v, std::string& error) {
  std::error_code ec;
  // The path is made absolute first because a bare name like "shot.png" has an empty parent, which
  // is_directory would deny even though the working folder exists.
  auto folder = fs::absolute(v, ec).parent_path();
  if (ec || !fs::is_directory(folder, ec))
    return fail(
        error, std::string(flag) + " " + v + ": the folder " + folder.string() + " does not exist");
  return true;
}

bool readScreenshot(const std::string& v, FlagValues& out, std::string& error) {
  if (!outputFolderExists("--screenshot", v, error)) return false;
  out.screenshot = v;
  return true;
}

// The frame profiler's trace.
bool readTrace(const std::string& v, FlagValues& out, std::string& error) {
  if (!outputFolderExists("--trace", v, error)) return false;
  std::error_code ec;
  // An existing folder has a parent too and passes the check above, so it is ruled out here. A
  // file not there yet makes is_directory false and goes through.
  if (fs::is_directory(v, ec)) return fail(error, "--trace " + v + " is a folder, not a file");
  out.traceFile = v;
  return true;
}

// Input scripts: recording a played session. Whether the file can be written is found out
// before the game starts.
bool readRecord(const std::string& v, FlagValues& out, std::string& error) {
  if (!outputFolderExists("--record", v, error)) return false;
  out.recordFile = v;
  return true;
}

// The debug view: shown from the start.
bool readDebugView(const std::string&, FlagValues& out, std::string&) {
  out.debugView = true;
  return true;
}

bool readQuiet(const std::string&, FlagValues& out, std::string&) {
  out.quiet = true;
  return true;
}

// swell-solve: the solver.
bool readBudget(const std::string& v, FlagValues& out, std::string& error) {
  double b = 0.0;
  if (!parseDouble(v, b) || b <= 0.0 || b > 1e9)
    return fail(error, "--budget takes a positive number of seconds of play, not \"" + v + "\"");
  out.budget = b;
  return true;
}

bool readPlays(const std::string& v, FlagValues& out, std::string& error) {
  int n = 0;
  if (!parseNumber(v, n) || n < 0 || n > 1000000)
    return fail(error, "--plays takes a whole number from 0 to 1000000, not \"" + v + "\"");
  out.plays = n;
  return true;
}

bool readJobs(const std::string& v, FlagValues& out, std::string& error) {
  int n = 0;
  if (!parseNumber(v, n) || n < 1 || n > 1024)
    return fail(error, "--jobs takes a whole number from 1 to 1024, not \"" + v + "\"");
  out.jobs = n;
  return true;
}

bool readAll(const std::string&, FlagValues& out, std::string&) {
  out.all = true;
  return true;
}

// The contact sheet: a file written at the end, like a screenshot.
bool readContactSheet(const std::string& v, FlagValues& out, std::string& error) {
  if (!outputFolderExists("--contact-sheet", v, error)) return false;
  std::error_code ec;
  if (fs::is_directory(v, ec))
    return fail(error, "--contact-sheet " + v + " is a folder, not a file");
  out.contactSheet = v;
  return true;
}

bool readAtWin(const std::string&, FlagValues& out, std::string&) {
  out.atWin = true;
  return true;
}

// Live reload.
bool readWatch(const std::string&, FlagValues& out, std::string&) {
  out.watch = true;
  return true;
}

bool readRenderScale(const std::string& v, FlagValues& out, std::string& error) {
  double scale = 0.0;
  // Stored as 0, which the range check below refuses when given as a number, so a stored 0 means
  // "auto" and nothing else.
  if (v == "auto") {
    out.renderScale = 0.0;
    return true;
  }
  if (!parseDouble(v, scale) || scale < 0.1 || scale > 1.0)
    return fail(error, "--render-scale takes auto or a share of the screen from 0.1 to 1, not \"" +
                           v + "\"");
  out.renderScale = scale;
  return true;
}

bool readHelp(const std::string&, FlagValues& out, std::string&) {
  out.help = true;
  return true;
}

// An empty second column makes parseFlags refuse a value. The third column changes only the usage
// line: when parsing, a flag that fills a single field and is given twice keeps its last value.
const Flag kFlags[] = {
    {"--screenshot", "PATH", false, readScreenshot},
    {"--scene", "PATH", false, path<&FlagValues::scene>},
    {"--level-file", "PATH", false, path<&FlagValues::levelFile>},
    {"--frames", "N", false, readFrames},
    {"--fps", "F", false, readFps},
    {"--screen", "WxH", false, readScreen},
    {"--input", "FILE", false, path<&FlagValues::inputFile>},
    {"--set", "KEY=INT", true, readSet},
    {"--data-dir", "DIR", false, readDataDir},
    {"--seed", "S", false, readSeed},
    {"--dump", "FILE|-", false, path<&FlagValues::dumpFile>},
    {"--dump-at", "N,M,...", false, readDumpAt},
    {"--assets", "DIR", false, path<&FlagValues::assets>},
    {"--analytics-url", "URL", false, readAnalyticsUrl},
    {"--quiet", "", false, readQuiet},
    // The level data schema.
    {"--schema", "FILE", false, path<&FlagValues::schemaFile>},
    // swell-solve: the solver.
    {"--all", "", false, readAll},
    {"--budget", "SECONDS", false, readBudget},
    {"--out", "FILE", false, path<&FlagValues::out>},
    {"--plays", "N", false, readPlays},
    {"--jobs", "N", false, readJobs},
    // The frame profiler's trace.
    {"--trace", "FILE", false, readTrace},
    // Input scripts: recording a played session.
    {"--record", "FILE", false, readRecord},
    // The debug view: shown from the start.
    {"--debug-view", "", false, readDebugView},
    // The contact sheet.
    {"--contact-sheet", "FILE", false, readContactSheet},
    {"--at-win", "", false, readAtWin},
    // Live reload.
    {"--watch", "", false, readWatch},
    // The window's render scale.
    {"--render-scale", "auto|S", false, readRenderScale},
};

// Every program takes it, and no usage line lists it.
const Flag kHelp{"--help", "", false, readHelp};

}  // namespace

// The result points into static storage, so callers may keep it, and parseFlags can recognise help
// by comparing addresses.
const Flag* findFlag(std::string_view name) {
  if (name == "--help" || name == "-h") return &kHelp;
  for (const Flag& f : kFlags)
    if (f.name == name) return &f;
  return nullptr;
}

namespace {
/// Whether an argument is a flag of some program ("--frames", "--frames=3", "-h").
bool namesFlag(const std::string& arg) {
  // Without an '=' find gives npos and substr keeps the whole argument. "-" and "-5" are not flags
  // here, so "--dump -" gets its value, and neither is text after "--" that matches no row.
  if (arg.rfind("--", 0) != 0 && arg != "-h") return false;
  return findFlag(std::string_view(arg).substr(0, arg.find('='))) != nullptr;
}
}  // namespace

bool parseFlags(const std::vector<std::string>& args, std::span<const std::string_view> accepted,
                FlagValues& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Split at the first '=' only: "--set=CurrentLevel=3" becomes the name "--set" and the value
    // "CurrentLevel=3", whose own '=' is left for readSet.
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Flag* flag = findFlag(name);
    // Being in the table is not enough: the name must also be in this program's list. Help is let
    // through by its address, which covers "-h" although the row is named "--help".
    bool takes = flag == &kHelp;
    for (std::string_view a : accepted) takes = takes || (flag && a == flag->name);
    if (!takes) return fail(error, "unknown argument \"" + args[i] + "\"");
    if (flag->value.empty()) {
      // "--quiet=" is refused too, since its value is present though empty.
      if (value) return fail(error, name + " takes no value");
    } else if (!value) {
      // The next argument is the value unless it is a flag itself: "--contact-sheet --at-win"
      // left out the file, rather than naming one "--at-win".
      if (i + 1 < args.size() && !namesFlag(args[i + 1])) value = args[++i];
    }
    // Covers both ways of having nothing: no usable next argument, and an empty value as in
    // "--scene=". Readers of flags that take a value can therefore count on a string that is not
    // empty.
    if (!flag->value.empty() && (!value || value->empty()))
      return fail(error, name + " needs a value");
    if (!flag->read(value.value_or(""), out, error)) return false;
  }
  return true;
}

std::string flagUsage(std::string_view program, std::span<const std::string_view> accepted) {
  // Wrapped where the README's copies of these lines are.
  constexpr size_t kWidth = 88;
  std::string head = "usage: " + std::string(program);
  // out is the whole text and line only the current row, kept apart so that its length can be
  // measured.
  std::string out = head, line = head;
  for (std::string_view name : accepted) {
    const Flag* f = findFlag(name);
    if (!f) continue;
    std::string item = "[" + std::string(f->name);
    if (!f->value.empty()) item += " " + std::string(f->value);
    if (f->repeats) item += " ...";
    item += "]";
    // The 1 is the space before the item. A row that would pass 88 columns is broken and the next
    // is indented by the head's length, 16 for "usage: swell-sim". The second test keeps an item
    // too long for any row from leaving an empty one before it.
    if (line.size() + 1 + item.size() > kWidth && line.size() > head.size()) {
      out += "\n" + std::string(head.size(), ' ');
      line = std::string(head.size(), ' ');
    }
    out += " " + item;
    line += " " + item;
  }
  return out + "\n";
}

}  // namespace swell
