// tavrik_to_stereo16 on hand-made records: the channel rules, the 44100 Hz
// reformatting, and what one call costs in host services. The worked
// examples are rows of the case table (tests/cases/case_table.cpp).
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "stereo16_support.h"

namespace stereo16_test {
namespace {

// Checks the converter by comparing its results with each other or with samples computed from the
// input bytes, so no stored output is needed. The helpers make repeatable pseudo-random audio, cut
// one channel out of interleaved frames, and pick one side of a result. Each test wraps such bytes
// in a record with a channel count, rate and sample width, and passes it to convert. The last test
// looks at the service counters instead, so it resets them before each conversion.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// Channel c of every frame, as a record of its own.
std::vector<uint8_t> one_channel(const std::vector<uint8_t> &bytes, uint32_t channels,
                                 uint32_t sample_bytes, uint32_t c) {
  std::vector<uint8_t> out;
  const uint32_t frame_bytes = channels * sample_bytes;
  // Stops at the last whole frame, so trailing bytes are dropped. With two 16-bit channels and c =
  // 1 it takes bytes 2, 3, 6, 7 and so on.
  for (size_t f = 0; f + frame_bytes <= bytes.size(); f += frame_bytes)
    for (uint32_t b = 0; b < sample_bytes; ++b) out.push_back(bytes[f + c * sample_bytes + b]);
  return out;
}

// Makes a plain sample list, so that one side of a stereo result can be compared with a mono
// result.
std::vector<int16_t> side(const std::vector<StereoFrame> &frames, bool right) {
  std::vector<int16_t> out;
  for (const StereoFrame &f : frames) out.push_back(right ? f.right : f.left);
  return out;
}

TEST_F(Stereo16Test, StereoSidesConvertIndependentlyAndExtraChannelsAreIgnored) {
  // Each side of a stereo result is the mono conversion of that channel; a
  // record of three or more channels converts like its first channel alone.
  for (uint16_t bits : {8, 16}) {
    for (uint32_t rate : {44100u, 22050u, 48000u, 8000u, 96000u}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + ", rate " + std::to_string(rate));
      const uint32_t sample_bytes = bits / 8;
      // The seed changes with rate and width, yet each run repeats the same 501 frames, so a
      // failure can be reproduced.
      const std::vector<uint8_t> stereo = random_bytes(2 * sample_bytes * 501, rate + bits);
      const Conversion both = convert(record(stereo, 2, rate, bits));
      ASSERT_TRUE(both.ok);
      const std::vector<uint8_t> left_bytes = one_channel(stereo, 2, sample_bytes, 0);
      const std::vector<uint8_t> right_bytes = one_channel(stereo, 2, sample_bytes, 1);
      const Conversion left = convert(record(left_bytes, 1, rate, bits));
      const Conversion right = convert(record(right_bytes, 1, rate, bits));
      EXPECT_EQ(side(both.frames, false), side(left.frames, false));
      // The mono result is read from its left side in both comparisons; the check below, that a
      // mono result has equal sides, makes that enough.
      EXPECT_EQ(side(both.frames, true), side(right.frames, false));
      EXPECT_EQ(side(left.frames, false), side(left.frames, true));

      for (uint16_t channels : {3, 6}) {
        const std::vector<uint8_t> many = random_bytes(channels * sample_bytes * 333, channels);
        const std::vector<uint8_t> first_bytes = one_channel(many, channels, sample_bytes, 0);
        const Conversion all = convert(record(many, channels, rate, bits));
        const Conversion first = convert(record(first_bytes, 1, rate, bits));
        ASSERT_TRUE(all.ok);
        // Whole frames are compared, so the right side must also come from channel 0: with three
        // or more channels, channel 1 is not taken as the right.
        EXPECT_EQ(all.frames, first.frames) << channels << " channels";
      }
    }
  }
}

TEST_F(Stereo16Test, At44100HzStereo16IsACopyAndMonoIsDuplicated) {
  // Odd counts and a trailing partial frame reach the ends of the unrolled
  // copies.
  for (uint32_t frames : {1u, 2u, 7u, 8u, 9u, 4099u}) {
    SCOPED_TRACE(frames);
    // Three extra bytes are one short of a 4-byte frame, so the output must still be exactly
    // frames * 4 bytes.
    std::vector<uint8_t> stereo = random_bytes(frames * 4 + 3, frames);
    const Conversion copied = convert(record(stereo, 2, 44100, 16));
    ASSERT_TRUE(copied.ok);
    ASSERT_EQ(copied.out_size, frames * 4);
    EXPECT_EQ(0, memcmp(copied.frames.data(), stereo.data(), frames * 4));

    // The extra byte is half a 16-bit sample and must not produce a frame.
    const std::vector<uint8_t> mono = random_bytes(frames * 2 + 1, frames + 1);
    const Conversion duplicated = convert(record(mono, 1, 44100, 16));
    ASSERT_TRUE(duplicated.ok);
    ASSERT_EQ(duplicated.frames.size(), frames);
    for (uint32_t i = 0; i < frames; ++i) {
      // Joins the low byte first, then the cast restores the sign: 0x34, 0x12 gives 0x1234, and
      // 0xFF, 0xFF gives -1.
      const auto s = static_cast<int16_t>(mono[2 * i] | (mono[2 * i + 1] << 8));
      ASSERT_EQ(duplicated.frames[i], (StereoFrame{s, s})) << "frame " << i;
    }

    const std::vector<uint8_t> bytes8 = random_bytes(frames, frames + 2);
    const Conversion widened = convert(record(bytes8, 1, 44100, 8));
    ASSERT_EQ(widened.frames.size(), frames);
    for (uint32_t i = 0; i < frames; ++i) {
      // Unsigned 8-bit audio is centred on 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes
      // 32512.
      const auto s = static_cast<int16_t>((bytes8[i] - 128) * 256);
      ASSERT_EQ(widened.frames[i], (StereoFrame{s, s})) << "frame " << i;
    }
  }
}

TEST_F(Stereo16Test, OneAllocationAndAtMostTwoDivisionsPerCall) {
  // The 3600 bytes divide evenly for each channel count used: 1800 mono frames, 900 stereo frames
  // or 300 frames of six channels.
  const std::vector<uint8_t> bytes = random_bytes(6 * 2 * 300, 7);
  // The rates run from 7 Hz, where one input frame spans 6300 output frames, past 44101, just off
  // the output rate, to a value above the signed 32-bit range.
  for (uint32_t rate : {44100u, 22050u, 8000u, 11025u, 48000u, 96000u, 7u, 44101u, 4000000000u}) {
    for (uint16_t channels : {1, 2, 6}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + ", channels " + std::to_string(channels));
      modhost::reset_services();
      const Conversion result = convert(record(bytes, channels, rate, 16));
      ASSERT_TRUE(result.ok);
      EXPECT_EQ(modhost::counts().kmalloc, 1u);
      if (rate == TAVRIK_OUTPUT_RATE) {
        EXPECT_EQ(modhost::counts().divisions(), 0u);
      } else {
        // The limit is the same at each rate, so a division for each output frame would break it
        // at once.
        EXPECT_LE(modhost::counts().divisions(), 2u);
      }
      EXPECT_EQ(modhost::counts().printf, 0u);
      // By the time convert returns, the one block allocated for the output must have been freed
      // again.
      EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
    }
  }
}

}  // namespace
}  // namespace stereo16_test
