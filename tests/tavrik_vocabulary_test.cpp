// The module's lifecycle lines and tavrik_close on owned, borrowed and odd
// records. The code and format-name lookups are the case table's `lookups`.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "modhost.h"
#include "module_test.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"

namespace {

using testing_support::TavrikTest;
using testing_support::WavBuilder;

// Checks the lines printed on load and unload, then what the close function does to records that
// own a block, borrow their bytes or have a null data pointer. The lifecycle test does without the
// fixture, whose SetUp drains the load line before a test body starts. The close tests watch the
// record, the kfree count and the number of live blocks together, so both a missed and a repeated
// release show up.
TEST(TavrikLifecycle, LoadAndUnloadPrintOneLineEachAndAllocateNothing) {
  const uint32_t live_before = modhost::heap_stats().live_blocks;
  auto module = testing_support::load_module("tavrik.o");
  ASSERT_TRUE(module);
  EXPECT_EQ(modhost::take_console(),
            std::vector<std::string>{"[TAVRIK] Audio parser loaded (WAV PCM 8/16-bit + float32)"});
  // Destroying the module object unloads it. The load line was drained above, so the unload line
  // must now stand alone.
  module.reset();
  EXPECT_EQ(modhost::take_console(), std::vector<std::string>{"[TAVRIK] Audio parser unloaded"});
  EXPECT_EQ(modhost::take_console_partial(), "");
  EXPECT_EQ(modhost::counts().kmalloc, 0u);
  EXPECT_EQ(modhost::counts().kfree, 0u);
  EXPECT_EQ(modhost::heap_stats().live_blocks, live_before);
}

// What tavrik_close leaves after releasing an owned block: one kfree, the
// block gone, the data fields cleared.
void expect_block_released(const tavrik_info &info, uint32_t blocks_left) {
  EXPECT_EQ(modhost::counts().kfree, 1u);
  // The count comes in as an argument because blocks_left() is a protected member of the fixture,
  // out of reach of a free function.
  EXPECT_EQ(blocks_left, 0u);
  EXPECT_EQ(info.data, nullptr);
  EXPECT_EQ(info.data_size, 0u);
  EXPECT_EQ(info.owns_data, 0);
}

// An 8-bit file: tavrik_open gives a record that owns a converted block.
std::vector<uint8_t> pcm8_file() {
  // Two stereo frames of unsigned samples, covering the lowest value, the midpoint 0x80 and the
  // highest.
  return WavBuilder().fmt(1, 2, 11025, 8).data({0x00, 0x80, 0xFF, 0x10}).bytes();
}

TEST_F(TavrikTest, CloseReleasesAnOwnedBlockOnceAndKeepsTheDescription) {
  const std::vector<uint8_t> file = pcm8_file();
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  ASSERT_EQ(open(file, &info, &lines), TAVRIK_OK);
  ASSERT_EQ(info.owns_data, 1);
  ASSERT_EQ(blocks_left(), 1u);

  close_(&info);
  expect_block_released(info, blocks_left());
  EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sample_rate, 11025u);
  // The record describes the converted samples, not the 8-bit source, and close leaves that
  // description in place.
  EXPECT_EQ(info.bits_per_sample, 16);

  const tavrik_info closed = info;
  close_(&info);  // owns_data is 0 now: nothing more to release
  EXPECT_EQ(modhost::counts().kfree, 1u);
  EXPECT_TRUE(testing_support::same_bytes(info, closed));
  EXPECT_TRUE(modhost::take_heap_errors().empty());
  EXPECT_TRUE(modhost::take_console().empty());
}

TEST_F(TavrikTest, CloseTakesAnyNonZeroOwnershipFlagAsOwning) {
  tavrik_info info = testing_support::sentinel_record();
  // The block comes from the host's heap after SetUp took its starting count, so blocks_left() is
  // 1 until close releases it.
  info.data = static_cast<const uint8_t *>(modhost::host_kmalloc(6));
  info.data_size = 6;
  // A close that compared the flag with 1 would leave this block live and fail the checks below.
  info.owns_data = 2;
  close_(&info);
  expect_block_released(info, blocks_left());
}

TEST_F(TavrikTest, CloseLeavesBorrowedAndDatalessRecordsAsTheyAre) {
  std::vector<uint8_t> input = WavBuilder().fmt(1, 1, 8000, 16).data_s16({1, -1}).bytes();
  const std::vector<uint8_t> input_before = input;

  tavrik_info borrowed = testing_support::sentinel_record();
  // Sample data starts at 44: 12 bytes of RIFF header, 8 of chunk header, 16 of format fields and
  // 8 of data chunk header. This address lies inside a vector, so it must not reach kfree.
  borrowed.data = input.data() + 44;
  borrowed.data_size = 4;
  borrowed.owns_data = 0;

  tavrik_info dataless = testing_support::sentinel_record();
  dataless.data = nullptr;
  dataless.data_size = 12;
  // The flag claims ownership but there is no block. The nonzero size and flag would reveal a
  // close that cleared the fields anyway.
  dataless.owns_data = 1;

  for (tavrik_info *info : {&borrowed, &dataless}) {
    const tavrik_info before = *info;
    close_(info);
    EXPECT_TRUE(testing_support::same_bytes(*info, before));
  }
  close_(nullptr);
  EXPECT_EQ(modhost::counts().kfree, 0u);
  EXPECT_EQ(input, input_before);
  EXPECT_TRUE(modhost::take_console().empty());
}

}  // namespace
