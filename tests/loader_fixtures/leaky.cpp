// Fixture module with heap faults for the CLI's report: init takes two
// blocks, cleanup frees one of them twice and keeps the other.
#include "host.h"

namespace {
void *g_kept = nullptr;
void *g_twice = nullptr;
}  // namespace

int32_t init_module(void) {
  g_kept = kmalloc(24);
  g_twice = kmalloc(8);
  return 0;
}

void cleanup_module(void) {
  kfree(g_twice);
  kfree(g_twice);
}
