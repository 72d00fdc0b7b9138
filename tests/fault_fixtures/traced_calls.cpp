// Fixture module that calls each kind of service once with arguments whose
// trace text is easy to state: a block and an offset into it, every printf
// conversion the host contract offers, both 64-bit division helpers, a
// zero-sized block and kfree(null).
#include "host.h"

namespace {
uint8_t *g_block = nullptr;
// Volatile so the divisions stay calls into the host.
volatile uint64_t g_dividend = 10000000000ull;
volatile uint64_t g_divisor = 3;
}  // namespace

int32_t init_module(void) {
  g_block = static_cast<uint8_t *>(kmalloc(16));
  void *empty = kmalloc(0);
  memset(g_block + 4, 0, 12);
  printf("%s|%u|%02X|%04X\n", "tab\there", 4294967295u, 0xABu, 0x1234u);
  const uint64_t quotient = g_dividend / g_divisor;
  const uint64_t remainder = g_dividend % g_divisor;
  kfree(empty);
  kfree(nullptr);
  return quotient == 3333333333ull && remainder == 1 ? 0 : 1;
}

void cleanup_module(void) { kfree(g_block); }
