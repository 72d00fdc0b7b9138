/*
 * Removes all access to the range between two symbols, using only their addresses for start and
 * length.
 */
#include "boot_only.h"

#include "paging.h"

extern "C" char __boot_only_start[], __boot_only_end[];

void boot_only::retire() {
  const uint32_t start = reinterpret_cast<uint32_t>(__boot_only_start);
  paging::protect(start, reinterpret_cast<uint32_t>(__boot_only_end) - start,
                  paging::Access::kNone);
}
