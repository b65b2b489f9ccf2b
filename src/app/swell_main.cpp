// swell: the game in a window. Hold the left mouse button or a finger on the screen to aim the
// beam; F11 switches full screen.
#include <SDL2/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/window_app.h"
#include "app/window_options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  swell::WindowOptions options;
  std::string error;
  if (!swell::parseWindowOptions(args, options, error)) {
    std::fprintf(stderr, "swell: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(swell::windowUsage(), stdout);
    return 0;
  }
  int status = swell::runWindow(options);
  SDL_Quit();
  return status;
}
