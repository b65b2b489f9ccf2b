/*
 * Gives the process one temporary folder, made the first time get is called and removed with its
 * contents when static objects are destroyed at exit. Later writes to the same relative path
 * replace the earlier input.
 */
#include "fuzz_sandbox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/data/assets.h"

namespace swell::fuzz {

namespace fs = std::filesystem;

FuzzSandbox& FuzzSandbox::get() {
  static FuzzSandbox sandbox;
  return sandbox;
}

FuzzSandbox::FuzzSandbox() {
  std::error_code ec;
  fs::path base =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "swell-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so tmpl holds the real path only after this
  // call.
  if (!::mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "fuzz: cannot make a folder in %s\n", base.c_str());
    std::abort();
  }
  root_ = tmpl;
}

FuzzSandbox::~FuzzSandbox() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

fs::path FuzzSandbox::write(const fs::path& relative, const uint8_t* data, size_t size) {
  fs::path file = root_ / relative;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  // Closing flushes the last bytes, so a full disk shows up in the test below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", file.c_str());
    std::abort();
  }
  return file;
}

fs::path projectAssets() {
  return gameAssetFolders().front();
}

}  // namespace swell::fuzz
