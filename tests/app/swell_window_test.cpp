// swell, the game in a window: its flags, what it says without a display, and the picture it
// draws, taken with --screenshot under an X server of the test's own (Xvfb).
//
// The picture checks compare a run of the scene with runs where one thing is switched off, so
// they hold whatever the art looks like: what changes is what that thing drew. They read the
// positions from the scene itself; pointing kScene at the game scene (and kWindowHold at a hold the
// HUD answers) checks the real HUD the same way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "engine/render/camera.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"
#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::changed;
using test::differences;
using test::luminance;
using test::Picture;
using test::swell;
using test::SwellRun;
using test::XServer;

int lineCount(const std::string& s) {
  return int(std::count(s.begin(), s.end(), '\n'));
}

const fs::path kScene = test::fixtures() / "render" / "scene.json";
constexpr int kWindowWidth = 540;
constexpr int kWindowHeight = 1170;
constexpr int kWindowFrames = 20;
const char* const kWindowHold = R"({"events": [
  {"frame": 2, "pointer": "down", "at": [270, 700]},
  {"frame": 10, "pointer": "move", "at": [270, 700]}]})";
// What the checks switch off, by object name in the scene.
const char* const kCrosshair = "Crosshair";
const char* const kBeam = "Beam";
const char* const kLabel = "Label";

