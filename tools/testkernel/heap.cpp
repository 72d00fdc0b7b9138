#include "heap.h"

#include "cpu.h"
#include "kprint.h"
#include "verdict.h"
#include "where.h"

namespace heap {
namespace {

constexpr uint32_t kLive = 0x4C495645;  // "LIVE"
constexpr uint32_t kFree = 0x46524545;  // "FREE"
constexpr uint32_t kGrain = 16;         // block sizes and payloads are 16-aligned
constexpr uint8_t kRedZone = 0xFD;      // the bytes between the request and the block's end

struct Header {
  uint32_t state;
  uint32_t size;  // payload bytes, a multiple of kGrain
  uint32_t requested;
  uint32_t caller;
};
static_assert(sizeof(Header) == kGrain, "the payload stays 16-aligned");

uint32_t g_start = 0, g_top = 0, g_end = 0;  // blocks lie in [g_start, g_top)
uint32_t g_fail_countdown = 0;
uint32_t g_live_blocks = 0;

Header *at(uint32_t address) { return reinterpret_cast<Header *>(address); }

// The block after the one at address. A header that is neither live nor
// free, or a size running past the heap's top, means a module wrote past the
// end of a block: that ends the boot here rather than corrupting the chain.
uint32_t next_of(uint32_t address) {
  const Header *h = at(address);
  if ((h->state != kLive && h->state != kFree) || h->size > g_top - address - sizeof(Header))
    fatal("heap: block header at %p overwritten (a write past the end of a block)",
          reinterpret_cast<void *>(address));
  return address + sizeof(Header) + h->size;
}

// Merges the free blocks that follow a free block into it. Freed blocks
// stay in the chain (the heap's top never moves down), so a second kfree of
// a block finds it marked free.
void merge_following(uint32_t address) {
  Header *h = at(address);
  for (uint32_t n = next_of(address); n < g_top && at(n)->state == kFree; n = next_of(address))
    h->size += sizeof(Header) + at(n)->size;
}

void check_red_zone(const Header &h, void *block, uint32_t caller) {
  const uint8_t *payload = static_cast<const uint8_t *>(block);
  uint32_t overwritten = 0;
  for (uint32_t i = h.requested; i < h.size; ++i) overwritten += payload[i] != kRedZone;
  if (overwritten == 0) return;
  char owner[96], who[96];
  where::describe(h.caller, owner, sizeof(owner));
  where::describe(caller, who, sizeof(who));
  problem("heap: %u bytes written past the end of the %u-byte block %p from kmalloc by %s, found by "
          "kfree from %s",
          overwritten, h.requested, block, owner, who);
}

void *carve(uint32_t address, uint32_t size, uint32_t requested, uint32_t caller) {
  Header *h = at(address);
  if (h->size >= size + sizeof(Header) + kGrain) {  // split off the rest
    Header *rest = at(address + sizeof(Header) + size);
    rest->state = kFree;
    rest->size = h->size - size - sizeof(Header);
    h->size = size;
  }
  h->state = kLive;
  h->requested = requested;
  h->caller = caller;
  uint8_t *payload = reinterpret_cast<uint8_t *>(address + sizeof(Header));
  for (uint32_t i = requested; i < h->size; ++i) payload[i] = kRedZone;
  ++g_live_blocks;
  return reinterpret_cast<void *>(address + sizeof(Header));
}

}  // namespace

void init(uint32_t start, uint32_t end) {
  g_start = g_top = (start + kGrain - 1) & ~(kGrain - 1);
  g_end = end;
}

void *allocate(uint32_t requested, uint32_t caller) {
  cpu::IrqGuard guard;
  if (g_fail_countdown != 0 && --g_fail_countdown == 0) return nullptr;
  if (requested > g_end - g_start) return nullptr;
  // At least one red-zone byte after every request, so a write just past the
  // end shows at kfree.
  const uint32_t size = (requested + kGrain) & ~(kGrain - 1);
  for (uint32_t a = g_start; a < g_top; a = next_of(a)) {
    if (at(a)->state != kFree) continue;
    merge_following(a);
    if (at(a)->size >= size) return carve(a, size, requested, caller);
    if (next_of(a) == g_top && g_end - a - sizeof(Header) >= size) {  // grow the last block
      at(a)->size = size;
      g_top = a + sizeof(Header) + size;
      return carve(a, size, requested, caller);
    }
  }
  if (g_end - g_top < sizeof(Header) || g_end - g_top - sizeof(Header) < size) return nullptr;
  const uint32_t a = g_top;
  at(a)->state = kFree;
  at(a)->size = size;
  g_top = a + sizeof(Header) + size;
  return carve(a, size, requested, caller);
}

void release(void *block, uint32_t caller) {
  if (block == nullptr) return;
  cpu::IrqGuard guard;
  const uint32_t target = reinterpret_cast<uint32_t>(block) - sizeof(Header);
  char who[96];
  for (uint32_t a = g_start; a < g_top; a = next_of(a)) {
    if (a != target) continue;
    Header *h = at(a);
    if (h->state == kFree) {
      where::describe(caller, who, sizeof(who));
      problem("heap: double free of %p by %s", block, who);
      return;
    }
    check_red_zone(*h, block, caller);
    h->state = kFree;
    --g_live_blocks;
    merge_following(a);
    return;
  }
  where::describe(caller, who, sizeof(who));
  // A block merged into the free block before it is out of the chain, but
  // its old header still says free.
  // Either way the block is left alone and the boot goes on.
  if (target >= g_start && target < g_top && at(target)->state == kFree) {
    problem("heap: double free of %p by %s", block, who);
  } else {
    problem("heap: kfree of %p, which kmalloc never returned, by %s", block, who);
  }
}

void fail_at(uint32_t n) {
  cpu::IrqGuard guard;
  g_fail_countdown = n;
}

uint32_t live_blocks() { return g_live_blocks; }

uint32_t report_leaks() {
  uint32_t count = 0;
  char who[96];
  for (uint32_t a = g_start; a < g_top; a = next_of(a)) {
    if (at(a)->state != kLive) continue;
    where::describe(at(a)->caller, who, sizeof(who));
    kprintf("ring0: heap: leaked block of %u bytes from kmalloc by %s\n", at(a)->requested, who);
    ++count;
  }
  return count;
}

}  // namespace heap
