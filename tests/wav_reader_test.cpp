// The WAV reader's float conversion, through tavrik_open, against the
// double-precision model over many bit patterns: every exponent with the edge
// mantissas, and a spread over (-2, 2) where every sample differs. The named
// files, shapes and samples of the reader are rows of the case table
// (tests/cases).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "modhost.h"
#include "sample_models.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"

namespace {

using testing_support::WavBuilder;
using Bytes = std::vector<uint8_t>;

using WavFloatSweep = testing_support::TavrikTest;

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

}  // namespace
