// Files written by SoX and Python's wave module (tests/data/make-fixtures):
// the record must agree with what soxi reports, and the samples with SoX's
// own 16-bit (or 24-bit) reading of the same file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli_run.h"
#include "modhost.h"
#include "module_test.h"
#include "tavrik_fixture.h"

namespace {

using testing_support::TavrikTest;

using testing_support::quoted;
using testing_support::run_capture;
using testing_support::soxi;

// SoX's reading of the file as raw little-endian signed integers, undithered.
std::vector<uint8_t> sox_raw(const std::string &path, int bits) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(run_capture("sox -D " + quoted(path) + " -t raw -e signed-integer -L -b " +
                              std::to_string(bits) + " - 2>/dev/null",
                          &out))
      << "sox " << path;
  return out;
}

struct FixtureCase {
  const char *file;
  bool converted;  // the module converts it (8-bit PCM, 32-bit float)
  int tolerance;   // steps between the module's and SoX's 16-bit samples
};

// SoX reads float as round(x * 32768), the module truncates x * 32767; for
// |x| <= 0.45 the two differ by x + (at most one rounding step), so by 1 at
// most. Integer sources convert exactly.
const FixtureCase kFixtures[] = {
    {"sox_u8_mono_8000.wav", true, 0},         {"sox_u8_stereo_11025.wav", true, 0},
    {"sox_s16_stereo_22050.wav", false, 0},    {"sox_s16_6ch_48000.wav", false, 0},
    {"sox_s24_mono_16000.wav", false, 0},      {"sox_f32_stereo_44100.wav", true, 1},
    {"sox_f32_mono_11025.wav", true, 1},       {"python_u8_mono_11025.wav", true, 0},
    {"python_s16_stereo_16000.wav", false, 0},
};

TEST_F(TavrikTest, FilesFromOtherToolsMatchSoxi) {
  for (const FixtureCase &f : kFixtures) {
    SCOPED_TRACE(f.file);
    const std::string path = testing_support::data_path(f.file);
    std::vector<uint8_t> input;
    std::string error;
    ASSERT_TRUE(modhost::read_file(path, &input, &error)) << error;

    tavrik_info info = testing_support::sentinel_record();
    std::vector<std::string> lines;
    ASSERT_EQ(open(input, &info, &lines), TAVRIK_OK);
    ASSERT_EQ(lines.size(), 2u);

    const uint64_t file_bits = soxi("-b", path);
    EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
    EXPECT_EQ(info.channels, soxi("-c", path));
    EXPECT_EQ(info.sample_rate, soxi("-r", path));
    EXPECT_EQ(info.bits_per_sample, f.converted ? 16u : file_bits);
    EXPECT_EQ(info.owns_data, f.converted ? 1 : 0);
    ASSERT_NE(info.channels, 0);
    const uint32_t frame_bytes = info.channels * (info.bits_per_sample / 8u);
    EXPECT_EQ(info.data_size % frame_bytes, 0u);
    EXPECT_EQ(info.data_size / frame_bytes, soxi("-s", path));
    EXPECT_EQ(modhost::counts().kmalloc, f.converted ? 1u : 0u);

    if (info.bits_per_sample == 16) {
      const std::vector<uint8_t> raw = sox_raw(path, 16);
      const std::vector<int16_t> want =
          testing_support::samples_of(raw.data(), static_cast<uint32_t>(raw.size()));
      const std::vector<int16_t> got = testing_support::samples_of(info.data, info.data_size);
      ASSERT_EQ(got.size(), want.size());
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, abs(got[i] - want[i]));
      EXPECT_LE(worst, f.tolerance);
    } else {
      const std::vector<uint8_t> raw = sox_raw(path, info.bits_per_sample);
      EXPECT_EQ(std::vector<uint8_t>(info.data, info.data + info.data_size), raw);
    }
    close_(&info);
    EXPECT_EQ(blocks_left(), 0u);
    modhost::reset_counts();
  }
}

}  // namespace
