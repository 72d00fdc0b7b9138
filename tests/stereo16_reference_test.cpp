// tavrik_to_stereo16 against the plain reference loop over many seeded random
// records: every rate family (copy, doubling, quartering, spreading, stepping
// with its runs at 48000 Hz, and its one-output chunks for huge rates), every
// layout, trailing partial frames, and inputs long enough to cross the chunk
// boundaries; and each loop at the lengths that reach its ends, at every start
// alignment.
#include "stereo16_reference.h"

#include <stdint.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "guarded.h"
#include "stereo16_support.h"

namespace stereo16_test {
namespace {

const uint32_t kRates[] = {8000,   11025, 22050, 32000,   44100,       48000,      96000,
                           192000, 1,     3,     7919,    44099,       44101,      1000000,
                           16000,  88200, 65535, 2000000, 3000000000u, 4294967295u};
const uint16_t kChannels[] = {1, 2, 3, 6};
// Output frames a low-rate record may produce, to keep the run short.
constexpr uint64_t kMaxOutFrames = 1u << 21;

// Samples drawn either uniformly or from the extremes, where an interpolation
// that overflows or rounds the wrong way shows first.
std::vector<uint8_t> sample_bytes(std::mt19937 &rng, size_t count, uint16_t bits, bool extremes) {
  static const int16_t kExtremes16[] = {-32768, 32767, -1, 0, 1, -32767};
  static const uint8_t kExtremes8[] = {0, 255, 127, 128, 1};
  std::vector<uint8_t> bytes(count);
  if (!extremes) {
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
  }
  for (size_t i = 0; i < count; ++i) {
    if (bits == 8) {
      bytes[i] = kExtremes8[rng() % 5];
    } else if (i + 1 < count) {
      const auto s = static_cast<uint16_t>(kExtremes16[rng() % 6]);
      bytes[i] = static_cast<uint8_t>(s & 0xFF);
      bytes[++i] = static_cast<uint8_t>(s >> 8);
    }
  }
  return bytes;
}

std::string describe(const tavrik_info &info) {
  std::ostringstream os;
  os << info.channels << " ch, " << info.bits_per_sample << " bits, " << info.sample_rate << " Hz, "
     << info.data_size << " bytes";
  return os.str();
}

void expect_matches_reference(const tavrik_info &info, const Conversion &result) {
  std::vector<StereoFrame> expected;
  ASSERT_TRUE(reference_stereo16(info, &expected)) << describe(info);
  ASSERT_TRUE(result.ok) << describe(info);
  ASSERT_EQ(result.out_size, expected.size() * 4) << describe(info);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(result.frames[i], expected[i])
        << describe(info) << ": frame " << i << " of " << expected.size();
  }
}

// Output blocks end at an inaccessible page here, and the samples are a
// read-only copy ending at one, so a loop that writes one frame too many or
// reads past the last sample byte faults instead of passing unnoticed; the
// fault is caught and reported with the record.
class Stereo16ReferenceTest : public Stereo16Test {
 protected:
  void SetUp() override {
    Stereo16Test::SetUp();
    modhost::set_guard_pages(true);
  }
  void TearDown() override { modhost::set_guard_pages(false); }

  // Converts `bytes` as described by `shape` (whose data is replaced) from a
  // guarded copy.
  void check_guarded(const std::vector<uint8_t> &bytes, const tavrik_info &shape) {
    modhost::GuardedBuffer guarded(bytes);
    ASSERT_TRUE(guarded.ok());
    tavrik_info info = shape;
    info.data = guarded.data();
    int16_t *out = nullptr;
    uint32_t out_size = kUntouched;
    const modhost::Fault fault =
        modhost::run_catching_faults([&] { out = to_stereo16_(&info, &out_size); });
    ASSERT_FALSE(fault.faulted) << describe(info) << ": " << fault.describe();
    Conversion result;
    result.ok = out != nullptr;
    result.out_size = out_size;
    for (uint32_t i = 0; out != nullptr && i < out_size / 4; ++i) {
      result.frames.push_back({out[2 * i], out[2 * i + 1]});
    }
    modhost::host_kfree(out);
    expect_matches_reference(info, result);
  }

