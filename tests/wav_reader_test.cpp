// The WAV reader's conversions through tavrik_open against their models: float
// over many bit patterns (every exponent with the edge mantissas, and a spread
// over (-2, 2) where every sample differs); 8-bit PCM with every byte value in
// every place of the converter's turn and every length a turn can leave over,
// the samples ending at a guard page. The named files, shapes and samples of
// the reader are rows of the case table (tests/cases).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "guarded.h"
#include "modhost.h"
#include "sample_models.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"

namespace {

using testing_support::WavBuilder;
using Bytes = std::vector<uint8_t>;

// The sweeps open each file in a guarded buffer, with faults caught.
class SweepTest : public testing_support::TavrikTest {
 protected:
  // Opens file, which must open without a fault; its samples land in *got,
  // and *info is left open. label starts each failure's message.
  void open_guarded(const modhost::GuardedBuffer &file, const std::string &label, tavrik_info *info,
                    std::vector<int16_t> *got) {
    ASSERT_TRUE(file.ok());
    int32_t code = -1;
    const modhost::Fault fault = modhost::run_catching_faults(
        [&] { code = open_(file.data(), static_cast<uint32_t>(file.size()), info); });
    modhost::take_console();
    ASSERT_FALSE(fault.faulted) << label << ": " << fault.describe();
    ASSERT_EQ(code, TAVRIK_OK) << label;
    *got = testing_support::samples_of(info->data, info->data_size);
  }
};

using WavFloatSweep = SweepTest;

TEST_F(WavFloatSweep, MatchesTheDoubleModelAcrossExponentsAndMantissas) {
  std::vector<uint32_t> patterns;
  // Every exponent with mantissas at the edges, the middle and a spread;
  // both signs.
  for (uint32_t exponent = 0; exponent <= 0xFF; ++exponent) {
    for (uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x555555u, 0x7FFFFEu, 0x7FFFFFu}) {
      for (uint32_t sign : {0u, 0x80000000u}) patterns.push_back(sign | exponent << 23 | mantissa);
    }
  }
  // A pseudo-random spread over (-2, 2), where every sample differs.
  uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    patterns.push_back((state & 0x807FFFFFu) | (0x70u + (state >> 23) % 16) << 23);
  }
  const Bytes file = WavBuilder().fmt(3, 1, 48000, 32).data_f32_bits(patterns).bytes();
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  ASSERT_EQ(open(file, &info, &lines), TAVRIK_OK);
  ASSERT_EQ(info.data_size, patterns.size() * 2);
  const std::vector<int16_t> got = testing_support::samples_of(info.data, info.data_size);
  int mismatches = 0;
  for (size_t i = 0; i < patterns.size() && mismatches < 10; ++i) {
    if (got[i] != models::float_sample(patterns[i])) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "bits 0x" << patterns[i] << ": got " << std::dec << got[i]
                    << ", want " << models::float_sample(patterns[i]);
    }
  }
  close_(&info);
  EXPECT_EQ(modhost::counts().kmalloc, 1u);
}

// Every length from 1 to 12 floats (the loop writes from the top down in
// turns of four, the rest one by one, the first by itself), each with an
// infinity or NaN in every place in turn, or none; the file ends at a guard
// page and so do heap blocks.
TEST_F(WavFloatSweep, EveryLengthAndPlaceOfAnInfinityOrNanMatchesTheModel) {
  modhost::set_guard_pages(true);
  const uint32_t kSpecials[] = {0x7FC00001u, 0xFF800000u, 0x7F800000u};
  for (uint32_t length = 1; length <= 12; ++length) {
    for (uint32_t special = 0; special <= length; ++special) {
      std::vector<uint32_t> patterns;
      for (uint32_t i = 0; i < length; ++i) {
        // Neighbours differ in sign and size, so a sample in the wrong place shows.
        patterns.push_back((i % 2) << 31 | (0x3E000000u + i * 0x00912345u));
      }
      if (special < length) patterns[special] = kSpecials[special % 3];
      const modhost::GuardedBuffer file(
          WavBuilder().fmt(3, 1, 48000, 32).data_f32_bits(patterns).bytes());
      tavrik_info info = testing_support::sentinel_record();
      std::vector<int16_t> got;
      ASSERT_NO_FATAL_FAILURE(open_guarded(file, std::to_string(length) + " floats", &info, &got));
      ASSERT_EQ(got.size(), patterns.size());
      for (size_t i = 0; i < patterns.size(); ++i) {
        ASSERT_EQ(got[i], models::float_sample(patterns[i]))
            << length << " floats, special at " << special << ": sample " << i;
      }
      close_(&info);
    }
  }
}

using WavPcm8Sweep = SweepTest;

// Every byte value in each of the 16 places of the converter's turn
// (b = 1233 v + 77 p mod 256 for sample 16 v + p; neighbours differ, so two
// samples swapped in a word show), then every length from 0 to 2 turns and a
// half, so each count of pairs and the odd sample after the turns are met.
// The file ends at a guard page and so do heap blocks: a read past the samples
// or a write past the output faults.
TEST_F(WavPcm8Sweep, MatchesTheModelInEveryPlaceOfATurnAndAfterIt) {
  modhost::set_guard_pages(true);
  std::vector<Bytes> inputs;
  Bytes all_places(16 * 256 + 7);
  for (size_t i = 0; i < all_places.size(); ++i) {
    all_places[i] = static_cast<uint8_t>(i / 16 * 1233 + i % 16 * 77);
  }
  inputs.push_back(all_places);
  for (size_t size = 1; size <= 40; ++size) {
    inputs.emplace_back(all_places.begin() + 3, all_places.begin() + 3 + size);
  }
  for (const Bytes &samples : inputs) {
    const modhost::GuardedBuffer file(WavBuilder().fmt(1, 2, 44100, 8).data(samples).bytes());
    tavrik_info info = testing_support::sentinel_record();
    std::vector<int16_t> got;
    ASSERT_NO_FATAL_FAILURE(
        open_guarded(file, std::to_string(samples.size()) + " samples", &info, &got));
    const std::vector<int16_t> want = models::pcm8_samples(samples);
    ASSERT_EQ(got.size(), want.size()) << samples.size() << " samples";
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << samples.size() << " samples: sample " << i << " of byte "
                                 << static_cast<int>(samples[i]);
    }
    close_(&info);
  }
}

}  // namespace
