// tavrik_to_stereo16 refusals: null back, out_size unwritten, and nothing
// allocated (the size limit is checked before kmalloc is asked).
#include <stdint.h>

#include <string>
#include <vector>

#include "stereo16_support.h"

namespace stereo16_test {
namespace {

// One record the conversion must refuse. record() takes both the pointer and data_size from bytes,
// so null_data clears the pointer afterwards and leaves the size nonzero, which makes the null
// pointer the only ground for refusal.
struct RefusalCase {
  std::string name;
  std::vector<uint8_t> bytes;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  bool null_data = false;
};

// Two whole frames of mono 16-bit, so the cases that use it are not refused for their length.
const std::vector<uint8_t> kFourBytes = {1, 2, 3, 4};

// The length cases hold one byte less than a frame: six channels of 16 bits need 12 bytes, and the
// case gives eleven.
std::vector<RefusalCase> refusal_cases() {
  return {
      {"null data", kFourBytes, 1, 44100, 16, true},
      {"zero data size", {}, 1, 44100, 16},
      {"zero channels", kFourBytes, 0, 44100, 16},
      {"zero rate", kFourBytes, 1, 0, 16},
      {"zero bits", kFourBytes, 1, 44100, 0},
      {"24 bits", std::vector<uint8_t>(6, 0), 1, 44100, 24},
      {"32 bits (float left in place)", std::vector<uint8_t>(8, 0), 1, 48000, 32},
      {"64 bits", std::vector<uint8_t>(16, 0), 2, 44100, 64},
      {"mono 16-bit, one byte", {7}, 1, 44100, 16},
      {"stereo 16-bit, three bytes", {1, 2, 3}, 2, 22050, 16},
      {"six channels 8-bit, five bytes", std::vector<uint8_t>(5, 128), 6, 8000, 8},
      {"six channels 16-bit, eleven bytes", std::vector<uint8_t>(11, 0), 6, 48000, 16},
      // 24348 * 44100 = 1073746800 frames, just above 0x3FFFFFFF.
      {"mono 8-bit 1 Hz, 24348 bytes", std::vector<uint8_t>(24348, 128), 1, 1, 8},
      // 4410000000 frames: above the limit and above 32 bits.
      {"mono 8-bit 3 Hz, 300000 bytes", std::vector<uint8_t>(300000, 128), 1, 3, 8},
  };
}

TEST_F(Stereo16Test, RefusedRecordsAllocateNothingAndLeaveOutSize) {
  for (const RefusalCase &c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    tavrik_info info = record(c.bytes, c.channels, c.rate, c.bits);
    if (c.null_data) info.data = nullptr;
    // Reset for each case, so that the zero counts below speak for this case alone.
    modhost::reset_services();
    const Conversion result = convert(info);
    EXPECT_FALSE(result.ok);
    // convert() puts kUntouched in out_size before the call, so any other value here means that
    // the refusal wrote to it.
    EXPECT_EQ(result.out_size, kUntouched);
    EXPECT_EQ(modhost::counts().kmalloc, 0u);
    EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
    EXPECT_TRUE(modhost::console_lines().empty());
  }
}

TEST_F(Stereo16Test, NullArgumentsAreRefused) {
  const std::vector<uint8_t> bytes = kFourBytes;
  // Exactly one stereo 16-bit frame, a valid record, so each call below has just its null argument
  // to be refused for.
  const tavrik_info info = record(bytes, 2, 44100, 16);
  uint32_t out_size = kUntouched;
  EXPECT_EQ(to_stereo16_(nullptr, &out_size), nullptr);
  EXPECT_EQ(out_size, kUntouched);
  EXPECT_EQ(to_stereo16_(&info, nullptr), nullptr);
  EXPECT_EQ(modhost::counts().kmalloc, 0u);
  EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
}

TEST_F(Stereo16Test, LargestCountBelowTheLimitIsAskedOfTheHeap) {
  // 24347 * 44100 = 1073702700 frames is within the limit, so the call gets
  // as far as kmalloc; the injected failure then refuses it.
  const std::vector<uint8_t> bytes(24347, 128);
  // Must be armed before the call. The 0x3FFFFFFF frame limit times 4 bytes is 4294967292, which
  // still fits the 32-bit out_size.
  modhost::fail_kmalloc_at(1);
  const Conversion result = convert(record(bytes, 1, 1, 8));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.out_size, kUntouched);
  // One request shows that the size check let the record through; the failed count shows that the
  // heap then turned it down.
  EXPECT_EQ(modhost::counts().kmalloc, 1u);
  EXPECT_EQ(modhost::heap_stats().failed, 1u);
}

TEST_F(Stereo16Test, HeapFailureGivesNullAndLeavesOutSize) {
  const std::vector<uint8_t> bytes = bytes_of_s16({0, 1000, -1000, 32767});
  for (uint32_t rate : {44100u, 22050u, 48000u}) {
    SCOPED_TRACE(rate);
    // The reset comes before the injection is armed, and both are repeated so that each rate meets
    // a first kmalloc that fails.
    modhost::reset_services();
    modhost::fail_kmalloc_at(1);
    const Conversion result = convert(record(bytes, 1, rate, 16));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.out_size, kUntouched);
    EXPECT_EQ(modhost::counts().kmalloc, 1u);
    EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
  }
}

}  // namespace
}  // namespace stereo16_test
