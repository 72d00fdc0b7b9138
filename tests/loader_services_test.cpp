// The host services as a module sees them, called through the basic
// fixture's exports: console, tracked heap, memcmp/memset, the 64-bit
// division helpers, and the call counters.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "module_test.h"

namespace {

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    modhost::reset_services();
    std::string error;
    module_ = modhost::Module::load_file(testing_support::loader_fixture_path("basic.o"), &error);
    ASSERT_TRUE(module_) << error;
    alloc_ = module_->get<void *(*)(uint32_t)>("fixture_alloc");
    free_ = module_->get<void (*)(void *)>("fixture_free");
    store_ = module_->get<void (*)(uint8_t *, uint32_t)>("fixture_store");
    load_ = module_->get<uint8_t (*)(const uint8_t *, uint32_t)>("fixture_load");
    print_ = module_->get<void (*)(const char *)>("fixture_print");
    ASSERT_TRUE(alloc_ && free_ && store_ && load_ && print_);
    take_leftovers();
  }

  void TearDown() override {
    for (void *block : blocks_) modhost::host_kfree(block);
    module_.reset();
  }

  // Blocks other tests of this program left behind must not count here.
  void take_leftovers() {
    // Taking the errors empties the list, so a test that reads it later sees only its own bad
    // frees.
    modhost::take_heap_errors();
    baseline_ = modhost::heap_stats();
  }

  void *alloc(uint32_t size) { return alloc_(size); }

  // Page faults in 8 rounds of a module's 1 MiB block, each page written,
  // then freed, after one round to map it, under the timing heap.
  long timing_heap_faults() {
    modhost::use_timing_heap();
    constexpr uint32_t kSize = 1u << 20;
    const auto round = [this] {
      uint8_t *block = static_cast<uint8_t *>(alloc(kSize));
      if (block == nullptr) exit(2);
      for (uint32_t at = 0; at < kSize; at += 4096) store_(block, at);
      free_(block);
    };
    round();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 8; ++i) round();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long faults = after.ru_minflt - before.ru_minflt;
    fprintf(stderr, "%ld page faults in 8 rounds\n", faults);
    return faults;
  }

  // TearDown runs before the members are destroyed, so blocks_ are still freed under the modes the
  // test chose.
  testing_support::ScopedServiceModes modes_;  // guard pages and injection end with the test
  std::unique_ptr<modhost::Module> module_;
  void *(*alloc_)(uint32_t) = nullptr;
  void (*free_)(void *) = nullptr;
  void (*store_)(uint8_t *, uint32_t) = nullptr;
  uint8_t (*load_)(const uint8_t *, uint32_t) = nullptr;
  void (*print_)(const char *) = nullptr;
  // A block the test has already freed must stay out of this list, or TearDown would free it
  // twice.
  std::vector<void *> blocks_;  // released by TearDown
  modhost::HeapStats baseline_;
};

TEST_F(Services, ConsoleKeepsCompleteLinesAndHoldsThePartialOne) {
  // Joined, the three calls print "abc\nde\n\nf": a line may span calls, one call may end two
  // lines, and an empty line counts as a line.
  print_("ab");
  print_("c\nd");
  print_("e\n\nf");
  // console_lines only looks, which is why take_console can still return the same three lines
  // before leaving the list empty.
  EXPECT_EQ(modhost::console_lines(), (std::vector<std::string>{"abc", "de", ""}));
  EXPECT_EQ(modhost::take_console_partial(), "f");
  EXPECT_EQ(modhost::take_console(), (std::vector<std::string>{"abc", "de", ""}));
  EXPECT_TRUE(modhost::console_lines().empty());
  EXPECT_EQ(modhost::counts().printf, 3u);
}

// A module that prints without end costs bounded memory: the first and last
// thousand lines are kept with a count of those between, a line its first
// 8 KiB with a count of the rest.
TEST_F(Services, ConsoleKeepsTheHeadAndTailOfALongPrint) {
  for (int i = 0; i < 2500; ++i) print_(("line " + std::to_string(i) + "\n").c_str());
  print_((std::string(8192 + 10, 'y') + "\n").c_str());
  const std::vector<std::string> lines = modhost::take_console();
  ASSERT_EQ(lines.size(), 2001u);
  EXPECT_EQ(lines[999], "line 999");
  EXPECT_EQ(lines[1000], "[console: 501 lines not kept]");
  EXPECT_EQ(lines[1001], "line 1501");
  EXPECT_EQ(lines[1999], "line 2499");
  EXPECT_EQ(lines[2000], std::string(8192, 'y') + " [10 more bytes not kept]");
}

TEST_F(Services, ConsoleFormatsConversionsModulesUse) {
  auto number = module_->get<void (*)(uint32_t)>("fixture_print_number");
  // 0x1234ABCD is 305441741 in decimal; the byte and half fields show just its low 8 and 16 bits,
  // CD and ABCD.
  number(0x1234ABCDu);
  number(0);
  std::string long_text(1000, 'x');  // longer than any fixed buffer
  print_((long_text + "\n").c_str());
  ASSERT_EQ(modhost::console_lines().size(), 3u);
  EXPECT_EQ(modhost::console_lines()[0], "n=305441741 byte=CD half=ABCD");
  EXPECT_EQ(modhost::console_lines()[1], "n=0 byte=00 half=0000");
  EXPECT_EQ(modhost::console_lines()[2], long_text);
}

