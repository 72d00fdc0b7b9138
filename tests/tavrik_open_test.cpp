// tavrik_open: argument checks and what happens to the record. The signature
// table's rows and their "Detected"/"Unknown format" lines are rows of the
// case table (tests/cases/case_table.cpp, add_signatures).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "guarded.h"
#include "modhost.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"

namespace {

using testing_support::TavrikTest;
using Bytes = std::vector<uint8_t>;

// Calls the module's open function with null arguments, with buffers too short to identify, and
// with a record that already owns a block. Each record starts out filled with the sentinel
// pattern, so an early refusal shows as unchanged bytes and a later one as zeros. The fixture's
// SetUp drains the console and resets the counts, so the figures checked here come from the test's
// own calls.
TEST_F(TavrikTest, NullArgumentsGiveOneAndTouchNothing) {
  const Bytes file = testing_support::WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).bytes();
  tavrik_info info = testing_support::sentinel_record();
  const tavrik_info before = info;
  EXPECT_EQ(open_(nullptr, static_cast<uint32_t>(file.size()), &info), TAVRIK_ERR_NULL);
  EXPECT_EQ(open_(nullptr, 0, &info), TAVRIK_ERR_NULL);
  EXPECT_TRUE(testing_support::same_bytes(info, before));
  EXPECT_EQ(open_(file.data(), static_cast<uint32_t>(file.size()), nullptr), TAVRIK_ERR_NULL);
  EXPECT_EQ(open_(nullptr, 0, nullptr), TAVRIK_ERR_NULL);

  // A null record is refused before the buffer is looked at.
  const modhost::GuardedBuffer nothing_readable(nullptr, 0);
  ASSERT_TRUE(nothing_readable.ok());
  EXPECT_EQ(open_(nothing_readable.data(), 64, nullptr), TAVRIK_ERR_NULL);

  // Unlike the fixture's open(), the raw open_ pointer does not drain the console, so a line
  // printed by one of the five calls above would still be here.
  EXPECT_TRUE(modhost::take_console().empty());
  EXPECT_EQ(modhost::counts().printf, 0u);
  EXPECT_EQ(modhost::counts().kmalloc, 0u);
}

TEST_F(TavrikTest, BuffersOfSevenBytesOrLessAreTooSmallAndLeaveTheRecord) {
  const Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // The bytes start with a valid RIFF id, so the size alone decides the result. Size 0 with a real
  // pointer is too small, while size 0 with a null pointer gave the null code above.
  for (uint32_t size = 0; size <= 7; ++size) {
    tavrik_info info = testing_support::sentinel_record();
    const tavrik_info before = info;
    EXPECT_EQ(open_(riff.data(), size, &info), TAVRIK_ERR_TOO_SMALL) << size;
    EXPECT_TRUE(testing_support::same_bytes(info, before)) << size;
  }
  EXPECT_TRUE(modhost::take_console().empty());
  EXPECT_EQ(modhost::counts().printf, 0u);
}

TEST_F(TavrikTest, OpenClearsAnOwningRecordWithoutReleasingIt) {
  // 8-bit samples have to be converted to 16-bit, which puts them in an allocated block that the
  // record owns.
  const Bytes pcm8 = testing_support::WavBuilder().fmt(1, 1, 8000, 8).data({1, 2, 3}).bytes();
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  ASSERT_EQ(open(pcm8, &info, &lines), TAVRIK_OK);
  ASSERT_EQ(info.owns_data, 1);
  const uint8_t *owned = info.data;

  // Eight bytes is the shortest length past the size check, so this call gets as far as clearing
  // the record before it fails.
  const Bytes ogg = {'O', 'g', 'g', 'S', 0, 0, 0, 0};
  EXPECT_EQ(open(ogg, &info, &lines), TAVRIK_ERR_UNSUPPORTED_FORMAT);
  EXPECT_TRUE(testing_support::all_zero(info));
  EXPECT_EQ(modhost::counts().kfree, 0u);
  EXPECT_EQ(blocks_left(), 1u);  // the caller should have closed it first

  // The cleared record has lost the block's address, so close_ could not release it; the pointer
  // saved before the second open can.
  modhost::host_kfree(const_cast<uint8_t *>(owned));
  EXPECT_EQ(blocks_left(), 0u);
}

}  // namespace
