// Fixture module exercising what the loader must get right: .bss, constants,
// data holding absolute addresses (R_386_32), calls into the services
// (R_386_PC32), the 64-bit unsigned division helpers, and the entry points.
#include "host.h"

namespace {
constexpr uint32_t kBssWords = 2048;  // spans more than one page
uint32_t g_bss[kBssWords];
const uint32_t kConstants[4] = {11, 22, 33, 44};
uint32_t g_init_calls = 0;
uint32_t g_counter = 0;

const char *label_one() { return "one"; }
const char *label_two() { return "two"; }
// Function addresses in writable data: each entry is an R_386_32 relocation.
const char *(*g_labels[])() = {label_one, label_two};
}  // namespace

HOST_EXPORT uint32_t fixture_bss_sum(void) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kBssWords; ++i) sum |= g_bss[i];
  return sum;
}
HOST_EXPORT uint32_t fixture_constant(uint32_t i) { return kConstants[i & 3]; }
// Writes through a cast to a constant: must fault, the page is read-only.
HOST_EXPORT void fixture_write_constant(void) {
  *const_cast<volatile uint32_t *>(&kConstants[0]) = 99;
}
HOST_EXPORT const char *fixture_label(uint32_t i) { return g_labels[i & 1](); }
HOST_EXPORT uint32_t fixture_init_calls(void) { return g_init_calls; }
HOST_EXPORT uint32_t fixture_bump(void) { return ++g_counter; }

HOST_EXPORT void fixture_print(const char *text) { printf("%s", text); }
HOST_EXPORT void fixture_print_number(uint32_t n) {
  printf("n=%u byte=%02X half=%04X\n", n, n & 0xFFu, n & 0xFFFFu);
}

HOST_EXPORT void *fixture_alloc(uint32_t size) { return kmalloc(size); }
HOST_EXPORT void fixture_free(void *block) { kfree(block); }
HOST_EXPORT void fixture_store(uint8_t *block, uint32_t index) { block[index] = 0x5A; }
HOST_EXPORT uint8_t fixture_load(const uint8_t *block, uint32_t index) { return block[index]; }
HOST_EXPORT int fixture_compare(const void *a, const void *b, uint32_t n) {
  return memcmp(a, b, n);
}
HOST_EXPORT void fixture_fill(void *p, uint32_t n) { memset(p, 0, n); }

HOST_EXPORT uint64_t fixture_udiv(uint64_t a, uint64_t b) { return a / b; }
HOST_EXPORT uint64_t fixture_umod(uint64_t a, uint64_t b) { return a % b; }

int32_t init_module(void) {
  ++g_init_calls;
  return 0;
}

void cleanup_module(void) { printf("basic: cleanup\n"); }