  // A random record of min_frames to max_frames frames, plus a trailing
  // partial frame now and then; low rates are kept short.
  void check_random(std::mt19937 &rng, uint32_t rate, uint32_t min_frames, uint32_t max_frames) {
    const uint16_t bits = rng() % 2 ? 16 : 8;
    const uint16_t channels = kChannels[rng() % 4];
    const uint32_t frame_bytes = channels * bits / 8u;
    uint64_t limit = max_frames;
    if (rate < 44100) limit = std::min<uint64_t>(limit, kMaxOutFrames * rate / 44100 + 1);
    const uint32_t floor = static_cast<uint32_t>(std::min<uint64_t>(min_frames, limit));
    const uint32_t frames = floor + static_cast<uint32_t>(rng() % (limit - floor + 1));
    const uint32_t partial = rng() % 3 == 0 ? rng() % frame_bytes : 0;
    const std::vector<uint8_t> bytes =
        sample_bytes(rng, size_t{frames} * frame_bytes + partial, bits, rng() % 4 == 0);
    check_guarded(bytes, record(bytes, channels, rate, bits));
  }
};

TEST_F(Stereo16ReferenceTest, ShortRandomRecordsMatchBitForBit) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 30; ++round) {
    for (uint32_t rate : kRates) {
      check_random(rng, rate, 1, 3000);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(modhost::heap_stats().live_blocks, 0u);
}

TEST_F(Stereo16ReferenceTest, LongRecordsAcrossChunkBoundariesMatchBitForBit) {
  // Past 65536 input frames the converter rebases its 32-bit position.
  std::mt19937 rng(7);
  for (uint32_t rate :
       {8000u, 22050u, 44100u, 44101u, 48000u, 96000u, 192000u, 7919u, 3000000000u}) {
    check_random(rng, rate, 140000, 300000);
    if (HasFatalFailure()) return;
  }
}

// Lengths that reach the ends of the loops, per record shape.
struct LoopLengths {
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  std::vector<uint32_t> frames;
};

std::vector<LoopLengths> loop_lengths() {
  // 8000 Hz walks the frames from the top down with a fixed count of writes a
  // frame: every short length (few or no frames for that loop), lengths around
  // its 743-frame period, and lengths whose output ends 0 to 5 outputs past
  // the last frame wholly inside it (from about 15000 frames on the output
  // ends before the last input frame) or holds the last frame for 0 to 3
  // outputs.
  LoopLengths at8000{
      8000, 1, 16, {1879, 5399, 8839, 12359, 15879, 17639, 21159, 24679, 28119, 31639}};
  for (uint32_t n = 1; n <= 48; ++n) at8000.frames.push_back(n);
  for (uint32_t period : {743u, 1486u, 7430u}) {
    for (uint32_t n = period - 3; n <= period + 3; ++n) at8000.frames.push_back(n);
  }
  // 48000 Hz goes in runs of 11 or 12 outputs: every length up to five runs
  // ends the output at each place of a run, in the runs or in the rest after
  // them; 1000 to 1003 frames end past many runs, and 140000 frames past two
  // chunks of 60210 outputs, the third starting inside a run.
  std::vector<uint32_t> runs;
  for (uint32_t n = 1; n <= 64; ++n) runs.push_back(n);
  for (uint32_t n = 1000; n <= 1003; ++n) runs.push_back(n);
  runs.push_back(140000);
  // The other loops take frames in turns of up to eight and finish frame by
  // frame: lengths around the turn.
  const std::vector<uint32_t> around_turns = {1, 2,  3,  4,    5,    6,    7,   8,
                                              9, 10, 13, 1000, 1001, 1002, 1003};
  return {at8000,
          {48000, 1, 16, runs},
          {48000, 2, 16, runs},
          {22050, 1, 16, around_turns},
          {22050, 2, 16, around_turns},
          {11025, 1, 8, around_turns},
          {11025, 3, 8, around_turns},
          {44100, 1, 16, around_turns},
          {44100, 2, 16, around_turns},
          {44100, 2, 8, around_turns},
          {32000, 2, 16, around_turns},
          {44101, 1, 16, around_turns},
          {44101, 2, 16, around_turns},
          {96000, 3, 16, around_turns}};
}

TEST_F(Stereo16ReferenceTest, EachLoopAtItsEndsAndEveryAlignmentMatchesBitForBit) {
  // Each length with and without a trailing partial frame, and with bytes
  // left after the record (outside it) to move its start through all four
  // alignments to 4 bytes.
  for (const LoopLengths &loop : loop_lengths()) {
    std::mt19937 rng(loop.rate + loop.channels);
    const uint32_t frame_bytes = loop.channels * loop.bits / 8u;
    for (uint32_t frames : loop.frames) {
      for (uint32_t partial = 0; partial < frame_bytes; partial += std::max(frame_bytes - 1, 1u)) {
        for (uint32_t slack : {0u, 1u, 2u, 3u}) {
          const uint32_t size = frames * frame_bytes + partial;
          std::vector<uint8_t> bytes = sample_bytes(rng, size + slack, loop.bits, rng() % 2 == 0);
          tavrik_info shape = record(bytes, loop.channels, loop.rate, loop.bits);
          shape.data_size = size;
          check_guarded(bytes, shape);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_F(Stereo16ReferenceTest, ReferenceAgreesWithTheWorkedExample) {
  // Guards the reference itself with one worked example.
  const std::vector<uint8_t> bytes = {0x00, 0xFF};
  std::vector<StereoFrame> frames;
  ASSERT_TRUE(reference_stereo16(record(bytes, 1, 8000, 8), &frames));
  EXPECT_EQ(frames, same_sides({-32768, -20927, -9085, 2756, 14598, 26439, 32512, 32512, 32512,
                                32512, 32512}));
}

}  // namespace
}  // namespace stereo16_test
