/*
 * Hands out pages by moving g_next up towards g_end; nothing is ever given back.
 */
#include "page_pool.h"

#include "memory_functions.h"

namespace page_pool {
namespace {
uint32_t g_next = 0, g_end = 0;
}

void init(uint32_t start, uint32_t end) {
  g_next = start;
  g_end = end;
}

uint32_t take(uint32_t count) {
  // Comparing page counts keeps a huge count from overflowing the byte product below.
  if (count > (g_end - g_next) / kPageSize) return 0;
  const uint32_t at = g_next;
  g_next += count * kPageSize;
  memset(reinterpret_cast<void *>(at), 0, count * kPageSize);
  return at;
}

}  // namespace page_pool
