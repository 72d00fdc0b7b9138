// Guard-page mode for driving a module with untrusted input: a read-only input
// buffer that touches an inaccessible page. Together with the heap's guard
// pages (set_guard_pages) and the fault trap, a read or write past the input
// or past any kmalloc block ends the case on its first stray byte, reported.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "fault_places.h"
#include "fault_trap.h"

namespace modhost {

// Which end of the bytes touches its guard page. Both ends have one; only one
// of them can sit right against the bytes unless the size is whole pages.
enum class GuardSide {
  kEnd,    // the byte after the last one is inaccessible
  kStart,  // the byte before the first one is inaccessible
};

// A read-only copy of some bytes between two inaccessible pages.
class GuardedBuffer {
 public:
  GuardedBuffer(const uint8_t *bytes, size_t size, GuardSide side = GuardSide::kEnd);
  explicit GuardedBuffer(const std::vector<uint8_t> &bytes, GuardSide side = GuardSide::kEnd)
      : GuardedBuffer(bytes.data(), bytes.size(), side) {}
  // size bytes that start with head and are zero after it, for buffers too
  // large to build in memory first: the zero pages are only mapped.
  GuardedBuffer(const std::vector<uint8_t> &head, size_t size, GuardSide side);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;

  // False when the mapping could not be made; data() is then null.
  bool ok() const { return mapping_ != nullptr; }
  // Never null when ok(), even for zero bytes (it then points at a guard).
  const uint8_t *data() const { return data_; }
  size_t size() const { return size_; }
  // True when the address lies inside the mapping's guard pages.
  bool in_guard(uintptr_t address) const;

 private:
  void map(const uint8_t *head, size_t head_size, size_t size, GuardSide side);

  std::unique_ptr<NamedRegion> region_;  // names its bytes and guards in fault reports
  uint8_t *mapping_ = nullptr;
  size_t mapping_size_ = 0;
  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace modhost
