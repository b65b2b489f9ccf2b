// Every file the generator makes, by its path under the assets root.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Asset {
  std::string path;  // "sprites/crosshair.png"
  std::function<std::string()> make;
};

std::vector<Asset> sprites();
std::vector<Asset> sounds();
/// The desktop icon at the usual sizes, laid out as a desktop's icon theme folders are.
std::vector<Asset> icons();

}  // namespace assetgen
