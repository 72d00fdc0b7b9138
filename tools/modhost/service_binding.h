// The loader's view of the services: the address each service name is bound
// to, and a way to call init_module that abort can unwind out of. (What the
// service files share among themselves is service_functions.h.)
#pragma once

#include <stdint.h>

#include <string>

namespace modhost {

// The host function a module's undefined symbol is bound to, or null when the
// host offers no service of that exact name.
void *service_address(const std::string &name);

using InitFunction = int32_t (*)();
// Calls init. When abort ends the load (AbortMode::kEndLoad) the call unwinds
// back here, *aborted is set and the result is meaningless.
int32_t call_init(InitFunction init, bool *aborted);

}  // namespace modhost
