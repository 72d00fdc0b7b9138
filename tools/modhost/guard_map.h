// Anonymous pages with an inaccessible page beside them: how the heap's
// blocks, the module stack, the module's outputs and guarded buffers are
// mapped, so a run past their pages faults on its first stray byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace modhost {

// Where the inaccessible pages go.
enum class Guards {
  kAfter,  // one right after the data pages
  kBoth,   // one before them and one after
};

struct GuardMap {
  uint8_t *mapping = nullptr;  // the whole mapping, guard pages included
  size_t mapping_size = 0;
  uint8_t *data = nullptr;  // the first data page
  size_t data_size = 0;     // whole pages
  // The guard page after the data.
  uint8_t *data_end() const { return data + data_size; }
};

// Maps bytes, rounded up to whole pages (none for 0), readable and writable,
// with the guards; flags are added to mmap's (MAP_NORESERVE). False, with
// nothing mapped, when the mapping would not fit the address space or a call
// failed.
bool map_guarded(uint64_t bytes, Guards guards, int flags, GuardMap *map);

}  // namespace modhost
