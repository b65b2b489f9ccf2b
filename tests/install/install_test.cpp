// The game as a player's machine gets it: `cmake --install` into a fresh prefix, and the .deb
// CPack makes. The installed programs run from a folder of their own, with nothing pointing at
// the checkout, and must play from the data installed beside them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <httplib.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/data/assets.h"
#include "support/collector_process.h"
#include "support/pictures.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Runs a shell command line; its status, and what it printed on either stream.
test::SimRun shell(const std::string& line) {
  return test::runBinary("sh", {"-c", line + " 2>&1"});
}

/// Installs the build into `prefix` as a player's `cmake --install` would.
void installInto(const fs::path& prefix) {
  test::SimRun r =
      test::runBinary(SWELL_CMAKE, {"--install", SWELL_BUILD_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

/// Width and height from a PNG's header.
std::pair<int, int> pngSize(const fs::path& file) {
  std::string bytes;
  if (!readFile(file, bytes) || bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {};
  auto word = [&](size_t at) {
    return int(uint8_t(bytes[at])) << 24 | int(uint8_t(bytes[at + 1])) << 16 |
           int(uint8_t(bytes[at + 2])) << 8 | int(uint8_t(bytes[at + 3]));
  };
  return {word(16), word(20)};
}

/// The environment of a player's shell: started in `cwd`, no --assets stand-in from the
/// environment, no build or checkout folder named anywhere.
std::string playerEnv(const fs::path& cwd) {
  return "cd " + quoted(cwd) + " && env -u SWELL_ASSETS ";
}

/// Plays level 1 with the installed solution on the installed swell-sim and returns its run.
test::SimRun playLevelOne(const fs::path& bin, const fs::path& data, const fs::path& cwd) {
  return test::runBinary((bin / "swell-sim").string(),
                         {"--quiet", "--frames", "600", "--dump", "-", "--input",
                          (data / "solutions" / "level_01.solution.json").string()},
                         playerEnv(cwd));
}

/// Every data folder the run's dump names lies under `root`, none in the checkout or the build.
void expectReadOnlyFrom(const test::SimRun& r, const fs::path& root) {
  Json d = r.dumps();
  ASSERT_TRUE(d.is_array() && !d.empty()) << r.err;
  Json folders = d.back()["assets"]["folders"];
  ASSERT_EQ(folders.size(), 2u) << folders;
  for (const Json& f : folders) {
    std::string folder = f;
    EXPECT_TRUE(folder.starts_with(root.string())) << folder << " is not under " << root;
  }
}

TEST(InstalledGame, FindsItsDataBesideTheProgramAndOnlyThere) {
  test::TempDir dir;
  fs::create_directories(dir.path / "bin");
  fs::path data = dir.path / "share" / "swell";
  // A share/swell without the game's level list is someone else's.
  fs::create_directories(data / "assets" / "scenes");
  EXPECT_EQ(installedDataFolder(dir.path / "bin" / "swell"), fs::path());
  test::writeFile(data / "assets" / "scenes", "game.json", "{}");
  EXPECT_EQ(installedDataFolder(dir.path / "bin" / "swell"), data);
  EXPECT_EQ(installedDataFolder(dir.path / "bin" / "swell-sim"), data);

  // Installed, neither the checkout nor the build is searched; --assets still replaces the data.
  EXPECT_EQ(gameAssetFolders({}, data),
            (std::vector<fs::path>{data / "assets", data / "assets-generated"}));
  EXPECT_EQ(gameAssetFolders("mine", data),
            (std::vector<fs::path>{"mine", data / "assets-generated"}));
  // The test program itself is not installed.
  EXPECT_EQ(installedDataFolder(), fs::path());
}

TEST(InstalledGame, PutsEveryFileWhereADesktopLooksForIt) {
  test::TempDir dir;
  fs::path prefix = dir.path / "prefix";
  installInto(prefix);
  for (const char* program : {"swell", "swell-sim", "swell-solve"}) {
    struct stat st {};
    ASSERT_EQ(::stat((prefix / "bin" / program).c_str(), &st), 0) << program;
    EXPECT_TRUE(st.st_mode & S_IXOTH) << program;
  }
  fs::path data = prefix / "share" / "swell";
  for (const char* file : {"assets/scenes/game.json", "assets/levels/level_01.json",
                           "assets-generated/sprites/crosshair.png",
                           "assets-generated/sounds/music.wav", "solutions/level_01.solution.json"})
    EXPECT_TRUE(fs::is_regular_file(data / file)) << file;
  // The collector is a server's, installed only when asked for by name.
  EXPECT_FALSE(fs::exists(prefix / "bin" / "swell-collector"));
  EXPECT_FALSE(fs::exists(prefix / "lib" / "systemd"));
  // Nothing the build folder holds for its own use, and no icon among the game's sprites.
  EXPECT_FALSE(fs::exists(data / "assets-generated" / "icons"));
  EXPECT_FALSE(fs::exists(data / "solutions" / "level_01.lose.json"));

  // Every level of the list, with its solution.
  std::string text;
  ASSERT_TRUE(readFile(data / "assets" / "scenes" / "game.json", text));
  std::regex level(R"re("(levels/(level_[0-9]+)\.json)")re");
  int levels = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), level);
       it != std::sregex_iterator(); ++it, ++levels) {
    EXPECT_TRUE(fs::is_regular_file(data / "assets" / (*it)[1].str())) << (*it)[1];
    EXPECT_TRUE(fs::is_regular_file(data / "solutions" / ((*it)[2].str() + ".solution.json")))
        << (*it)[2];
  }
  EXPECT_GT(levels, 0);

  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    std::string n = std::to_string(size);
    fs::path icon = prefix / "share/icons/hicolor" / (n + "x" + n) / "apps/swell.png";
    EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
  }
  fs::path entry = prefix / "share/applications/swell.desktop";
  ASSERT_TRUE(readFile(entry, text)) << entry;
  EXPECT_NE(text.find("\nExec=swell\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=swell\n"), std::string::npos) << text;
  if (shell("command -v desktop-file-validate").status == 0) {
    test::SimRun v = shell("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(v.status, 0) << v.out;
    EXPECT_EQ(v.out, "");
  }
}

TEST(InstalledGame, PlaysFromItsOwnDataInAFolderOfItsOwn) {
  test::TempDir dir;
  fs::path prefix = dir.path / "prefix", elsewhere = dir.path / "elsewhere";
  installInto(prefix);
  fs::create_directories(elsewhere);
  fs::path data = prefix / "share" / "swell";

  test::SimRun r = playLevelOne(prefix / "bin", data, elsewhere);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.field("LevelsManager", "currentLevel"), 1);
  EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
  expectReadOnlyFrom(r, data);

  // The window, headless under the suite's X server, draws from the same data.
  if (test::XServer::get().ok()) {
    fs::path png = dir.path / "shot.png", dump = dir.path / "shot.json";
    test::SimRun shot =
        test::runBinary((prefix / "bin" / "swell").string(),
                        {"--frames", "5", "--screen", "270x585", "--screenshot", png.string(),
                         "--dump", dump.string()},
                        playerEnv(elsewhere) + "DISPLAY=" + test::XServer::get().display() + " ");
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(pngSize(png), std::make_pair(270, 585));
    test::SimRun dumped;
    ASSERT_TRUE(readFile(dump, dumped.out));
    expectReadOnlyFrom(dumped, data);
  }

  // Without one of its files the installed game fails; it does not read the checkout's copy.
  fs::remove(data / "assets" / "levels" / "level_01.json");
  test::SimRun broken = playLevelOne(prefix / "bin", data, elsewhere);
  EXPECT_NE(broken.status, 0);
  EXPECT_NE(broken.err.find("levels/level_01.json"), std::string::npos) << broken.err;
  if (!test::XServer::get().ok()) GTEST_SKIP() << "the window: " << test::XServer::get().why();
}

