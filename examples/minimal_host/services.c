/* The example host's services. The console is standard output; the heap is
 * malloc with a table of live blocks, so a kfree of anything kmalloc did not
 * return ends the host with a report instead of corrupting malloc's heap. */
#include "services.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host.h"

enum { kMaxBlocks = 64 };
static void *live[kMaxBlocks];
static uint32_t live_count;

static HOST_CALL int host_printf(const char *format, ...) {
  va_list args;
  int n;
  va_start(args, format);
  n = vprintf(format, args);
  va_end(args);
  return n;
}

HOST_CALL void *kmalloc(uint32_t size) {
  void *block;
  if (live_count == kMaxBlocks || (block = malloc(size ? size : 1)) == NULL) return NULL;
  live[live_count++] = block; /* kmalloc(0) gives a block too */
  return block;
}

HOST_CALL void kfree(void *block) {
  uint32_t i = 0;
  if (block == NULL) return; /* as a kernel's kfree; the module never passes it */
  while (i < live_count && live[i] != block) ++i;
  if (i == live_count) {
    fflush(stdout);
    fprintf(stderr, "minimal_host: kfree(%p): not a block kmalloc returned\n", block);
    exit(3);
  }
  live[i] = live[--live_count];
  free(block);
}

static HOST_CALL int host_memcmp(const void *a, const void *b, size_t n) { return memcmp(a, b, n); }
static HOST_CALL void *host_memset(void *d, int v, size_t n) { return memset(d, v, n); }
/* The module's abort(const char *), under a name of its own: the C
 * library's abort(void) stays what it is. */
static HOST_CALL void host_abort(const char *message) { printf("abort: %s\n", message); }

const mh_service mh_services[] = {
    {"printf", (mh_fn)host_printf}, {"kmalloc", (mh_fn)kmalloc},     {"kfree", (mh_fn)kfree},
    {"memcmp", (mh_fn)host_memcmp}, {"memset", (mh_fn)host_memset}, {"abort", (mh_fn)host_abort},
    {"__udivdi3", (mh_fn)__udivdi3}, {"__umoddi3", (mh_fn)__umoddi3}, {NULL, NULL}};

uint32_t mh_live_blocks(void) { return live_count; }
