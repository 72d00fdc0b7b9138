// Guard-page mode for driving a module with untrusted input: a read-only input
// buffer that touches an inaccessible page, and a runner that turns a fault
// inside a module call (SIGSEGV, SIGBUS, SIGFPE, SIGILL) into a reported
// result instead of the end of the process. Together with the heap's guard
// pages (set_guard_pages) a read or write past the input or past any kmalloc
// block ends the case on its first stray byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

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

  uint8_t *mapping_ = nullptr;
  size_t mapping_size_ = 0;
  const uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

// How a guarded call ended.
struct Fault {
  bool faulted = false;
  int signal = 0;         // SIGSEGV, SIGBUS, SIGFPE or SIGILL
  uintptr_t address = 0;  // the faulting address the kernel reported
  // "SIGSEGV at 0x...", or "no fault".
  std::string describe() const;
};

// Runs body on this thread with fault signals caught on an alternate stack.
// A fault inside it jumps straight back out (nothing of body's frame is
// unwound, so body should own nothing that needs a destructor) and is
// returned; without one the result has faulted == false. Not reentrant.
Fault run_catching_faults(const std::function<void()> &body);

}  // namespace modhost
