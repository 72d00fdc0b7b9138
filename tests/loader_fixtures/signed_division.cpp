// Fixture module that really calls the toolchain's 64-bit signed division
// (__divdi3 on i386), which a host does not offer: refused by name.
#include "host.h"

HOST_EXPORT int64_t fixture_sdiv(int64_t a, int64_t b) { return a / b; }

int32_t init_module(void) { return 0; }
