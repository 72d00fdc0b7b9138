// Names an address for a report: "tavrik.o .text+0x1a2" inside a loaded
// module, "kernel+0x1234" inside the kernel, the bare address otherwise.
#pragma once

#include <stdint.h>

namespace where {

void describe(uint32_t address, char *buf, uint32_t cap);

}  // namespace where
