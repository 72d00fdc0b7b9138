// Whole zeroed pages for page tables, module images and call stacks, taken
// from a fixed region above everything the boot loader placed in memory.
#pragma once

#include <stdint.h>

namespace page_pool {

constexpr uint32_t kPageSize = 4096;

void init(uint32_t start, uint32_t end);
// Address of `count` fresh zeroed pages, or 0 when the pool is exhausted.
uint32_t take(uint32_t count);

}  // namespace page_pool