TEST(SwellWindow, BadArgumentsExitTwoWithOneLineWithoutNeedingADisplay) {
  test::TempDir dir;
  std::string missing = (dir.path / "missing.json").string();
  fs::path file = test::writeFile(dir.path, "settings-file", "not a folder");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--frames", "0"}, "swell: --frames takes a whole number of at least 1, not \"0\"\n"},
      {{"--frames"}, "swell: --frames needs a value\n"},
      {{"--screen", "tall"},
       "swell: --screen takes WIDTHxHEIGHT from 16 to 16384 pixels (like 1080x2340), not "
       "\"tall\"\n"},
      {{"--scene="}, "swell: --scene needs a value\n"},
      {{"--data-dir", file.string()},
       "swell: --data-dir " + file.string() + " is not a folder that can be made\n"},
      {{"--screenshot", "/no-such-folder/shot.png"},
       "swell: --screenshot /no-such-folder/shot.png: the folder /no-such-folder does not exist\n"},
      {{"--record", "/no-such-folder/rec.json"},
       "swell: --record /no-such-folder/rec.json: the folder /no-such-folder does not exist\n"},
      {{"--fullscreen"}, "swell: unknown argument \"--fullscreen\"\n"},
      {{"--watch"},
       "swell: --watch needs --level-file PATH: it loads that level again when its files "
       "change\n"},
      {{"--watch", "--level-file", missing, "--screenshot", (dir.path / "s.png").string()},
       "swell: --watch does not take --screenshot: a watched level plays until the window "
       "closes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    SwellRun r = swell(c.args, "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(SwellWindow, WithoutADisplaySaysSoInOneLineNamingXvfbRunAndSwellSim) {
  test::TempDir dir;
  SwellRun r = swell({"--frames", "1", "--data-dir", dir.path.string()},
                     "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("xvfb-run"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("swell-sim"), std::string::npos) << r.err;
}

/// Starts swell on the test's X server, its output thrown away.
pid_t startSwell(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("DISPLAY", XServer::get().display().c_str(), 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::vector<char*> argv{const_cast<char*>(SWELL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(SWELL_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

/// Sends SIGTERM once SDL has taken the signal over (it turns it into the same quit event as
/// the window's close button), and waits up to ten seconds for swell to end. The raw wait
/// status, or nothing when swell had to be killed.
std::optional<int> terminate(pid_t pid) {
  auto catchesTerm = [pid] {
    std::string status;
    readFile("/proc/" + std::to_string(pid) + "/status", status);
    auto at = status.find("SigCgt:");
    return at != std::string::npos &&
           (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
  };
  for (int i = 0; i < 200 && !catchesTerm(); ++i) ::usleep(50 * 1000);
  ::usleep(500 * 1000);  // a few frames
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) ::usleep(100 * 1000);
  }
  if (done != 0) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

TEST(SwellWindow, ClosingQuitsCleanlyAndKeepsTheSettings) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::TempDir dir;
  fs::path settings = test::writeFile(dir.path / "data", "settings.json", R"({"CurrentLevel": 3})");
  pid_t pid = startSwell({"--scene", kScene.string(), "--data-dir", (dir.path / "data").string()});
  ASSERT_GT(pid, 0);
  std::optional<int> status = terminate(pid);
  ASSERT_TRUE(status) << "swell did not quit within ten seconds of being closed";
  ASSERT_TRUE(WIFEXITED(*status)) << "swell died of signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  std::string kept;
  ASSERT_TRUE(readFile(settings, kept));
  EXPECT_EQ(Json::parse(kept)["CurrentLevel"], 3);
}

TEST(SwellWindow, AScreenshotRunStopsWhenClosedAndWritesNoPicture) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::TempDir dir;
  fs::path png = dir.path / "shot.png";
  pid_t pid =
      startSwell({"--scene", kScene.string(), "--data-dir", (dir.path / "data").string(),
                  "--screenshot", png.string(), "--frames", "10000000", "--screen", "64x128"});
  ASSERT_GT(pid, 0);
  std::optional<int> status = terminate(pid);
  ASSERT_TRUE(status) << "a screenshot run did not stop within ten seconds of being closed";
  ASSERT_TRUE(WIFEXITED(*status)) << "swell died of signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_FALSE(fs::exists(png));
}

TEST(SwellWindow, AScreenshotNeitherReadsNorWritesThePlayersSettings) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  // The player has reached level 3; SDL keeps the settings under $XDG_DATA_HOME/swell/swell.
  test::TempDir dir;
  const std::string saved = R"({"CurrentLevel": 3})";
  fs::path settings = test::writeFile(dir.path / "xdg" / "swell" / "swell", "settings.json", saved);
  auto shoot = [&](const std::string& name, std::vector<std::string> args) {
    fs::path png = dir.path / name;
    for (std::string a : {"--screenshot", png.c_str(), "--frames", "3", "--screen", "270x585"})
      args.push_back(a);
    SwellRun r = swell(args, "DISPLAY=" + XServer::get().display() +
                                 " XDG_DATA_HOME=" + (dir.path / "xdg").string() + " ");
    EXPECT_EQ(r.status, 0) << r.err;
    Picture p;
    std::string error;
    EXPECT_TRUE(test::readPicture(png, p, error)) << error;
    return p;
  };
  Picture fresh = shoot("fresh.png", {"--data-dir", (dir.path / "fresh").string()});
  Picture asPlayer = shoot("player.png", {});
  EXPECT_FALSE(asPlayer.rgba.empty());
  EXPECT_TRUE(asPlayer.rgba == fresh.rgba) << "the screenshot shows the player's saved level";
  std::string kept;
  ASSERT_TRUE(readFile(settings, kept));
  EXPECT_EQ(kept, saved);
}

void hideObject(Json& objects, const std::string& name) {
  for (auto& o : objects) {
    if (o.value("name", "") == name) o["active"] = false;
    if (o.contains("children")) hideObject(o["children"], name);
  }
}

/// The scene after the scripted hold, changed by `edit` of its objects; each picture is taken
/// once per test process, under `key`.
const Picture& editedShot(const std::string& key, const std::function<void(Json&)>& edit) {
  static test::TempDir dir;
  static std::map<std::string, Picture> taken;
  if (auto it = taken.find(key); it != taken.end()) return it->second;
  std::string text;
  EXPECT_TRUE(readFile(kScene, text));
  Json scene = Json::parse(text);
  edit(scene["objects"]);
  fs::path sceneFile = test::writeFile(dir.path, "scene-" + key + ".json", scene.dump(1));
  fs::path script = test::writeFile(dir.path, "hold.json", kWindowHold);
  fs::path png = dir.path / ("shot-" + key + ".png");
  SwellRun r =
      swell({"--scene", sceneFile.string(), "--assets", test::projectAssets().string(), "--input",
             script.string(), "--data-dir", (dir.path / "data").string(), "--screenshot",
             png.string(), "--frames", std::to_string(kWindowFrames), "--screen",
             std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight)},
            "DISPLAY=" + XServer::get().display() + " ");
  EXPECT_EQ(r.status, 0) << r.err;
  Picture& p = taken[key];
  std::string error;
  EXPECT_TRUE(test::readPicture(png, p, error)) << error;
  return p;
}

/// The scene after the scripted hold, with the named object switched off.
const Picture& shot(const std::string& without = "") {
  return editedShot("without-" + without, [&](Json& objects) {
    if (!without.empty()) hideObject(objects, without);
  });
}

TEST(SwellWindow, TheWindowScalesTheSceneByItsFrameTimeAndAScreenshotOnlyWhenAsked) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::TempDir dir;
  const std::string display = "DISPLAY=" + XServer::get().display() + " ";
  fs::path script = test::writeFile(dir.path, "hold.json", kWindowHold);
  auto run = [&](const std::string& name, std::vector<std::string> more) {
    std::vector<std::string> args = {"--scene",  kScene.string(),
                                     "--input",  script.string(),
                                     "--frames", std::to_string(kWindowFrames),
                                     "--dump",   (dir.path / (name + ".json")).string()};
    args.insert(args.end(), more.begin(), more.end());
    SwellRun r = swell(args, display);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text;
    EXPECT_TRUE(readFile(dir.path / (name + ".json"), text));
    return Json::parse(text)[0]["renderScale"];
  };
  // The played window follows its frames; what it settled on is in the dump.
  Json played = run("played", {"--data-dir", (dir.path / "data").string()});
  EXPECT_EQ(played["adaptive"], true);
  EXPECT_EQ(played["frames"], kWindowFrames);
  EXPECT_GE(played["scale"].get<double>(), 0.5);
  EXPECT_LE(played["scale"].get<double>(), 1.0);
  EXPECT_GT(played["smoothedMs"].get<double>(), 0.0);

  // A screenshot is drawn at full size unless it is given a scale, and then the same every run.
  auto shoot = [&](const std::string& name, std::vector<std::string> more) {
    more.insert(more.end(), {"--screenshot", (dir.path / (name + ".png")).string()});
    Json state = run(name, more);
    EXPECT_EQ(state["adaptive"], false);
    Picture p;
    std::string error;
    EXPECT_TRUE(test::readPicture(dir.path / (name + ".png"), p, error)) << error;
    return std::make_pair(state["scale"].get<double>(), p);
  };
  auto [fullScale, full] = shoot("full", {});
  EXPECT_EQ(fullScale, 1.0);
  auto [halfScale, half] = shoot("half", {"--render-scale", "0.5"});
  EXPECT_EQ(halfScale, 0.5);
  EXPECT_EQ(half.width, kWindowWidth);
  EXPECT_FALSE(half.rgba == full.rgba);
  EXPECT_TRUE(shoot("again", {"--render-scale", "0.5"}).second.rgba == half.rgba);
}

/// The scene as the picture shows it: loaded here too, to say where things land on screen.
class SwellScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
    std::string error;
    ASSERT_TRUE(engine->loadScene(kScene, error)) << error;
    camera = Camera::main(engine->scene());
    ASSERT_NE(camera, nullptr);
  }
  SceneObject& object(const char* path) {
    SceneObject* o = engine->scene().findByPath(path);
    if (!o) ADD_FAILURE() << "the scene has no " << path;
    return *o;
  }
  Vec2 onScreen(Vec3 world) const {
    return Vec2(camera->worldToScreenPoint(world, Vec2(kWindowWidth, kWindowHeight)));
  }

  test::TestEngine engine{{test::gameAssets()}};
  Camera* camera = nullptr;
};

