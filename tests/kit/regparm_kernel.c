/* Compiled with -mregparm=3, as a Linux-style i386 kernel is: a service
 * defined with HOST_CALL and calls into module code through the types
 * host.h and tavrik.h give. regparm_test.c, built with the plain stack
 * convention the module has, plays the module's side. */
#include "host.h"
#include "tavrik.h"
#include "regparm_kernel.h"

HOST_CALL void *kmalloc(uint32_t size) { return (void *)(uintptr_t)(size + 1); }

KERNEL_ABI int32_t kernel_calls_open(tavrik_parse_fn open, const uint8_t *buffer, uint32_t size,
                                     tavrik_info *info) {
  return open(buffer, size, info);
}

KERNEL_ABI uint64_t kernel_calls_divide(host_udivdi3_fn *divide, uint64_t a, uint64_t b) {
  return divide(a, b);
}
