#include "engine/object.h"

#include <cstdio>
#include <cstdlib>

namespace swell {

void failEmptyRef(const char* what) {
  std::fprintf(stderr, "fatal: an empty reference to %s was used\n", what);
  std::abort();
}

}  // namespace swell
