// For a gdb session on the kernel (ring0 --gdb): for each module, once it is
// placed and relocated and before its init_module runs, the line gdb takes
// as it is ("add-symbol-file PATH -s .text 0x... -s .rodata 0x..."), then a
// call of ring0_module_placed, where a session breaks to read the line.
#pragma once

#include <stdint.h>

#include "module_loader.h"

namespace debugger {

// path: the object's path as the launcher gave it, path_length bytes.
void announce(const module_loader::Module &m, const char *path, uint32_t path_length);

}  // namespace debugger

extern "C" void ring0_module_placed();
