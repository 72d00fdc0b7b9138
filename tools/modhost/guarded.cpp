#include "guarded.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "guard_map.h"
#include "page_size.h"

namespace modhost {

GuardedBuffer::GuardedBuffer(const uint8_t *bytes, size_t size, GuardSide side) {
  map(bytes, size, size, side);
}

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t> &head, size_t size, GuardSide side) {
  map(head.data(), head.size() < size ? head.size() : size, size, side);
}

void GuardedBuffer::map(const uint8_t *head, size_t head_size, size_t size, GuardSide side) {
  // Untouched pages stay unbacked, so a large zero-filled buffer costs little.
  GuardMap map;
  if (!map_guarded(size, Guards::kBoth, MAP_NORESERVE, &map)) return;
  uint8_t *start = side == GuardSide::kStart ? map.data : map.data_end() - size;
  if (head_size != 0) memcpy(start, head, head_size);
  // The bytes themselves read-only, as the module takes them as constant.
  if (map.data_size != 0 && mprotect(map.data, map.data_size, PROT_READ) != 0) {
    munmap(map.mapping, map.mapping_size);
    return;
  }
  mapping_ = map.mapping;
  mapping_size_ = map.mapping_size;
  data_ = start;
  size_ = size;
  region_ = std::make_unique<NamedRegion>("guarded buffer", data_, size_, mapping_, mapping_size_);
}

GuardedBuffer::~GuardedBuffer() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
}

bool GuardedBuffer::in_guard(uintptr_t address) const {
  if (mapping_ == nullptr) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(mapping_);
  const size_t page = page_size();
  if (address < base || address - base >= mapping_size_) return false;
  const uintptr_t offset = address - base;
  // For a zero-byte buffer the mapping is just the two guards, so this holds for every address in
  // it.
  return offset < page || offset >= mapping_size_ - page;
}

}  // namespace modhost
