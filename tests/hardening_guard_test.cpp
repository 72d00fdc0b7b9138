// The guard-page mode the hardening tests rely on: a stray access next to a
// guarded input or a guarded heap block must come back as a reported fault,
// and access inside them must not. Also what the checks ask of the heap, and
// the scope that restores the service modes the tests change.
#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "guarded.h"
#include "modhost.h"
#include "module_test.h"
#include "record_checks.h"
#include "tracked_heap.h"

namespace {

using modhost::Fault;
using modhost::GuardedBuffer;
using modhost::GuardSide;
using modhost::run_catching_faults;

// Reads through a volatile pointer so the compiler keeps every access.
uint8_t read_at(const uint8_t *base, long offset) {
  return *(static_cast<const volatile uint8_t *>(base) + offset);
}

TEST(GuardedBuffer, HoldsTheBytesReadOnlyAgainstTheChosenGuard) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  for (GuardSide side : {GuardSide::kEnd, GuardSide::kStart}) {
    GuardedBuffer buffer(bytes, side);
    ASSERT_TRUE(buffer.ok());
    EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size()), bytes);
    Fault inside = run_catching_faults([&] {
      for (size_t i = 0; i < bytes.size(); ++i) read_at(buffer.data(), static_cast<long>(i));
    });
    EXPECT_FALSE(inside.faulted) << inside.describe();

    const long stray = side == GuardSide::kEnd ? static_cast<long>(bytes.size()) : -1;
    Fault past = run_catching_faults([&] { read_at(buffer.data(), stray); });
    EXPECT_TRUE(past.faulted);
    EXPECT_EQ(past.signal, SIGSEGV);
    EXPECT_EQ(past.address, reinterpret_cast<uintptr_t>(buffer.data() + stray));
    EXPECT_TRUE(buffer.in_guard(past.address));

    Fault write = run_catching_faults([&] { *const_cast<volatile uint8_t *>(buffer.data()) = 0; });
    EXPECT_TRUE(write.faulted) << "the input must be read-only";
    EXPECT_FALSE(buffer.in_guard(write.address));
  }
}

TEST(GuardedBuffer, EmptyBufferHasNoReadableByte) {
  GuardedBuffer buffer(nullptr, 0);
  ASSERT_TRUE(buffer.ok());
  ASSERT_NE(buffer.data(), nullptr);
  EXPECT_TRUE(run_catching_faults([&] { read_at(buffer.data(), 0); }).faulted);
}

TEST(FaultCapture, CatchesRepeatedFaultsAndHeapGuardOverruns) {
  testing_support::ScopedServiceModes modes;
  modhost::reset_services();
  modhost::set_guard_pages(true);
  for (uint32_t size : {0u, 1u, 4095u, 4096u, 5000u}) {
    uint8_t *block = static_cast<uint8_t *>(modhost::host_kmalloc(size));
    ASSERT_NE(block, nullptr);
    Fault inside = run_catching_faults([&] {
      for (uint32_t i = 0; i < size; ++i) block[i] = 0;
    });
    EXPECT_FALSE(inside.faulted) << size << ": " << inside.describe();
    // The same signal again: the mask restored by the jump lets it through.
    Fault past = run_catching_faults([&] { static_cast<volatile uint8_t *>(block)[size] = 1; });
    EXPECT_TRUE(past.faulted) << size;
    EXPECT_EQ(past.address, reinterpret_cast<uintptr_t>(block + size));
    modhost::host_kfree(block);
  }
  EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
}

// The record checks' "owned data is its block" and "the output is the block
// allocated for it": in guard mode every block ends at a page boundary, so
// only the heap's own list can tell a block from a pointer that merely ends
// where one does.
TEST(HeapBlocks, OnlyALiveBlockOfExactlyItsSizeIsOne) {
  testing_support::ScopedServiceModes modes;
  modhost::reset_services();
  modhost::set_guard_pages(true);
  record_checks::Heap heap(modhost::module_heap());
  uint8_t *block = static_cast<uint8_t *>(modhost::host_kmalloc(100));
  ASSERT_NE(block, nullptr);
  GuardedBuffer not_heap(std::vector<uint8_t>(100));
  ASSERT_TRUE(not_heap.ok());

  EXPECT_TRUE(heap.is_block(block, 100));
  EXPECT_FALSE(heap.is_block(block, 99)) << "shorter than the block";
  EXPECT_FALSE(heap.is_block(block + 4, 96)) << "inside the block, ending where it ends";
  EXPECT_FALSE(heap.is_block(not_heap.data(), 100)) << "ends at a guard page, not a block";
  modhost::host_kfree(block);
  EXPECT_FALSE(heap.is_block(block, 100)) << "freed";
}

TEST(ServiceModes, ScopeRestoresEveryModeAndEndsInjection) {
  modhost::set_abort_mode(modhost::AbortMode::kReturn);
  {
    testing_support::ScopedServiceModes modes;
    modhost::set_abort_mode(modhost::AbortMode::kEndLoad);
    modhost::set_console_echo(true);
    modhost::set_guard_pages(true);
    modhost::set_fresh_fill(false);
    modhost::module_heap().largest_block = 16;
    modhost::fail_all_kmalloc(true);
  }
  EXPECT_EQ(modhost::abort_mode(), modhost::AbortMode::kReturn);
  EXPECT_FALSE(modhost::console_echo());
  EXPECT_FALSE(modhost::module_heap().guard);
  EXPECT_TRUE(modhost::module_heap().fresh_fill);
  EXPECT_EQ(modhost::module_heap().largest_block, UINT32_MAX);
  void *block = modhost::module_heap().allocate(32, true);  // as the module's kmalloc
  EXPECT_NE(block, nullptr) << "failure injection outlived the scope";
  modhost::host_kfree(block);
}

TEST(FaultCapture, ReportsDivisionFaults) {
  volatile uint32_t dividend = 12345, zero = 0;
  Fault fault = run_catching_faults([&] { dividend = dividend / zero; });
  EXPECT_TRUE(fault.faulted);
  EXPECT_EQ(fault.signal, SIGFPE);
  EXPECT_EQ(fault.describe().rfind("SIGFPE at 0x", 0), 0u) << fault.describe();
}

}  // namespace
