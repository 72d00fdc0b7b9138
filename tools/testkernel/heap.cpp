#include "heap.h"

#include "cpu.h"
#include "memory_functions.h"
#include "kprint.h"
#include "verdict.h"
#include "where.h"

namespace heap {
namespace {

constexpr uint32_t kLive = 0x4C495645;  // "LIVE"
constexpr uint32_t kFree = 0x46524545;  // "FREE"
constexpr uint32_t kHeld = 0x48454C44;  // "HELD": freed, in the quarantine
constexpr uint32_t kGrain = 16;         // block sizes and payloads are 16-aligned
constexpr uint8_t kRedZone = 0xFD;      // the bytes between the request and the block's end
constexpr uint8_t kFreedPoison = 0xDF;  // a held block's payload; a changed byte was written
constexpr uint8_t kSecondFill = 0x5A;   // a fresh block's payload under set_second_fill
// Freed blocks are held back from reuse, poisoned, until this many newer
// ones are held or they hold this many bytes between them.
constexpr uint32_t kQuarantineBlocks = 32;
constexpr uint32_t kQuarantineBytes = 32u << 20;

struct Header {
  uint32_t state;
  uint32_t size;  // payload bytes, a multiple of kGrain
  uint32_t requested;
  uint32_t caller;
  uint32_t sequence;  // allocation order, from 1: names the block in reports
  uint32_t freed_at;  // the heap clock at its kfree
  uint32_t freed_by;
  uint32_t spare;
};
static_assert(sizeof(Header) % kGrain == 0, "the payload stays 16-aligned");

uint32_t g_start = 0, g_top = 0, g_end = 0;  // blocks lie in [g_start, g_top)
uint32_t g_fail_countdown = 0;
uint32_t g_live_blocks = 0;
uint32_t g_next_sequence = 1;
uint32_t g_clock = 0;  // kmalloc and kfree calls so far
bool g_second_fill = false;
uint32_t g_held[kQuarantineBlocks];  // headers of the held blocks, oldest first
uint32_t g_held_count = 0, g_held_bytes = 0;

Header *at(uint32_t address) { return reinterpret_cast<Header *>(address); }

// The block after the one at address. A header that is neither live nor
// free, or a size running past the heap's top, means a module wrote past the
// end of a block: that ends the boot here rather than corrupting the chain.
uint32_t next_of(uint32_t address) {
  const Header *h = at(address);
  if ((h->state != kLive && h->state != kFree && h->state != kHeld) ||
      h->size > g_top - address - sizeof(Header))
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
  problem(
      "heap: %u bytes written past the end of the %u-byte block %p from kmalloc by %s, found by "
      "kfree from %s",
      overwritten, h.requested, block, owner, who);
}

// Ends the boot when a held block's poison was written over.
void check_poison(const Header &h) {
  const uint8_t *payload = reinterpret_cast<const uint8_t *>(&h + 1);
  uint32_t changed = 0, first = 0;
  for (uint32_t i = 0; i < h.size; ++i) {
    if (payload[i] == kFreedPoison) continue;
    if (changed++ == 0) first = i;
  }
  if (changed == 0) return;
  char owner[96], freer[96];
  where::describe(h.caller, owner, sizeof(owner));
  where::describe(h.freed_by, freer, sizeof(freer));
  fatal(
      "heap: block#%u (%u bytes) was written after its kfree: %u %s +0x%x, found %u heap calls "
      "after its kfree (kmalloc by %s, kfree by %s)",
      h.sequence, h.requested, changed, changed == 1 ? "byte changed at" : "bytes changed from",
      first, g_clock - h.freed_at, owner, freer);
}

// The oldest held block goes back to the free chain, its poison checked.
void release_oldest_held() {
  const uint32_t a = g_held[0];
  check_poison(*at(a));
  g_held_bytes -= at(a)->size;
  --g_held_count;
  for (uint32_t i = 0; i < g_held_count; ++i) g_held[i] = g_held[i + 1];
  at(a)->state = kFree;
  merge_following(a);
}

void hold(uint32_t address, uint32_t caller) {
  Header *h = at(address);
  h->state = kHeld;
  h->freed_at = g_clock;
  h->freed_by = caller;
  memset(h + 1, kFreedPoison, h->size);
  if (g_held_count == kQuarantineBlocks) release_oldest_held();
  g_held[g_held_count++] = address;
  g_held_bytes += h->size;
  while (g_held_bytes > kQuarantineBytes) release_oldest_held();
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
  h->sequence = g_next_sequence++;
  uint8_t *payload = reinterpret_cast<uint8_t *>(address + sizeof(Header));
  if (g_second_fill) {
    for (uint32_t i = 0; i < requested; ++i) payload[i] = kSecondFill;
  }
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
  ++g_clock;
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
  ++g_clock;
  const uint32_t target = reinterpret_cast<uint32_t>(block) - sizeof(Header);
  char who[96];
  for (uint32_t a = g_start; a < g_top; a = next_of(a)) {
    if (a != target) continue;
    Header *h = at(a);
    next_of(a);  // ends the boot if a write past the block before reached this header
    if (h->state != kLive) {
      where::describe(caller, who, sizeof(who));
      problem("heap: double free of %p by %s", block, who);
      return;
    }
    check_red_zone(*h, block, caller);
    --g_live_blocks;
    hold(a, caller);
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

void set_second_fill(bool on) { g_second_fill = on; }

void fail_at(uint32_t n) {
  cpu::IrqGuard guard;
  g_fail_countdown = n;
}

uint32_t live_blocks() { return g_live_blocks; }

uint32_t report_leaks() {
  for (uint32_t i = 0; i < g_held_count; ++i) check_poison(*at(g_held[i]));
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
