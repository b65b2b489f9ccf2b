// swell-assetgen: writes every sprite (PNG) and sound (WAV) of the game, and its desktop icon,
// under an assets folder.
// Run by the build; the output depends on nothing but this program, so every build and every
// machine gets the same bytes.
//
//   swell-assetgen ASSETS_DIR [PATH ...]
//
// The PATHs, when given, are the files the build expects; a mismatch with what this program
// makes is an error, so the two lists cannot drift apart unnoticed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"

namespace fs = std::filesystem;

namespace {

/// Writes through a temporary file and a rename, so a build running beside this one never reads
/// half a file.
bool writeAtomically(const fs::path& file, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
      error = "cannot write " + tmp.string();
      return false;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    error = "cannot rename " + tmp.string() + " to " + file.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: swell-assetgen ASSETS_DIR [PATH ...]\n");
    return 2;
  }
  fs::path root = argv[1];
  std::vector<assetgen::Asset> all = assetgen::sprites();
  for (auto& s : assetgen::sounds()) all.push_back(s);
  for (auto& i : assetgen::icons()) all.push_back(i);

  if (argc > 2) {
    std::set<std::string> expected(argv + 2, argv + argc), made;
    for (auto& a : all) made.insert(a.path);
    if (expected != made) {
      std::string diff;
      for (auto& p : expected)
        if (!made.count(p)) diff += " expected-but-not-made:" + p;
      for (auto& p : made)
        if (!expected.count(p)) diff += " made-but-not-expected:" + p;
      std::fprintf(stderr, "swell-assetgen: the build's list of assets is out of date:%s\n",
                   diff.c_str());
      return 2;
    }
  }

  for (auto& a : all) {
    std::string error;
    if (!writeAtomically(root / a.path, a.make(), error)) {
      std::fprintf(stderr, "swell-assetgen: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
