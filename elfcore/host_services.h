// The services a host offers a module, by the names it binds: the whole host
// contract's list, kept here once for modhost, the test kernel and the audit.
// A module may import these and nothing else.
#pragma once

#include <stdint.h>

namespace elfcore {

// In a fixed order, so a host can keep its addresses in an array of the same
// order (index = host_service_index(name)).
constexpr const char *kHostServices[] = {
    "printf",
    "kmalloc",
    "kfree",
    "memcmp",
    "memset",
    "abort",
    // The toolchain's 64-bit unsigned division routines (GCC calls them for
    // 64-bit operands on i386).
    "__udivdi3",
    "__umoddi3",
};
constexpr uint32_t kHostServiceCount = sizeof(kHostServices) / sizeof(kHostServices[0]);

// Index of the service with exactly this name, or -1.
int host_service_index(const char *name);

}  // namespace elfcore