#ifndef SWELL_SANITIZED
// The packages a machine installs: their control fields and file lists, and each run from a
// root it was unpacked into by dpkg itself. Built from the normal build only: a package of
// sanitized programs is nothing anyone installs.

/// Makes the package of one CPack component in `dir`; its path, or empty with the failure added.
fs::path makePackage(const fs::path& dir, const std::string& component) {
  test::SimRun made = shell("cd " + quoted(dir) + " && " + quoted(SWELL_CPACK) +
                            " -G DEB -D CPACK_COMPONENTS_ALL=" + component + " --config " +
                            quoted(fs::path(SWELL_BUILD_DIR) / "CPackConfig.cmake"));
  EXPECT_EQ(made.status, 0) << made.out;
  std::vector<fs::path> debs;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".deb") debs.push_back(e.path());
  EXPECT_EQ(debs.size(), 1u) << made.out;
  return debs.size() == 1 ? debs[0] : fs::path();
}

/// A root with an empty dpkg database of its own, as any user may make and install into.
fs::path scratchRoot(const fs::path& dir) {
  fs::path root = dir / "root";
  for (const char* d : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/log"})
    fs::create_directories(root / d);
  std::ofstream(root / "var/lib/dpkg/status").close();
  return root;
}

void dpkgInstall(const fs::path& root, const fs::path& deb) {
  test::SimRun installed =
      shell("dpkg --root=" + quoted(root) +
            " --force-not-root --force-depends --force-script-chrootless --log=/dev/null -i " +
            quoted(deb));
  ASSERT_EQ(installed.status, 0) << installed.out;
}

/// What one package must be.
struct PackageCase {
  const char* component;
  const char* name;  ///< the Package field, and the file name's start
  const char* section;
  std::vector<const char*> depends;  ///< packages its Depends must name
  std::vector<const char*> files;    ///< paths it holds
  std::vector<const char*> absent;   ///< paths it must not hold
};

void PrintTo(const PackageCase& c, std::ostream* os) {
  *os << c.name;
}

class DebPackage : public testing::TestWithParam<PackageCase> {};

TEST_P(DebPackage, HasItsFieldsAndFiles) {
  const PackageCase& c = GetParam();
  test::TempDir dir;
  fs::path deb = makePackage(dir.path, c.component);
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(deb.filename().string(), std::string(c.name) + "_" + SWELL_VERSION + "_" +
                                         shell("dpkg --print-architecture | tr -d '\\n'").out +
                                         ".deb");

  test::SimRun info = shell("dpkg-deb --info " + quoted(deb));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Package: " + std::string(c.name) + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Section: " + std::string(c.section) + "\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find(" Maintainer: " SWELL_PACKAGE_MAINTAINER "\n"), std::string::npos)
      << info.out;
  // The runtime libraries the programs link come with it, and what no link shows.
  std::smatch depends;
  ASSERT_TRUE(std::regex_search(info.out, depends, std::regex(" Depends: ([^\n]*)\n"))) << info.out;
  std::set<std::string> packages;
  std::string list = depends[1];
  const std::regex name("[a-z0-9.+-]{2,}");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), name); it != std::sregex_iterator();
       ++it)
    packages.insert(it->str());
  for (const char* p : c.depends) EXPECT_TRUE(packages.count(p)) << p << " missing from " << list;

  test::SimRun contents = shell("dpkg-deb --contents " + quoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.out;
  std::string copyright = "./usr/share/doc/" + std::string(c.name) + "/copyright\n";
  EXPECT_NE(contents.out.find(copyright), std::string::npos) << copyright;
  for (const char* file : c.files)
    EXPECT_NE(contents.out.find(std::string(" ./usr/") + file + "\n"), std::string::npos) << file;
  for (const char* file : c.absent)
    EXPECT_EQ(contents.out.find(std::string(" ./usr/") + file), std::string::npos) << file;

  // Debian's own checks of a package find nothing at warning level or above.
  if (shell("command -v lintian").status == 0) {
    test::SimRun lint = shell("lintian --fail-on error,warning " + quoted(deb) + " > " +
                              quoted(dir.path / "lintian.txt") + " 2>&1");
    std::string found;
    readFile(dir.path / "lintian.txt", found);
    found = std::regex_replace(found, std::regex("running with root privileges[^\n]*\n"), "");
    EXPECT_EQ(lint.status, 0) << found;
    EXPECT_EQ(found, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Components, DebPackage,
    testing::Values(
        PackageCase{
            "game",
            "swell",
            "games",
            {"libc6", "libstdc++6", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-image-2.0-0",
             "libsdl2-ttf-2.0-0", "libbullet3.24", "libbox2d2", "libsqlite3-0", "libcurl4",
             "libgles2", "fonts-dejavu-core"},
            // Debian keeps a game's programs in games/; the data beside it as installed.
            {"games/swell", "games/swell-sim", "games/swell-solve",
             "share/swell/assets/scenes/game.json", "share/swell/assets-generated/sounds/music.wav",
             "share/swell/solutions/level_01.solution.json", "share/applications/swell.desktop",
             "share/icons/hicolor/48x48/apps/swell.png", "share/man/man6/swell.6.gz",
             "share/man/man6/swell-sim.6.gz", "share/man/man6/swell-solve.6.gz"},
            {"bin/", "lib/systemd"}},
        PackageCase{
            "collector",
            "swell-collector",
            "net",
            {"libc6", "libstdc++6", "libsqlite3-0", "libpq5", "libssl3"},
            {"bin/swell-collector", "bin/swell-collector-load",
             "lib/systemd/system/swell-collector.service",
             "share/doc/swell-collector/examples/collector.env.example",
             "share/man/man1/swell-collector.1.gz", "share/man/man1/swell-collector-load.1.gz"},
            {"games/", "share/swell/", "share/applications"}}),
    [](const testing::TestParamInfo<PackageCase>& info) {
      return std::string(info.param.component);
    });

TEST(DebPackageInstalled, GamePlaysFromAScratchRoot) {
  test::TempDir dir;
  fs::path deb = makePackage(dir.path, "game");
  ASSERT_FALSE(deb.empty());
  fs::path root = scratchRoot(dir.path);
  dpkgInstall(root, deb);
  fs::path data = root / "usr/share/swell";
  test::SimRun r = playLevelOne(root / "usr/games", data, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.field("LevelsManager", "gameState"), "Win");
  expectReadOnlyFrom(r, data);
}

/// The value of `key=` in the unit's text (the last one), without the quotes systemd takes off.
std::string unitValue(const std::string& unit, const std::string& key) {
  std::string value;
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + '=')) value = line.substr(key.size() + 1);
  }
  if (value.size() > 1 && value.front() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

/// Splits a command line at spaces (the unit's has no quoting).
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(DebPackageInstalled, CollectorServesFromAScratchRootAsItsUnitStartsIt) {
  test::TempDir dir;
  fs::path deb = makePackage(dir.path, "collector");
  ASSERT_FALSE(deb.empty());
  fs::path root = scratchRoot(dir.path);
  dpkgInstall(root, deb);
  fs::path unitFile = root / "usr/lib/systemd/system/swell-collector.service";
  std::string unit;
  ASSERT_TRUE(readFile(unitFile, unit)) << unitFile;
  // systemd checks the unit against the root's files: the program it starts, and the targets
  // every service is ordered against, lent from this machine's systemd.
  if (shell("command -v systemd-analyze").status == 0 &&
      fs::exists("/lib/systemd/system/sysinit.target")) {
    for (auto& e : fs::directory_iterator("/lib/systemd/system"))
      if (e.path().extension() == ".target")
        fs::copy_file(e.path(), root / "usr/lib/systemd/system" / e.path().filename());
    // Its manual page is the package's (the table above); man here would look on this machine.
    test::SimRun verify = shell("systemd-analyze verify --man=no --root=" + quoted(root) +
                                " /usr/lib/systemd/system/swell-collector.service");
    EXPECT_EQ(verify.status, 0) << verify.out;
    EXPECT_EQ(verify.out, "");
  }

  // The unit's own command line, with its default options and the state folder systemd makes
  // here; --port 0 after them, as a machine's options would come, so the test takes a free port.
  std::string state = (dir.path / "state").string();
  fs::create_directories(state + "/swell-collector");
  std::vector<std::string> args;
  for (std::string w : words(unitValue(unit, "ExecStart"))) {
    if (w == "$SWELL_COLLECTOR_OPTIONS") {
      std::string options = unitValue(unit, "Environment");
      ASSERT_TRUE(options.starts_with("SWELL_COLLECTOR_OPTIONS=")) << options;
      for (auto& o : words(options.substr(options.find('=') + 1))) args.push_back(o);
      continue;
    }
    if (w.starts_with("%S/")) w = state + w.substr(2);
    args.push_back(w);
  }
  ASSERT_FALSE(args.empty());
  ASSERT_EQ(args[0], "/usr/bin/swell-collector");
  args.erase(args.begin());
  args.insert(args.end(), {"--port", "0"});
  test::CollectorProcess collector(args, dir.path, (root / "usr/bin/swell-collector").string());
  ASSERT_GT(collector.port, 0) << collector.line;
  EXPECT_TRUE(collector.line.starts_with("swell-collector: listening on http://127.0.0.1:"))
      << collector.line;

  // The installed load tool posts; the summary counts what it says was taken.
  test::SimRun load =
      test::runBinary((root / "usr/bin/swell-collector-load").string(),
                      {"--devices", "2", "--seconds", "1", "--url", collector.url()});
  ASSERT_EQ(load.status, 0) << load.out << load.err;
  std::smatch accepted;
  ASSERT_TRUE(std::regex_search(load.out, accepted, std::regex(R"(accepted\D*(\d+))"))) << load.out;
  httplib::Client client("127.0.0.1", collector.port);
  auto summary = client.Get("/v1/summary");
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->status, 200) << summary->body;
  EXPECT_GT(std::stoi(accepted[1]), 0) << load.out;
  EXPECT_EQ(Json::parse(summary->body)["events"], std::stoi(accepted[1])) << summary->body;
  EXPECT_EQ(collector.stop(SIGTERM), 0);
  EXPECT_TRUE(fs::is_regular_file(state + "/swell-collector/collector.db"));
}
#endif

}  // namespace
}  // namespace swell
