#include "engine/objects/object.h"

#include <cstdio>
#include <cstdlib>

#include "engine/reflection/type_name.h"

namespace swell {

void failEmptyRef(const char* what) {
  // Callers pass a compiler's type name; the readable spelling is what a designer can act on.
  std::fprintf(stderr, "fatal: an empty reference to %s was used\n",
               readableTypeName(what).c_str());
  std::abort();
}

}  // namespace swell