TEST_F(Services, HeapCountsLiveBlocksAndReportsLeaksWithSizes) {
  void *a = alloc(16);
  void *b = alloc(100);
  // A request for zero bytes still yields a block of its own, which counts as live and has to be
  // freed.
  void *c = alloc(0);
  ASSERT_TRUE(a && b && c);
  free_(b);
  blocks_ = {a, c};
  const modhost::HeapStats s = modhost::heap_stats();
  EXPECT_EQ(s.allocations - baseline_.allocations, 3u);
  EXPECT_EQ(s.live_blocks - baseline_.live_blocks, 2u);
  // Of the 116 bytes requested, the 100 of b are gone and c adds nothing, which leaves 16.
  EXPECT_EQ(s.live_bytes - baseline_.live_bytes, 16u);
  const std::vector<uint32_t> sizes = modhost::live_block_sizes();
  ASSERT_GE(sizes.size(), 2u);
  // Blocks left by other tests come earlier in the list, so only the last two entries are
  // compared, in order of allocation.
  EXPECT_EQ(std::vector<uint32_t>(sizes.end() - 2, sizes.end()), (std::vector<uint32_t>{16, 0}));
  EXPECT_EQ(modhost::counts().kmalloc, 3u);
  EXPECT_EQ(modhost::counts().kfree, 1u);
}

TEST_F(Services, BlocksAreWritableForTheirWholeSize) {
  // 4099 bytes reach three bytes past a 4096-byte page, so the last byte lies beyond the first
  // page's worth.
  const uint32_t size = 4096 + 3;
  uint8_t *block = static_cast<uint8_t *>(alloc(size));
  ASSERT_NE(block, nullptr);
  blocks_ = {block};
  store_(block, 0);
  store_(block, size - 1);
  EXPECT_EQ(load_(block, size - 1), 0x5A);
}

// A new block holds the host's fill (0xA5, not zero) wherever the module
// reads it, from the heap and from guard pages alike, so a module that
// relies on zeroed memory from kmalloc shows it.
TEST_F(Services, ModuleReadsTheFillInEveryByteOfAFreshBlock) {
  constexpr uint8_t kFreshFill = 0xA5;
  for (const bool guard : {false, true}) {
    modhost::set_guard_pages(guard);
    for (const uint32_t size : {1u, 13u, 4096u + 3}) {
      const uint8_t *block = static_cast<const uint8_t *>(alloc(size));
      ASSERT_NE(block, nullptr) << size;
      blocks_.push_back(const_cast<uint8_t *>(block));
      uint32_t other = 0;
      for (uint32_t i = 0; i < size; ++i) other += load_(block, i) != kFreshFill;
      EXPECT_EQ(other, 0u) << "bytes of a " << size << "-byte block without the fill"
                           << (guard ? " (guard pages)" : "");
    }
  }
}

TEST_F(Services, DoubleAndForeignFreesAreReportedNotPassedOn) {
  void *a = alloc(8);
  ASSERT_NE(a, nullptr);
  free_(a);
  free_(a);
  int on_stack = 0;
  // A stack address was never handed out by the heap, so it needs a different message from the
  // repeated free above.
  free_(&on_stack);
  free_(nullptr);  // allowed, like the kernel's kfree
  const std::vector<std::string> errors = modhost::take_heap_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("double free"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("was not returned by kmalloc"), std::string::npos) << errors[1];
  EXPECT_EQ(modhost::heap_stats().bad_frees - baseline_.bad_frees, 2u);
  // The first free of a lowers the live count once; the rejected frees must not lower it again.
  EXPECT_EQ(modhost::heap_stats().live_blocks, baseline_.live_blocks);
}

TEST_F(Services, FailureInjectionHitsTheNthCallOnly) {
  // Counting starts here: the first call succeeds, the second returns null, and the third succeeds
  // because the injection is spent.
  modhost::fail_kmalloc_at(2);
  void *first = alloc(4);
  void *second = alloc(4);
  void *third = alloc(4);
  blocks_ = {first, third};
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(modhost::heap_stats().failed - baseline_.failed, 1u);

  // Host-side allocations do not count towards the injected call number.
  modhost::fail_kmalloc_at(1);
  // This runs between arming the failure and the module's next call, so the null below shows that
  // the host call did not use it up.
  void *host_block = modhost::host_kmalloc(4);
  EXPECT_NE(host_block, nullptr);
  modhost::host_kfree(host_block);
  EXPECT_EQ(alloc(4), nullptr);

  modhost::fail_all_kmalloc(true);
  // Two failures in a row show that this mode lasts until it is switched off, unlike the single
  // numbered failure.
  EXPECT_EQ(alloc(4), nullptr);
  EXPECT_EQ(alloc(4), nullptr);
  modhost::fail_all_kmalloc(false);
  void *again = alloc(4);
  EXPECT_NE(again, nullptr);
  blocks_.push_back(again);
}

