/* The module's side of a -mregparm=3 kernel (regparm_kernel.c): functions
 * with the plain stack convention, as every module function has. The
 * kernel's calls through tavrik_parse_fn and host_udivdi3_fn must reach
 * them with their arguments on the stack, and its HOST_CALL kmalloc must
 * take its argument from the stack; any argument passed in a register
 * instead shows as a wrong value. */
#include <stdio.h>

#include "regparm_kernel.h"

static const uint8_t g_bytes[4] = {1, 2, 3, 4};
static tavrik_info g_info;

static int32_t module_open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  return buffer == g_bytes && size == 77 && info == &g_info ? 5 : -1;
}

static uint64_t module_divide(uint64_t a, uint64_t b) { return a / b; }

int main(void) {
  void *(*module_calls_kmalloc)(uint32_t) = (void *(*)(uint32_t))kmalloc;
  const int32_t opened = kernel_calls_open((tavrik_parse_fn)module_open, g_bytes, 77, &g_info);
  const uint64_t quotient =
      kernel_calls_divide((host_udivdi3_fn *)module_divide, 0x100000000ull * 44100, 44100);
  const uintptr_t block = (uintptr_t)module_calls_kmalloc(41);
  printf("open %d, divide %s, kmalloc %u\n", (int)opened, quotient == 0x100000000ull ? "ok" : "wrong",
         (unsigned)block);
  return opened == 5 && quotient == 0x100000000ull && block == 42 ? 0 : 1;
}
