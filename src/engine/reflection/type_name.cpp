/*
 * Demangles a type name through the C++ ABI, copying the malloc'd result before freeing it.
 */
#include "engine/reflection/type_name.h"

#include <cxxabi.h>

#include <cstdlib>

namespace swell {

std::string readableTypeName(const char* mangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return out;
}

}  // namespace swell