TEST_F(Services, GuardPageCatchesTheFirstByteAfterTheBlock) {
  modhost::set_guard_pages(true);
  // The sizes cover less than a page, exactly one page and more than one, since the block's end
  // must touch the guard page in each case.
  for (uint32_t size : {1u, 10u, 4096u, 5000u}) {
    uint8_t *block = static_cast<uint8_t *>(alloc(size));
    ASSERT_NE(block, nullptr) << size;
    blocks_.push_back(block);
    store_(block, 0);
    store_(block, size - 1);
    // EXPECT_EXIT runs the access in a child process, so the fault ends the child and the loop can
    // go on with the same block.
    EXPECT_EXIT(store_(block, size), ::testing::KilledBySignal(SIGSEGV), "") << size;
    EXPECT_EXIT(load_(block, size), ::testing::KilledBySignal(SIGSEGV), "") << size;
  }
}

TEST_F(Services, GuardedBlockIsUnmappedWhenFreed) {
  modhost::set_guard_pages(true);
  uint8_t *block = static_cast<uint8_t *>(alloc(32));
  ASSERT_NE(block, nullptr);
  free_(block);
  // Offset 0 lies inside the former block, so a fault here means its own memory is gone, not just
  // the guard page after it.
  EXPECT_EXIT(load_(block, 0), ::testing::KilledBySignal(SIGSEGV), "");
}

// The benchmark's heap: a block freed and asked for again comes back with
// its pages mapped, so a timed conversion does not time the page faults of
// fresh memory. Run in a child, since the timing heap is for good.
TEST_F(Services, TimingHeapHandsFreedBlocksOutWarm) {
  EXPECT_EXIT(exit(timing_heap_faults() < 64 ? 0 : 1), ::testing::ExitedWithCode(0),
              "page faults in 8 rounds");
}

TEST_F(Services, HostFreeReleasesAModuleBlock) {
  void *block = alloc(64);
  ASSERT_NE(block, nullptr);
  modhost::host_kfree(block);
  EXPECT_EQ(modhost::heap_stats().live_blocks, baseline_.live_blocks);
  EXPECT_TRUE(modhost::take_heap_errors().empty());
}

TEST_F(Services, MemcmpAndMemsetAreCounted) {
  auto compare = module_->get<int (*)(const void *, const void *, uint32_t)>("fixture_compare");
  auto fill = module_->get<void (*)(void *, uint32_t)>("fixture_fill");
  // The strings differ only in their fourth byte, so a length of 3 must compare equal and 4 must
  // not.
  const char a[] = "abcd", b[] = "abce";
  EXPECT_EQ(compare(a, b, 3), 0);
  EXPECT_NE(compare(a, b, 4), 0);
  char buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Five bytes cover indexes 0 to 4, so index 5 is the first that must keep its 1.
  fill(buffer, 5);
  EXPECT_EQ(buffer[4], 0);
  EXPECT_EQ(buffer[5], 1);
  EXPECT_EQ(modhost::counts().memcmp, 2u);
  EXPECT_EQ(modhost::counts().memset, 1u);
}

// Quotients and remainders worked out by hand (q * b + r == a, r < b), not
// by the host's own division, which the service itself uses.
struct DivisionCase {
  const char *name;
  uint64_t a, b;
  uint64_t quotient, remainder;
};

TEST_F(Services, DivisionHelpersGiveTheirQuotientsAndAreCounted) {
  // The operands go beyond 32 bits on either side, and a set top bit would turn negative in a
  // signed division. For the wide divisor, 0x1234567 * 0x100000001 is 0x0123456701234567, which
  // leaves 0x88888888.
  const DivisionCase cases[] = {
      {"small", 10, 3, 3, 1},
      {"wide dividend", 0xFFFFFFFFFFFFFFFFull, 7, 0x2492492492492492ull, 1},
      {"wide divisor", 0x0123456789ABCDEFull, 0x100000001ull, 0x1234567ull, 0x88888888ull},
      {"top bit set", 0xFFFFFF172B5AF000ull, 7, 0x249249034F562249ull, 1},
  };
  auto udiv = module_->get<uint64_t (*)(uint64_t, uint64_t)>("fixture_udiv");
  auto umod = module_->get<uint64_t (*)(uint64_t, uint64_t)>("fixture_umod");
  for (const DivisionCase &c : cases) {
    EXPECT_EQ(udiv(c.a, c.b), c.quotient) << c.name;
    EXPECT_EQ(umod(c.a, c.b), c.remainder) << c.name;
  }
  const modhost::ServiceCounts n = modhost::counts();
  EXPECT_EQ(n.udivdi3, 4u);
  EXPECT_EQ(n.umoddi3, 4u);
  EXPECT_EQ(n.divisions(), 8u);
}

}  // namespace