TEST_F(SwellScreenshot, DrawsTheSceneTheSameEveryRunWithTheHighlightAndWithoutWhatIsOff) {
  const Picture& p = shot();
  ASSERT_EQ(p.width, kWindowWidth);
  ASSERT_EQ(p.height, kWindowHeight);
  EXPECT_GT(test::colourCount(p), 1000u) << "a blank or flat picture";

  // The same corner of two cubes of one colour, side by side: the highlighted one glows.
  Vec3 corner(-0.3f, -0.3f, -0.5f);
  auto cornerOf = [&](const char* name) {
    SceneObject& o = object(name);
    return onScreen(o.transformPoint(corner));
  };
  EXPECT_GT(luminance(p, cornerOf("Target"), 3), luminance(p, cornerOf("Plain"), 3) + 25.0f);

  // Nothing of a cube on an inactive object or of a switched-off renderer shows: both are red.
  for (const char* name : {"Hidden", "Switched Off"}) {
    Vec2 c = onScreen(object(name).position());
    int red = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const uint8_t* px = p.at(int(c.x) + dx, int(c.y) + dy);
        red += px[0] > 100 && px[0] > 2 * px[1] && px[0] > 2 * px[2];
      }
    EXPECT_EQ(red, 0) << name << " shows";
  }

  // Same input, same frames: the same picture, byte for byte (bug reports rely on it).
  test::TempDir dir;
  fs::path script = test::writeFile(dir.path, "hold.json", kWindowHold);
  SwellRun again = swell({"--scene", kScene.string(), "--input", script.string(), "--data-dir",
                          (dir.path / "data").string(), "--screenshot",
                          (dir.path / "b.png").string(), "--frames", std::to_string(kWindowFrames)},
                         "DISPLAY=" + XServer::get().display() + " ");
  ASSERT_EQ(again.status, 0) << again.err;
  Picture b;
  std::string error;
  ASSERT_TRUE(test::readPicture(dir.path / "b.png", b, error)) << error;
  EXPECT_TRUE(b.rgba == p.rgba);
}

