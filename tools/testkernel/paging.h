// PAE paging with NX over an identity map of RAM. Every page is present,
// writable and no-execute unless protect() says otherwise; the kernel's code
// is read+execute, its constants read-only, and page 0 is not mapped.
#pragma once

#include <stdint.h>

namespace paging {

enum class Access {
  kNone,   // not mapped: null page, guard pages
  kCode,   // read + execute
  kConst,  // read only, no execute
  kData,   // read + write, no execute
};

// Builds the tables for [0, mem_end) from the page pool and turns paging on
// with NX and CR0.WP. Fails the boot when the CPU has no NX.
void init(uint32_t mem_end);
// Page-granular: every page that [start, start + bytes) touches.
void protect(uint32_t start, uint32_t bytes, Access access);
// Maps device memory [physical, physical + bytes) at the same virtual
// address, uncached (PCD and PWT), writable and no-execute, with tables from
// the page pool where none exist yet (a PCI BAR lies above RAM, often above
// the first gigabyte). Null when it overlaps RAM or the pool is exhausted.
volatile void *map_uncached(uint64_t physical, uint32_t bytes);
// What the tables say for the page holding the address.
Access access_of(uint32_t address);
uint32_t root();  // the CR3 value

}  // namespace paging
