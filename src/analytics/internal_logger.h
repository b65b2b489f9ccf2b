// A switch for an analytics component's own diagnostics, set in the level data: silent unless
// enabled, so a shipped game's log carries none of them.
#pragma once

#include <string_view>

#include "engine/reflection/registry.h"

namespace swell {

struct InternalLogger {
  bool enableLogger = false;

  /// Writes `msg` as one line to the debug log, only while enableLogger is set.
  void Log(std::string_view msg) const;

  static void reflect(Fields<InternalLogger>& f);
};

}  // namespace swell
