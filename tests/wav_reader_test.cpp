// The WAV reader, through tavrik_open, over a table of files built chunk by
// chunk: for each the result code, the record afterwards, the console lines
// and the heap traffic. Conversions are checked sample by sample, the float
// one also against a double-precision model over many bit patterns.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "guarded.h"
#include "modhost.h"
#include "tavrik_fixture.h"
#include "wav_builder.h"

namespace {

using testing_support::WavBuilder;
using Bytes = std::vector<uint8_t>;

enum class Record {
  kCleared,   // all zero, as tavrik_open left it
  kBorrowed,  // filled, data inside the input
  kOwned,     // filled, data a converted block of the module's
};

struct WavCase {
  std::string name;
  Bytes bytes;
  int32_t code = TAVRIK_OK;
  Record record = Record::kCleared;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  size_t data_offset = 0;        // kBorrowed: offset of data in the input
  uint32_t data_size = 0;        // kBorrowed
  std::vector<int16_t> samples;  // kOwned: the block's contents
  std::string line;              // printed after "Detected: WAV" on refusal
  uint32_t fail_kmalloc_at = 0;  // heap refuses this allocation
  uint32_t kmallocs = 0;         // kmalloc calls expected
};

// A borrowed record; data_size defaults to the last chunk's body.
WavCase borrowed(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
                 uint16_t bits, size_t data_offset, uint32_t data_size) {
  WavCase c;
  c.name = name;
  c.bytes = w.bytes();
  c.record = Record::kBorrowed;
  c.channels = channels;
  c.rate = rate;
  c.bits = bits;
  c.data_offset = data_offset;
  c.data_size = data_size;
  return c;
}

WavCase owned(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
              const std::vector<int16_t> &samples) {
  WavCase c;
  c.name = name;
  c.bytes = w.bytes();
  c.record = Record::kOwned;
  c.channels = channels;
  c.rate = rate;
  c.bits = 16;
  c.samples = samples;
  c.kmallocs = 1;
  return c;
}

WavCase refused(const std::string &name, const Bytes &bytes, int32_t code,
                const std::string &line = "") {
  WavCase c;
  c.name = name;
  c.bytes = bytes;
  c.code = code;
  c.line = line;
  return c;
}

// The heap refuses the conversion buffer: 9, with the record as the fmt and
// data chunks describe it, borrowing.
WavCase heap_refuses(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
                     uint16_t bits, uint32_t data_size) {
  WavCase c = borrowed(name, w, channels, rate, bits, w.last_body(), data_size);
  c.code = TAVRIK_ERR_NO_MEMORY;
  c.fail_kmalloc_at = 1;
  c.kmallocs = 1;
  return c;
}

std::string unsupported(const char *hex) {
  return std::string("[TAVRIK] WAV: unsupported AudioFormat 0x") + hex;
}

// Every chunk of the canonical PCM file, for offsets.
WavBuilder canonical() { return WavBuilder().fmt(1, 1, 22050, 16).data({1, 2, 3, 4}); }

// A canonical "fmt " body cut or zero-padded to `size` bytes.
Bytes fmt_body(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t size) {
  Bytes body = WavBuilder::fmt_bytes({format, channels, rate, bits});
  body.resize(size);
  return body;
}

std::vector<WavCase> layout_cases() {
  std::vector<WavCase> cases;
  cases.push_back(borrowed("canonical_header", canonical(), 1, 22050, 16, 44, 4));
  for (uint32_t declared : {100u, 0x7FFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    char name[48];
    snprintf(name, sizeof name, "data_size_%08X_shortened", declared);
    cases.push_back(borrowed(name, canonical().size_field(declared), 1, 22050, 16, 44, 4));
  }
  {
    WavBuilder w = WavBuilder().chunk("junk", {9, 9, 9}).fmt(1, 2, 8000, 16).data({1, 2, 3, 4});
    cases.push_back(borrowed("odd_chunk_and_pad_before_fmt", w, 2, 8000, 16, w.last_body(), 4));
  }
  {
    WavBuilder w = WavBuilder()
                       .fmt(1, 1, 16000, 16)
                       .chunk("LIST", {1, 2, 3, 4, 5})
                       .chunk("fact", {0, 1, 0, 0})
                       .data({5, 6});
    cases.push_back(borrowed("unknown_chunks_skipped", w, 1, 16000, 16, w.last_body(), 2));
  }
  {
    WavBuilder w = WavBuilder().fmt(1, 1, 16000, 16).data({5, 6}).chunk("id3 ", {1, 2, 3});
    cases.push_back(borrowed("chunk_after_data", w, 1, 16000, 16, w.chunk_offset(1) + 8, 2));
  }
  {
    WavBuilder w = WavBuilder().data({1, 2, 3, 4, 5, 6}).fmt(1, 3, 96000, 16);
    cases.push_back(borrowed("fmt_after_data", w, 3, 96000, 16, 20, 6));
  }
  {
    WavBuilder w = WavBuilder().fmt(1, 1, 8000, 16).fmt(1, 2, 48000, 24).data({1, 2, 3, 4, 5, 6});
    cases.push_back(borrowed("later_fmt_wins", w, 2, 48000, 24, w.last_body(), 6));
  }
  {
    WavBuilder w = WavBuilder().fmt(1, 1, 8000, 16).data({1, 2, 3, 4}).data({7, 8});
    cases.push_back(borrowed("later_data_wins", w, 1, 8000, 16, w.last_body(), 2));
  }
  {
    WavBuilder w = WavBuilder().fmt(1, 1, 8000, 16).data({1, 2, 3});
    cases.push_back(borrowed("odd_data_with_pad", w, 1, 8000, 16, w.last_body(), 3));
    w.drop_last(1);
    cases.push_back(borrowed("odd_data_pad_missing", w, 1, 8000, 16, w.last_body(), 3));
  }
  {
    WavBuilder w = canonical().append({'L', 'I', 'S'});
    cases.push_back(borrowed("partial_chunk_header_at_end", w, 1, 22050, 16, 44, 4));
  }
  {
    // The huge chunk ends the walk: the "data" chunk inside its body is never seen.
    WavBuilder w = canonical().chunk("junk", {}).size_field(0xFFFFFFF8u).data({9, 9});
    cases.push_back(borrowed("huge_chunk_ends_walk", w, 1, 22050, 16, 44, 4));
    WavBuilder odd = canonical().chunk("junk", {}).size_field(0xFFFFFFFFu).data({9, 9});
    cases.push_back(borrowed("huge_odd_chunk_ends_walk", odd, 1, 22050, 16, 44, 4));
  }
  {
    WavBuilder w = WavBuilder().data({1, 2}).fmt_body(fmt_body(1, 2, 44100, 16, 18));
    cases.push_back(borrowed("fmt_with_extension", w, 2, 44100, 16, 20, 2));
    WavBuilder big = WavBuilder().data({1, 2}).fmt(1, 2, 44100, 16).size_field(0xFFFFFFF8u);
    cases.push_back(borrowed("fmt_size_near_4g_body_present", big, 2, 44100, 16, 20, 2));
    WavBuilder cut = WavBuilder().data({1, 2}).fmt(1, 2, 44100, 16).size_field(18);
    cases.push_back(borrowed("fmt_size_18_16_bytes_present", cut, 2, 44100, 16, 20, 2));
  }
  cases.push_back(borrowed("zero_channels_and_rate_as_declared",
                           WavBuilder().fmt(1, 0, 0, 16).data({1, 2}), 0, 0, 16, 44, 2));

  // Refusals. The fmt check comes before the data check.
  cases.push_back(
      refused("header_cut_to_11_bytes", canonical().truncate(11).bytes(), TAVRIK_ERR_TOO_SMALL));
  cases.push_back(refused("not_wave",
                          WavBuilder("RIFF", "AVI ").fmt(1, 1, 8000, 16).data({1, 2}).bytes(),
                          TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused("header_only", WavBuilder().bytes(), TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused("no_fmt", WavBuilder().data({1, 2}).bytes(), TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused("no_fmt_unknown_chunk_only", WavBuilder().chunk("LIST", {1, 2}).bytes(),
                          TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused("no_data", WavBuilder().fmt(1, 1, 8000, 16).bytes(), TAVRIK_ERR_NO_DATA));
  cases.push_back(
      refused("empty_data", WavBuilder().fmt(1, 1, 8000, 16).data({}).bytes(), TAVRIK_ERR_NO_DATA));
  cases.push_back(refused("later_empty_data_wins",
                          WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).data({}).bytes(),
                          TAVRIK_ERR_NO_DATA));
  cases.push_back(refused("data_header_without_body",
                          WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).drop_last(2).bytes(),
                          TAVRIK_ERR_NO_DATA));
  for (size_t size : {0u, 14u, 15u}) {
    cases.push_back(
        refused("short_fmt_" + std::to_string(size),
                WavBuilder().fmt_body(fmt_body(1, 1, 8000, 16, size)).data({1, 2}).bytes(),
                TAVRIK_ERR_BAD_HEADER));
  }
  cases.push_back(refused("short_fmt_size_field_14",
                          WavBuilder().fmt(1, 1, 8000, 16).size_field(14).data({1, 2}).bytes(),
                          TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused(
      "short_fmt_after_good_one",
      WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).fmt_body(fmt_body(1, 1, 8000, 16, 14)).bytes(),
      TAVRIK_ERR_BAD_HEADER));
  cases.push_back(
      refused("short_fmt_after_good_one_without_data",
              WavBuilder().fmt(1, 1, 8000, 16).fmt_body(fmt_body(1, 1, 8000, 16, 2)).bytes(),
              TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused("huge_chunk_before_fmt",
                          WavBuilder()
                              .chunk("junk", {})
                              .size_field(0xFFFFFFF8u)
                              .fmt(1, 1, 8000, 16)
                              .data({1, 2})
                              .bytes(),
                          TAVRIK_ERR_BAD_HEADER));
  // A "fmt " chunk whose declared 16 bytes the buffer cuts off is refused;
  // nothing past the buffer is read.
  cases.push_back(refused("fmt_body_cut_by_end_of_buffer",
                          WavBuilder().data({1, 2}).fmt(1, 1, 8000, 16).drop_last(6).bytes(),
                          TAVRIK_ERR_BAD_HEADER));
  cases.push_back(refused(
      "fmt_body_cut_after_good_fmt",
      WavBuilder().fmt(1, 1, 8000, 16).data({1, 2}).fmt(1, 1, 8000, 16).drop_last(1).bytes(),
      TAVRIK_ERR_BAD_HEADER));
  return cases;
}

std::vector<WavCase> encoding_cases() {
  std::vector<WavCase> cases;
  const Bytes four = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    const char *name;
    uint16_t format;
    uint16_t bits;
  } in_place[] = {
      {"pcm_16", 1, 16},
      {"pcm_24", 1, 24},
      {"pcm_32", 1, 32},
      {"pcm_12", 1, 12},
      {"pcm_0_bits", 1, 0},
      {"extensible_16", 0xFFFE, 16},
      {"extensible_24", 0xFFFE, 24},
      {"extensible_32", 0xFFFE, 32},
      {"float_64", 3, 64},
      {"float_16", 3, 16},
      {"float_8", 3, 8},
      {"float_24", 3, 24},
  };
  for (const auto &e : in_place) {
    cases.push_back(borrowed(e.name, WavBuilder().fmt(e.format, 2, 48000, e.bits).data(four), 2,
                             48000, e.bits, 44, 8));
  }
  {
    // The sub-format of the extensible form is not read: a float sub-format
    // is taken as 32-bit PCM and left in place.
    Bytes ext = fmt_body(0xFFFE, 2, 44100, 32, 40);
    ext[16] = 22;  // cbSize
    ext[24] = 3;   // sub-format GUID starts with the float code
    WavBuilder w = WavBuilder().fmt_body(ext).data(four);
    cases.push_back(
        borrowed("extensible_float_subformat_in_place", w, 2, 44100, 32, w.last_body(), 8));
  }
  const struct {
    const char *name;
    uint16_t format;
    const char *hex;
  } refusals[] = {
      {"adpcm_0002", 2, "0002"},   {"unknown_0000", 0, "0000"},        {"alaw_0006", 6, "0006"},
      {"mpeg_0055", 0x55, "0055"}, {"upper_hex_ABCD", 0xABCD, "ABCD"}, {"ffff", 0xFFFF, "FFFF"},
      {"fffd", 0xFFFD, "FFFD"},
  };
  for (const auto &r : refusals) {
    cases.push_back(refused(r.name, WavBuilder().fmt(r.format, 1, 8000, 16).data(four).bytes(),
                            TAVRIK_ERR_UNSUPPORTED_ENCODING, unsupported(r.hex)));
  }
  return cases;
}

std::vector<WavCase> conversion_cases() {
  std::vector<WavCase> cases;
  cases.push_back(owned("pcm8_examples", WavBuilder().fmt(1, 1, 8000, 8).data({0x00, 0x80, 0xFF}),
                        1, 8000, {-32768, 0, 32512}));
  cases.push_back(owned(
      "pcm8_nine_bytes_stereo",
      WavBuilder().fmt(1, 2, 11025, 8).data({0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x40, 0xC0}),
      2, 11025, {-32768, -32512, -256, 0, 256, 32256, 32512, -16384, 16384}));
  cases.push_back(owned("extensible_8_converted",
                        WavBuilder().fmt(0xFFFE, 1, 22050, 8).data({0x80, 0x00, 0xFF, 0x7F}), 1,
                        22050, {0, -32768, 32512, -256}));
  cases.push_back(
      owned("float_examples",
            WavBuilder().fmt(3, 1, 44100, 32).data_f32({0.5f, -2.0f, 1.5f, 0.25f, -0.75f}), 1,
            44100, {16383, -32767, 32767, 8191, -24575}));
  {
    WavBuilder w = WavBuilder().fmt(3, 1, 44100, 32).data_f32({0.5f, -0.25f});
    w.drop_last(1).size_field(7);
    cases.push_back(owned("float_seven_bytes_one_sample", w, 1, 44100, {16383}));
  }
  const struct {
    const char *name;
    uint32_t bits;
    int16_t sample;
  } specials[] = {
      {"largest_below_one", 0x3F7FFFFF, 32766},
      {"minus_largest_below_one", 0xBF7FFFFF, -32766},
      {"one", 0x3F800000, 32767},
      {"minus_one", 0xBF800000, -32767},
      {"plus_inf", 0x7F800000, 32767},
      {"minus_inf", 0xFF800000, -32767},
      {"max_float", 0x7F7FFFFF, 32767},
      {"quiet_nan", 0x7FC00000, -32768},
      {"negative_nan", 0xFFC00001, -32768},
      {"signalling_nan", 0x7F800001, -32768},
      {"plus_zero", 0x00000000, 0},
      {"minus_zero", 0x80000000, 0},
      {"smallest_subnormal", 0x00000001, 0},
      {"two_to_minus_15", 0x38000000, 0},
      {"two_to_minus_14", 0x38800000, 1},
      {"minus_two_to_minus_14", 0xB8800000, -1},
      {"just_below_half", 0x3EFFFFFF, 16383},
  };
  for (const auto &s : specials) {
    cases.push_back(owned(std::string("float_") + s.name,
                          WavBuilder().fmt(3, 1, 8000, 32).data_f32_bits({s.bits}), 1, 8000,
                          {s.sample}));
  }
  // 1 to 3 bytes hold no sample: a block of 0 bytes is requested and owned.
  for (size_t n = 1; n <= 3; ++n) {
    cases.push_back(owned("float_" + std::to_string(n) + "_bytes_no_sample",
                          WavBuilder().fmt(3, 2, 8000, 32).data(Bytes(n, 0x3F)), 2, 8000, {}));
    cases.push_back(heap_refuses("float_" + std::to_string(n) + "_bytes_heap_refuses",
                                 WavBuilder().fmt(3, 2, 8000, 32).data(Bytes(n, 0x3F)), 2, 8000, 32,
                                 static_cast<uint32_t>(n)));
  }
  cases.push_back(heap_refuses("pcm8_heap_refuses",
                               WavBuilder().fmt(1, 1, 8000, 8).data({1, 2, 3, 4}), 1, 8000, 8, 4));
  cases.push_back(heap_refuses("float_heap_refuses",
                               WavBuilder().fmt(3, 2, 96000, 32).data_f32({0.5f, 0.25f}), 2, 96000,
                               32, 8));
  return cases;
}

class WavReaderTest : public testing_support::TavrikTest,
                      public ::testing::WithParamInterface<WavCase> {};

std::string success_line(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t size) {
  char line[128];
  snprintf(line, sizeof line, "[TAVRIK] WAV: %u Hz, %u ch, %u-bit, %u bytes", rate, channels, bits,
           size);
  return line;
}

TEST_P(WavReaderTest, ResultRecordLinesAndHeap) {
  const WavCase &c = GetParam();
  const Bytes input = c.bytes;
  if (c.fail_kmalloc_at != 0) modhost::fail_kmalloc_at(c.fail_kmalloc_at);
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  const int32_t code = open(input, &info, &lines);
  EXPECT_EQ(code, c.code) << result_str_(code);

  std::vector<std::string> want_lines = {"[TAVRIK] Detected: WAV"};
  if (!c.line.empty()) want_lines.push_back(c.line);

  switch (c.record) {
    case Record::kCleared:
      EXPECT_TRUE(testing_support::all_zero(info));
      break;
    case Record::kBorrowed:
      EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
      EXPECT_EQ(info.channels, c.channels);
      EXPECT_EQ(info.sample_rate, c.rate);
      EXPECT_EQ(info.bits_per_sample, c.bits);
      EXPECT_EQ(info.data, input.data() + c.data_offset);
      EXPECT_EQ(info.data_size, c.data_size);
      EXPECT_EQ(info.owns_data, 0);
      if (c.code == TAVRIK_OK) {
        want_lines.push_back(success_line(c.rate, c.channels, c.bits, c.data_size));
      }
      break;
    case Record::kOwned: {
      const uint32_t size = static_cast<uint32_t>(c.samples.size() * 2);
      EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
      EXPECT_EQ(info.channels, c.channels);
      EXPECT_EQ(info.sample_rate, c.rate);
      EXPECT_EQ(info.bits_per_sample, 16);
      ASSERT_NE(info.data, nullptr);
      EXPECT_TRUE(info.data < input.data() || info.data >= input.data() + input.size());
      EXPECT_EQ(info.data_size, size);
      EXPECT_EQ(info.owns_data, 1);
      EXPECT_EQ(testing_support::samples_of(info.data, info.data_size), c.samples);
      EXPECT_EQ(modhost::live_block_sizes().back(), size);  // exactly data_size bytes
      want_lines.push_back(success_line(c.rate, c.channels, 16, size));
      break;
    }
  }
  EXPECT_EQ(lines, want_lines);
  EXPECT_EQ(modhost::counts().kmalloc, c.kmallocs);
  EXPECT_EQ(input, c.bytes);  // the caller's buffer is only read

  close_(&info);
  EXPECT_EQ(blocks_left(), 0u);
  EXPECT_EQ(modhost::counts().kfree, c.record == Record::kOwned ? 1u : 0u);
}

std::string case_name(const ::testing::TestParamInfo<WavCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Layout, WavReaderTest, ::testing::ValuesIn(layout_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Encoding, WavReaderTest, ::testing::ValuesIn(encoding_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Conversion, WavReaderTest, ::testing::ValuesIn(conversion_cases()),
                         case_name);

using WavReaderLines = testing_support::TavrikTest;

// The summary line of the canonical file, word for word.
TEST_F(WavReaderLines, CanonicalFilePrintsItsSummary) {
  tavrik_info info = testing_support::sentinel_record();
  std::vector<std::string> lines;
  ASSERT_EQ(open(canonical().bytes(), &info, &lines), TAVRIK_OK);
  EXPECT_EQ(lines, (std::vector<std::string>{"[TAVRIK] Detected: WAV",
                                             "[TAVRIK] WAV: 22050 Hz, 1 ch, 16-bit, 4 bytes"}));
  const Bytes pcm8 = WavBuilder().fmt(1, 1, 8000, 8).data({0x00, 0x80, 0xFF}).bytes();
  ASSERT_EQ(open(pcm8, &info, &lines), TAVRIK_OK);
  EXPECT_EQ(lines, (std::vector<std::string>{"[TAVRIK] Detected: WAV",
                                             "[TAVRIK] WAV: 8000 Hz, 1 ch, 16-bit, 6 bytes"}));
  close_(&info);
}

// clamp to [-1, 1], x * 32767 exact in double, truncated; NaN gives -32768.
int16_t float_model(uint32_t bits) {
  float x;
  memcpy(&x, &bits, sizeof x);
  if (isnan(x)) return -32768;
  double d = x > 1.0f ? 1.0 : (x < -1.0f ? -1.0 : static_cast<double>(x));
  return static_cast<int16_t>(trunc(d * 32767.0));
}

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
    if (got[i] != float_model(patterns[i])) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "bits 0x" << patterns[i] << ": got " << std::dec << got[i]
                    << ", want " << float_model(patterns[i]);
    }
  }
  close_(&info);
  EXPECT_EQ(modhost::counts().kmalloc, 1u);
}

// An 8-bit data chunk of 2^31 bytes or more cannot double into a 32-bit
// size: 9 without asking the heap, the record as the chunks describe it.
TEST_F(WavReaderLines, Pcm8DataOf2GiBIsRefusedWithoutAllocating) {
  const uint32_t data_bytes = 0x80000000u;
  const WavBuilder header = WavBuilder().fmt(1, 1, 8000, 8).data({}).size_field(data_bytes);
  const size_t total = header.size() + data_bytes;
  const modhost::GuardedBuffer file(header.bytes(), total, modhost::GuardSide::kEnd);
  if (!file.ok()) GTEST_SKIP() << "no room for a 2 GiB mapping in this process";
  const uint8_t *buffer = file.data();

  tavrik_info info = testing_support::sentinel_record();
  const int32_t code = open_(buffer, static_cast<uint32_t>(total), &info);
  EXPECT_EQ(code, TAVRIK_ERR_NO_MEMORY);
  EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.sample_rate, 8000u);
  EXPECT_EQ(info.bits_per_sample, 8);
  EXPECT_EQ(info.data, buffer + header.size());
  EXPECT_EQ(info.data_size, data_bytes);
  EXPECT_EQ(info.owns_data, 0);
  EXPECT_EQ(modhost::counts().kmalloc, 0u);
  EXPECT_EQ(modhost::take_console(), std::vector<std::string>{"[TAVRIK] Detected: WAV"});
}

}  // namespace
