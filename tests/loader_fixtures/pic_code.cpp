// Fixture module built as position-independent code: its GOT-relative
// relocations are kinds the host does not apply.
#include "host.h"

namespace {
uint32_t g_calls = 0;
}

HOST_EXPORT uint32_t fixture_calls(void) { return ++g_calls; }

int32_t init_module(void) {
  printf("pic: %u\n", fixture_calls());
  return 0;
}
