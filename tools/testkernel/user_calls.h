// ring0 --call SYMBOL: after the cases, each named export of the loaded
// modules is called with no arguments on a guarded call stack, and its int
// result and stack use are printed.
#pragma once

#include <stdint.h>

#include "boot_info.h"
#include "module_loader.h"

namespace user_calls {

// "ring0: call MODULE SYMBOL returned N, stack B of 4096 bytes" per module
// that exports SYMBOL; a symbol no loaded module exports fails the boot's
// verdict after a line saying so.
void run(const boot_info::Options &options, module_loader::Module *const *loaded, uint32_t count);

}  // namespace user_calls
