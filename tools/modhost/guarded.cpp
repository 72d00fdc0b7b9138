/*
 * Copies bytes into an anonymous mapping with an inaccessible page on either side of the data
 * pages, so an access just past the chosen end faults. Both constructors go through map, which
 * fills the pages while they are writable, then protects them and only then sets the members. A
 * failure on the way leaves mapping_ null, which the destructor and in_guard check for.
 */
#include "guarded.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "page_size.h"

namespace modhost {

GuardedBuffer::GuardedBuffer(const uint8_t *bytes, size_t size, GuardSide side) {
  map(bytes, size, size, side);
}

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t> &head, size_t size, GuardSide side) {
  map(head.data(), head.size() < size ? head.size() : size, size, side);
}

void GuardedBuffer::map(const uint8_t *head, size_t head_size, size_t size, GuardSide side) {
  const size_t page = page_size();
  // Rounds up without forming size + page - 1, which could wrap: with 4096-byte pages, 5000 bytes
  // take 2 pages and 0 bytes take none.
  const size_t data_pages = size / page + (size % page != 0);
  if (data_pages > SIZE_MAX / page - 2) return;
  const size_t total = (data_pages + 2) * page;
  // Untouched pages stay unbacked, so a large zero-filled buffer costs little.
  void *mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return;
  uint8_t *first = static_cast<uint8_t *>(mapping) + page;
  // For kEnd the slack goes in front: 5000 bytes in two 4096-byte pages start 3192 bytes into the
  // first.
  uint8_t *start = side == GuardSide::kStart ? first : first + data_pages * page - size;
  if (head_size != 0) memcpy(start, head, head_size);
  // Guards on both sides; the bytes themselves read-only, as the module
  // takes them as constant.
  if (mprotect(mapping, page, PROT_NONE) != 0 ||
      mprotect(first + data_pages * page, page, PROT_NONE) != 0 ||
      (data_pages != 0 && mprotect(first, data_pages * page, PROT_READ) != 0)) {
    munmap(mapping, total);
    return;
  }
  mapping_ = static_cast<uint8_t *>(mapping);
  mapping_size_ = total;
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
