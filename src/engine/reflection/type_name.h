// The C++ spelling of a type for messages a person reads ("swell::SceneObject"), from the
// compiler's own name for it.
#pragma once

#include <string>

namespace swell {

/// `mangled` as written in the code; unchanged when it is not a compiler's type name.
std::string readableTypeName(const char* mangled);

}  // namespace swell
