#include "guard_map.h"

#include <sys/mman.h>

#include "page_size.h"

namespace modhost {

bool map_guarded(uint64_t bytes, Guards guards, int flags, GuardMap *map) {
  const size_t page = page_size();
  const uint64_t data_pages = bytes / page + (bytes % page != 0);
  const uint64_t guard_pages = guards == Guards::kBoth ? 2 : 1;
  if (data_pages + guard_pages > SIZE_MAX / page) return false;
  const size_t data_size = static_cast<size_t>(data_pages * page);
  const size_t total = static_cast<size_t>((data_pages + guard_pages) * page);
  void *mapping =
      mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
  if (mapping == MAP_FAILED) return false;
  uint8_t *base = static_cast<uint8_t *>(mapping);
  uint8_t *data = guards == Guards::kBoth ? base + page : base;
  if ((guards == Guards::kBoth && mprotect(base, page, PROT_NONE) != 0) ||
      mprotect(data + data_size, page, PROT_NONE) != 0) {
    munmap(mapping, total);
    return false;
  }
  map->mapping = base;
  map->mapping_size = total;
  map->data = data;
  map->data_size = data_size;
  return true;
}

}  // namespace modhost