TEST_F(SwellScreenshot, AMeshShapeThatNamesNoMeshIsRefusedWithItsPlace) {
  // Level data may name a shape by number; one that names no mesh is bad input, told in one
  // line, never a read past the renderer's meshes.
  std::string text;
  ASSERT_TRUE(readFile(kScene, text));
  Json scene = Json::parse(text);
  for (auto& o : scene["objects"])
    if (o.value("name", "") == "Plain") o["components"][0]["mesh"] = 1000000;
  test::TempDir dir;
  fs::path file = test::writeFile(dir.path, "scene.json", scene.dump(1));
  SwellRun r = swell({"--scene", file.string(), "--assets", test::projectAssets().string(),
                      "--data-dir", (dir.path / "data").string(), "--screenshot",
                      (dir.path / "shot.png").string(), "--frames", "2"},
                     "DISPLAY=" + XServer::get().display() + " ");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(file.string() + ": /objects/"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("/mesh: unknown value 1000000"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "shot.png"));
}

TEST_F(SwellScreenshot, CrosshairIsDrawnCentredOnThePointer) {
  Vec2 pointer = Vec2(object("HUD/Crosshair").position());
  Vec2 half = object("HUD/Crosshair").getComponent<Image>()->size * 0.5f;
  auto diff = differences(shot(), shot(kCrosshair));
  ASSERT_GT(diff.size(), 300u) << "no crosshair";
  EXPECT_EQ(test::firstOutside(diff, pointer, half, 1), "") << "crosshair drawn outside its place";
  Vec2 centre = test::centroid(diff);
  EXPECT_NEAR(centre.x, pointer.x, 3.0f);
  EXPECT_NEAR(centre.y, pointer.y, 3.0f);
}

TEST_F(SwellScreenshot, BeamRunsFromItsStartToTheCrosshair) {
  auto* line = object("Beam").getComponent<LineRenderer>();
  Vec2 from = onScreen(line->positions.front()), to = onScreen(line->positions.back());
  Vec2 pointer = Vec2(object("HUD/Crosshair").position());
  // The scene's own promise, which the picture then has to keep: the beam ends on the pixel
  // the crosshair marks, as the camera's ray through it says.
  ASSERT_NEAR(glm::length(to - pointer), 0.0f, 1.5f);

  const Picture &with = shot(), &without = shot(kBeam);
  auto diff = differences(with, without);
  ASSERT_GT(diff.size(), 200u) << "no beam";
  // Where the strip should be: points along it with their half-width in pixels, which
  // perspective makes wide near the start and thin at the far end.
  struct Sample {
    Vec2 at;
    float halfWidth;
  };
  std::vector<Sample> strip;
  Vec3 right = camera->object().right();
  for (int i = 0; i <= 200; ++i) {
    float t = float(i) / 200.0f;
    Vec3 w = glm::mix(line->positions.front(), line->positions.back(), t);
    float width = glm::mix(line->startWidth, line->endWidth, t);
    Vec2 c = onScreen(w);
    strip.push_back({c, glm::length(onScreen(w + right * (width * 0.5f)) - c)});
  }
  int onStrip = 0;
  float nearestToPointer = 1e9f;
  for (Vec2 d : diff) {
    float off = 1e9f;
    for (const Sample& q : strip) off = std::min(off, glm::length(d - q.at) - q.halfWidth);
    onStrip += off < 3.0f;
    nearestToPointer = std::min(nearestToPointer, glm::length(d - pointer));
  }
  EXPECT_GT(onStrip, int(diff.size() * 95 / 100)) << "the beam is drawn off its line";
  EXPECT_LT(nearestToPointer, 8.0f) << "the beam stops short of the crosshair";
  // All the way along, not a stub.
  for (float t = 0.1f; t < 0.95f; t += 0.1f) {
    Vec2 q = from + (to - from) * t;
    bool seen = false;
    for (int dy = -3; dy <= 3 && !seen; ++dy)
      for (int dx = -3; dx <= 3 && !seen; ++dx)
        seen = with.inside(int(q.x) + dx, int(q.y) + dy) &&
               changed(with, without, int(q.x) + dx, int(q.y) + dy);
    EXPECT_TRUE(seen) << "no beam at " << t << " of its length";
  }
}

TEST_F(SwellScreenshot, LabelTextIsDrawnInsideItsBox) {
  SceneObject& label = object("HUD/Label");
  Vec2 centre = Vec2(label.position());
  Vec2 half = label.getComponent<Text>()->size * 0.5f;
  const Picture& with = shot();
  auto diff = differences(with, shot(kLabel));
  float bright = 0;
  EXPECT_EQ(test::firstOutside(diff, centre, half, 1), "") << "label drawn outside its box";
  for (Vec2 d : diff) {
    const uint8_t* c = with.at(int(d.x), int(d.y));
    bright += (c[0] + c[1] + c[2]) / 3.0f;
  }
  // Letters, not a box: some of the box, far from all of it, and in the text's white.
  float area = 4 * half.x * half.y;
  EXPECT_GT(float(diff.size()), 0.03f * area);
  EXPECT_LT(float(diff.size()), 0.6f * area);
  EXPECT_GT(bright / float(std::max<size_t>(diff.size(), 1)), 200.0f);
}

}  // namespace
}  // namespace swell
