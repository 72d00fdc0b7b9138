/* Compiled with -mregparm=3, as a Linux-style i386 kernel is, once hosted
 * and once -ffreestanding: services defined with HOST_CALL, and calls into
 * module code through the types host.h and tavrik.h give. It calls nothing
 * of the C library. regparm_test.c, built with the plain stack convention,
 * plays the module's side and loads tavrik.o. */
#include "regparm_kernel.h"

#include "host.h"
#include "tavrik.h"

/* A bump heap: kfree checks the block and counts it back, and never reuses
 * memory, so a block's bytes stay readable after it is freed. */
enum { kHeapBytes = 1 << 20 };
static uint8_t g_heap[kHeapBytes];
static uint32_t g_heap_used;
uint32_t kernel_last_kmalloc, kernel_live_blocks, kernel_foreign_frees;

HOST_CALL void *kmalloc(uint32_t size) {
  uint8_t *block = g_heap + g_heap_used;
  kernel_last_kmalloc = size;
  if (size > kHeapBytes - g_heap_used) return 0;
  g_heap_used += (size + 3) & ~3u;
  ++kernel_live_blocks;
  return block;
}

HOST_CALL void kfree(void *block) {
  const uint8_t *at = (const uint8_t *)block;
  if (at < g_heap || at >= g_heap + g_heap_used)
    ++kernel_foreign_frees;
  else
    --kernel_live_blocks;
}

HOST_CALL int kernel_printf(const char *format, ...) { return format ? 0 : -1; }

HOST_CALL int kernel_memcmp(const void *a, const void *b, size_t count) {
  const uint8_t *x = (const uint8_t *)a, *y = (const uint8_t *)b;
  size_t i;
  for (i = 0; i < count; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

HOST_CALL void *kernel_memset(void *dest, int value, size_t count) {
  uint8_t *d = (uint8_t *)dest;
  size_t i;
  for (i = 0; i < count; ++i) d[i] = (uint8_t)value;
  return dest;
}

HOST_CALL void kernel_abort(const char *message) { (void)message; }

KERNEL_ABI int32_t kernel_calls_open(tavrik_parse_fn open, const uint8_t *buffer, uint32_t size,
                                     tavrik_info *info) {
  return open(buffer, size, info);
}

KERNEL_ABI uint64_t kernel_calls_divide(host_udivdi3_fn *divide, uint64_t a, uint64_t b) {
  return divide(a, b);
}

KERNEL_ABI int32_t kernel_plays(const tavrik_exports *t, host_init_module_fn *init,
                                host_cleanup_module_fn *cleanup, const play_file *files,
                                uint32_t count, play_answers *out) {
  return play_files(t, init, cleanup, files, count, out);
}
