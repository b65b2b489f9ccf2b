#include "engine/object.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace swell {

void failEmptyRef(const char* what) {
  // Callers pass a compiler's type name; the readable spelling is what a designer can act on.
  int status = 0;
  char* readable = abi::__cxa_demangle(what, nullptr, nullptr, &status);
  std::fprintf(stderr, "fatal: an empty reference to %s was used\n",
               status == 0 && readable ? readable : what);
  std::free(readable);
  std::abort();
}

}  // namespace swell
