// tavrik_open: argument checks, the signature table in order, the
// "Detected"/"Unknown format" lines, and what happens to the record.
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

  EXPECT_TRUE(modhost::take_console().empty());
  EXPECT_EQ(modhost::counts().printf, 0u);
  EXPECT_EQ(modhost::counts().kmalloc, 0u);
}

TEST_F(TavrikTest, BuffersOfSevenBytesOrLessAreTooSmallAndLeaveTheRecord) {
  const Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (uint32_t size = 0; size <= 7; ++size) {
    tavrik_info info = testing_support::sentinel_record();
    const tavrik_info before = info;
    EXPECT_EQ(open_(riff.data(), size, &info), TAVRIK_ERR_TOO_SMALL) << size;
    EXPECT_TRUE(testing_support::same_bytes(info, before)) << size;
  }
  EXPECT_TRUE(modhost::take_console().empty());
  EXPECT_EQ(modhost::counts().printf, 0u);
}

struct SignatureCase {
  const char *name;
  Bytes bytes;
  int32_t code;
  std::string line;
};

TEST_F(TavrikTest, SignatureTableRowsAndUnknownBuffers) {
  const SignatureCase cases[] = {
      // Eight bytes are examined; the WAV reader then needs twelve.
      {"riff_in_eight_bytes",
       {'R', 'I', 'F', 'F', 0x24, 0, 0, 0},
       TAVRIK_ERR_TOO_SMALL,
       "[TAVRIK] Detected: WAV"},
      {"riff_without_wave",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'X'},
       TAVRIK_ERR_BAD_HEADER,
       "[TAVRIK] Detected: WAV"},
      {"ogg",
       {'O', 'g', 'g', 'S', 0, 2, 0, 0},
       TAVRIK_ERR_UNSUPPORTED_FORMAT,
       "[TAVRIK] Detected: OGG"},
      {"id3",
       {'I', 'D', '3', 4, 0, 0, 0, 0},
       TAVRIK_ERR_UNSUPPORTED_FORMAT,
       "[TAVRIK] Detected: MP3(ID3)"},
      {"mp3_sync_fffb",
       {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0},
       TAVRIK_ERR_UNSUPPORTED_FORMAT,
       "[TAVRIK] Detected: MP3(sync)"},
      {"mp3_sync_fffa",
       {0xFF, 0xFA, 0x90, 0x64, 0, 0, 0, 0},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: FF FA 90 64"},
      {"mp3_sync_fff3",
       {0xFF, 0xF3, 0x14, 0xC4, 0, 0, 0, 0},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: FF F3 14 C4"},
      {"flac",
       {'f', 'L', 'a', 'C', 0, 0, 0, 0x22},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: 66 4C 61 43"},
      {"riff_lower_case",
       {'r', 'i', 'f', 'f', 0, 0, 0, 0},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: 72 69 66 66"},
      {"rifx",
       {'R', 'I', 'F', 'X', 0, 0, 0, 0},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: 52 49 46 58"},
      {"id_two_bytes",
       {'I', 'D', '4', 0, 0, 0, 0, 0},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: 49 44 34 00"},
      {"zeros", Bytes(8, 0), TAVRIK_ERR_BAD_MAGIC, "[TAVRIK] Unknown format: 00 00 00 00"},
      {"high_bytes",
       {0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
       TAVRIK_ERR_BAD_MAGIC,
       "[TAVRIK] Unknown format: AB CD EF 01"},
  };
  for (const SignatureCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = c.bytes;
    tavrik_info info = testing_support::sentinel_record();
    std::vector<std::string> lines;
    EXPECT_EQ(open(input, &info, &lines), c.code);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    // Cleared before detection; neither a refusing reader nor a failed
    // detection writes to it.
    EXPECT_TRUE(testing_support::all_zero(info));
    EXPECT_EQ(input, c.bytes);
    EXPECT_EQ(modhost::counts().kmalloc, 0u);
  }
}

TEST_F(TavrikTest, OpenClearsAnOwningRecordWithoutReleasingIt) {
  const Bytes pcm8 = testing_support::WavBuilder().fmt(1, 1, 8000, 8).data({1, 2, 3}).bytes();
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  ASSERT_EQ(open(pcm8, &info, &lines), TAVRIK_OK);
  ASSERT_EQ(info.owns_data, 1);
  const uint8_t *owned = info.data;

  const Bytes ogg = {'O', 'g', 'g', 'S', 0, 0, 0, 0};
  EXPECT_EQ(open(ogg, &info, &lines), TAVRIK_ERR_UNSUPPORTED_FORMAT);
  EXPECT_TRUE(testing_support::all_zero(info));
  EXPECT_EQ(modhost::counts().kfree, 0u);
  EXPECT_EQ(blocks_left(), 1u);  // the caller should have closed it first

  modhost::host_kfree(const_cast<uint8_t *>(owned));
  EXPECT_EQ(blocks_left(), 0u);
}

}  // namespace
