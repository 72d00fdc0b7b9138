// A module whose large struct assignment GCC turns into a call of memcpy,
// which the host does not provide: its build must fail naming it.
#include "host.h"

namespace {
struct Big {
  uint8_t bytes[64 * 1024];
};
Big g_from;
Big g_to;
}  // namespace

int32_t init_module(void) {
  g_to = g_from;
  return g_to.bytes[0];
}
