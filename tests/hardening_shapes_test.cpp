// Malformed and edge-case shapes that have broken other readers, each with the
// answer the shipped tavrik.o must give, run in guard-page mode against both
// guards: a result code, the record it leaves, and what tavrik_to_stereo16
// then makes of it, with the shared invariants on top and never a fault.
#include <ctype.h>
#include <string.h>

#include "hardening_support.h"
#include "wav_builder.h"

namespace {

using modhost::GuardedBuffer;
using modhost::GuardSide;
using testing_support::WavBuilder;
using testing_support::WavFmt;

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// 16-bit mono samples 1, 2 (4 bytes) at 22050 Hz: two input frames, four
// output frames; the base every shape changes one thing of.
const std::vector<uint8_t> kFourBytes = {1, 0, 2, 0};
constexpr uint32_t kBaseRate = 22050;

// What a shape must give. For a success the record fields too;
// stereo_bytes is the converter's out_size, or kRefused for a null result.
struct Expected {
  int32_t code;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint32_t data_size = 0;
  int32_t owns = 0;
  int64_t stereo_bytes = 0;
  std::vector<int16_t> samples = {};  // owned samples, when given
  std::string line = "";              // last console line, when given
};
constexpr int64_t kRefused = -1;

Expected fails(int32_t code, const std::string &line = "") {
  Expected e{code};
  e.line = line;
  return e;
}

Expected parses(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t data_size, int32_t owns,
                int64_t stereo_bytes, std::vector<int16_t> samples = {}) {
  return Expected{TAVRIK_OK, channels, rate, bits, data_size, owns, stereo_bytes, samples};
}

struct Shape {
  std::string name;
  std::vector<uint8_t> bytes;
  Expected expected;
};

void PrintTo(const Shape &shape, std::ostream *out) {
  *out << shape.name << " (" << shape.bytes.size() << " bytes)";
}

WavBuilder base_fmt(uint16_t format = kPcm, uint16_t channels = 1, uint32_t rate = kBaseRate,
                    uint16_t bits = 16) {
  return std::move(WavBuilder().fmt(format, channels, rate, bits));
}

// The 16 bytes of a canonical "fmt " body.
std::vector<uint8_t> fmt_body(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
  return WavBuilder::fmt_bytes({format, channels, rate, bits});
}

std::vector<uint8_t> with_data(WavBuilder builder, const std::vector<uint8_t> &data = kFourBytes) {
  return builder.data(data).bytes();
}

std::vector<uint8_t> fmt_of_size(uint32_t size) {
  std::vector<uint8_t> body = fmt_body(kPcm, 1, kBaseRate, 16);
  body.resize(size, 0x07);
  return with_data(std::move(WavBuilder().fmt_body(body)));
}

std::vector<uint8_t> many_chunks(uint32_t count, const std::vector<uint8_t> &body) {
  WavBuilder builder = base_fmt();
  for (uint32_t i = 0; i < count; ++i) builder.chunk("tiny", body);
  return with_data(std::move(builder));
}

std::vector<uint8_t> encoding(uint16_t format, uint16_t bits = 16) {
  return with_data(base_fmt(format, 1, kBaseRate, bits));
}

std::vector<Shape> wav_shapes() {
  const uint32_t nan = 0x7FC00000, negative_nan = 0xFFC00000, signalling_nan = 0x7F800001;
  const uint32_t infinity = 0x7F800000, negative_infinity = 0xFF800000;
  const uint32_t below_one = 0x3F7FFFFF, negative_zero = 0x80000000, subnormal = 0x00000001;
  // After "fmt " (12 + 24) and a 4-byte "data" chunk (12), a size that lands
  // the next header exactly on 2^32 + 12: with 32-bit sums the walk would go
  // back to the first chunk for ever.
  const uint32_t wraps_to_first_chunk = static_cast<uint32_t>((1ull << 32) + 12 - 48 - 8);

  return {
      // "fmt " bodies shorter than 16 bytes, and an odd one with its pad.
      {"fmt_size_0", fmt_of_size(0), fails(6)},
      {"fmt_size_8", fmt_of_size(8), fails(6)},
      {"fmt_size_14", fmt_of_size(14), fails(6)},
      {"fmt_size_15", fmt_of_size(15), fails(6)},
      {"fmt_size_17_with_pad", fmt_of_size(17), parses(1, kBaseRate, 16, 4, 0, 16)},
      {"short_fmt_after_good_one", base_fmt().data(kFourBytes).fmt_body({1, 0}).bytes(), fails(6)},
      // A "fmt " that declares 16 bytes where the file ends sooner.
      {"fmt_declares_16_file_ends_after_8", base_fmt().truncate(12 + 8 + 8).bytes(), fails(6)},
      {"fmt_declares_16_file_ends_after_15", base_fmt().truncate(12 + 8 + 15).bytes(), fails(6)},
      {"fmt_declares_20_file_ends_after_16", base_fmt().size_field(20).bytes(), fails(7)},
      // Field values at their edges.
      {"channels_0_16bit", with_data(base_fmt(kPcm, 0)), parses(0, kBaseRate, 16, 4, 0, kRefused)},
      {"channels_0_8bit", with_data(base_fmt(kPcm, 0, kBaseRate, 8), {0, 0x80, 0xFF}),
       parses(0, kBaseRate, 16, 6, 1, kRefused, {-32768, 0, 32512})},
      {"rate_0", with_data(base_fmt(kPcm, 1, 0)), parses(1, 0, 16, 4, 0, kRefused)},
      {"rate_max", with_data(base_fmt(kPcm, 1, UINT32_MAX)), parses(1, UINT32_MAX, 16, 4, 0, 4)},
      {"bits_0", with_data(base_fmt(kPcm, 1, kBaseRate, 0)),
       parses(1, kBaseRate, 0, 4, 0, kRefused)},
      {"bits_12", with_data(base_fmt(kPcm, 1, kBaseRate, 12)),
       parses(1, kBaseRate, 12, 4, 0, kRefused)},
      {"bits_65", with_data(base_fmt(kPcm, 1, kBaseRate, 65)),
       parses(1, kBaseRate, 65, 4, 0, kRefused)},
      {"bits_max", with_data(base_fmt(kPcm, 1, kBaseRate, 0xFFFF)),
       parses(1, kBaseRate, 0xFFFF, 4, 0, kRefused)},
      // Float that is not 32-bit stays in place; 16-bit float then reads as PCM.
      {"float_16bit", encoding(kFloat, 16), parses(1, kBaseRate, 16, 4, 0, 16)},
      {"float_64bit", encoding(kFloat, 64), parses(1, kBaseRate, 64, 4, 0, kRefused)},
      {"float_nan_and_infinities",
       base_fmt(kFloat, 1, kBaseRate, 32)
           .data_f32_bits({nan, negative_nan, signalling_nan, infinity, negative_infinity,
                           below_one, negative_zero, subnormal})
           .bytes(),
       parses(1, kBaseRate, 16, 16, 1, 64, {-32768, -32768, -32768, 32767, -32767, 32766, 0, 0})},
      {"float_3_bytes", with_data(base_fmt(kFloat, 1, kBaseRate, 32), {1, 2, 3}),
       parses(1, kBaseRate, 16, 0, 1, kRefused)},
      // Sizes that lie.
      {"data_larger_than_file", base_fmt().data(kFourBytes).size_field(100).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      {"data_size_0", with_data(base_fmt(), {}), fails(7)},
      {"data_size_max", base_fmt().data(kFourBytes).size_field(UINT32_MAX).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      {"data_header_at_end", base_fmt().append({'d', 'a', 't', 'a', 4, 0, 0, 0}).bytes(), fails(7)},
      {"riff_size_0", base_fmt().data(kFourBytes).riff_size(0).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      {"riff_size_max", base_fmt().data(kFourBytes).riff_size(UINT32_MAX).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      // Data that is not whole frames.
      {"pcm24_stereo_13_bytes",
       with_data(base_fmt(kPcm, 2, kBaseRate, 24), std::vector<uint8_t>(13, 0x11)),
       parses(2, kBaseRate, 24, 13, 0, kRefused)},
      {"pcm16_stereo_7_bytes", with_data(base_fmt(kPcm, 2), std::vector<uint8_t>(7, 0x22)),
       parses(2, kBaseRate, 16, 7, 0, 8)},
      {"pcm16_stereo_3_bytes", with_data(base_fmt(kPcm, 2), {1, 2, 3}),
       parses(2, kBaseRate, 16, 3, 0, kRefused)},
      {"pcm8_stereo_3_bytes", with_data(base_fmt(kPcm, 2, kBaseRate, 8), {0, 0x80, 0xFF}),
       parses(2, kBaseRate, 16, 6, 1, 8, {-32768, 0, 32512})},
      // Chunk sizes near 2^32 that would wrap an offset.
      {"junk_size_fffffff8_before_data",
       base_fmt().chunk("junk", {0, 0, 0, 0}).size_field(0xFFFFFFF8).data(kFourBytes).bytes(),
       fails(7)},
      {"junk_size_ffffffff_before_fmt",
       with_data(std::move(WavBuilder()
                               .chunk("LIST", {0, 0, 0, 0})
                               .size_field(UINT32_MAX)
                               .fmt(WavFmt{kPcm, 1, kBaseRate, 16}))),
       fails(6)},
      {"odd_size_ffffffff_after_data",
       base_fmt().data(kFourBytes).chunk("junk", {0, 0, 0, 0}).size_field(UINT32_MAX).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      {"size_wrapping_to_first_chunk",
       base_fmt()
           .data(kFourBytes)
           .chunk("junk", {0, 0, 0, 0})
           .size_field(wraps_to_first_chunk)
           .bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      {"data_size_fffffff8", base_fmt().data(kFourBytes).size_field(0xFFFFFFF8).bytes(),
       parses(1, kBaseRate, 16, 4, 0, 16)},
      // Thousands of tiny chunks between "fmt " and "data".
      {"5000_chunks_of_1_byte", many_chunks(5000, {0xAA}), parses(1, kBaseRate, 16, 4, 0, 16)},
      {"5000_empty_chunks", many_chunks(5000, {}), parses(1, kBaseRate, 16, 4, 0, 16)},
      // Refused encodings, and the extensible form taken as PCM.
      {"audio_format_0", encoding(0), fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0x0000")},
      {"adpcm", encoding(2, 4), fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0x0002")},
      {"alaw", encoding(6, 8), fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0x0006")},
      {"mulaw", encoding(7, 8), fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0x0007")},
      {"mpeg_layer3", encoding(0x55), fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0x0055")},
      {"audio_format_ffff", encoding(0xFFFF),
       fails(5, "[TAVRIK] WAV: unsupported AudioFormat 0xFFFF")},
      {"extensible_16bit", encoding(kExtensible), parses(1, kBaseRate, 16, 4, 0, 16)},
      {"extensible_8bit", with_data(base_fmt(kExtensible, 1, kBaseRate, 8), {0x80, 0x81}),
       parses(1, kBaseRate, 16, 4, 1, 16, {0, 256})},
      {"extensible_32bit_stays_in_place", encoding(kExtensible, 32),
       parses(1, kBaseRate, 32, 4, 0, kRefused)},
      // Headers that are not RIFF/WAVE, or too short.
      {"form_type_avi", with_data(std::move(WavBuilder("RIFF", "AVI ").fmt(WavFmt{}))), fails(6)},
      {"big_endian_rifx", with_data(std::move(WavBuilder("RIFX").fmt(WavFmt{}))), fails(3)},
      {"header_only", WavBuilder().bytes(), fails(6)},
      {"no_fmt", WavBuilder().data(kFourBytes).bytes(), fails(6)},
      {"no_data", base_fmt().bytes(), fails(7)},
      {"riff_11_bytes", WavBuilder().truncate(11).bytes(), fails(2)},
      {"riff_7_bytes", WavBuilder().truncate(7).bytes(), fails(2)},
  };
}

class Shapes : public ::testing::TestWithParam<Shape> {
 protected:
  hardening::GuardedModule module_;
};

TEST_P(Shapes, GiveTheirAnswerWithoutStrayAccess) {
  ASSERT_TRUE(module_.ok());
  const Shape &shape = GetParam();
  const Expected &want = shape.expected;
  for (GuardSide side : {GuardSide::kEnd, GuardSide::kStart}) {
    SCOPED_TRACE(side == GuardSide::kEnd ? "end guard" : "start guard");
    record_checks::OpenResult got;
    std::vector<std::string> lines;
    hardening::Outcome outcome =
        hardening::run_guarded(shape.bytes, side, [&](const uint8_t *data, uint32_t size) {
          std::string broken =
              record_checks::check_open(module_.api(), module_.heap(), data, size, &got);
          lines = modhost::console_lines();
          return broken;
        });
    ASSERT_TRUE(outcome.ok()) << outcome.describe();
    ASSERT_EQ(got.code, want.code);
    if (!want.line.empty()) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), want.line);
    }
    if (want.code != TAVRIK_OK) continue;
    EXPECT_EQ(got.info.format, TAVRIK_FMT_WAV);
    EXPECT_EQ(got.info.channels, want.channels);
    EXPECT_EQ(got.info.sample_rate, want.rate);
    EXPECT_EQ(got.info.bits_per_sample, want.bits);
    EXPECT_EQ(got.info.data_size, want.data_size);
    EXPECT_EQ(got.info.owns_data, want.owns);
    if (!want.samples.empty()) {
      EXPECT_EQ(testing_support::samples_of(got.samples.data(),
                                            static_cast<uint32_t>(got.samples.size())),
                want.samples);
    }
    if (want.stereo_bytes == kRefused) {
      EXPECT_FALSE(got.stereo.converted);
    } else {
      EXPECT_TRUE(got.stereo.converted);
      EXPECT_EQ(got.stereo.out_size, want.stereo_bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wav, Shapes, ::testing::ValuesIn(wav_shapes()),
                         [](const ::testing::TestParamInfo<Shape> &info) {
                           std::string name = info.param.name;
                           for (char &c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace

// ---- records handed straight to tavrik_to_stereo16 --------------------------

namespace records {

constexpr uint32_t kFrameLimit = 0x3FFFFFFF;  // largest count whose bytes fit 32 bits

// A record over bytes in a guarded buffer; data_size may claim more than
// there is, for refusals that must come before any sample is read.
struct RecordShape {
  std::string name;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  std::vector<uint8_t> bytes;
  uint32_t claimed_size;        // data_size of the record
  int64_t out_bytes;            // out_size, or kRefused
  uint32_t kmalloc_calls;       // calls the converter must make
  std::vector<int16_t> frames;  // expected output (left, right, ...), when given
};

void PrintTo(const RecordShape &shape, std::ostream *out) { *out << shape.name; }

std::vector<uint8_t> pattern(uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

RecordShape refused(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                    uint32_t claimed_size, uint32_t present = 4) {
  return {name, channels, rate, bits, pattern(present), claimed_size, kRefused, 0, {}};
}

std::vector<RecordShape> shapes() {
  // 88200 Hz: a step of exactly two input frames, so output frame i is input
  // frame 2i; 100000 frames x 44100 does not fit 32 bits.
  const std::vector<uint8_t> twice_rate = pattern(100000);
  std::vector<int16_t> every_other;
  for (size_t i = 0; i < twice_rate.size(); i += 2) {
    const int16_t s = static_cast<int16_t>((twice_rate[i] - 128) * 256);
    every_other.insert(every_other.end(), {s, s});
  }
  return {
      // Out frames above the limit: refused before anything is allocated.
      {refused("mono8_1hz_24348_bytes", 1, 1, 8, 24348, 24348)},
      {refused("mono8_3hz_300000_bytes", 1, 3, 8, 300000, 300000)},
      {refused("mono16_1hz_24348_frames", 1, 1, 16, 48696, 48696)},
      // Records claiming far more than is there: refused without a read.
      {refused("claims_2gib_mono16_44100", 1, 44100, 16, 0x80000000)},
      {refused("claims_4gib_stereo16_8000", 2, 8000, 16, UINT32_MAX)},
      {refused("one_frame_past_the_limit", 1, 44100, 8, kFrameLimit + 1)},
      // Exactly at the limit the converter asks for 0xFFFFFFFC bytes, which
      // the host cannot give: null, still without a read.
      {"exactly_the_frame_limit", 1, 44100, 8, pattern(4), kFrameLimit, kRefused, 1, {}},
      // Products that overflow 32 bits on the way.
      {"in_frames_times_44100_past_32_bits", 1, 88200, 8, twice_rate, 100000, 200000, 1,
       every_other},
      {"rate_times_65536_past_32_bits",
       1,
       96000,
       16,
       WavBuilder::s16_bytes({0, 1000, 2000, 3000, 4000}),
       10,
       8,
       1,
       {0, 0, 2176, 2176}},
      {"rate_max_one_frame", 1, UINT32_MAX, 16, WavBuilder::s16_bytes({5, 6, 7}), 6, 4, 1, {5, 5}},
  };
}

class RecordShapes : public ::testing::TestWithParam<RecordShape> {
 protected:
  hardening::GuardedModule module_;
};

TEST_P(RecordShapes, ConvertOrRefuseWithoutStrayAccess) {
  ASSERT_TRUE(module_.ok());
  const RecordShape &shape = GetParam();
  GuardedBuffer buffer(shape.bytes);
  ASSERT_TRUE(buffer.ok());
  tavrik_info info = {};
  info.format = TAVRIK_FMT_WAV;
  info.channels = shape.channels;
  info.sample_rate = shape.rate;
  info.bits_per_sample = shape.bits;
  info.data = buffer.data();
  info.data_size = shape.claimed_size;

  hardening::HostHeap &heap = module_.heap();
  uint32_t out_size = record_checks::kUntouchedOutSize;
  int16_t *out = nullptr;
  heap.restart(0);
  modhost::Fault fault =
      modhost::run_catching_faults([&] { out = module_.api().to_stereo16(&info, &out_size); });
  ASSERT_FALSE(fault.faulted) << fault.describe()
                              << (buffer.in_guard(fault.address) ? ", past the samples" : "");
  EXPECT_EQ(heap.calls(), shape.kmalloc_calls);
  if (shape.out_bytes == kRefused) {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(out_size, record_checks::kUntouchedOutSize);
  } else {
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out_size, shape.out_bytes);
    if (!shape.frames.empty()) {
      EXPECT_EQ(std::vector<int16_t>(out, out + out_size / 2), shape.frames);
    }
    heap.release(out);
  }
  EXPECT_TRUE(heap.live_sizes().empty());
}

INSTANTIATE_TEST_SUITE_P(Stereo16, RecordShapes, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<RecordShape> &info) {
                           return info.param.name;
                         });

// Every layout and rate path of the converter on every small data size, with
// the samples ending right at a guard page (and starting right after one):
// the invariants of check_convert, the exact frames at 44100 Hz, no fault.
TEST(RecordShapesSweep, SmallRecordsOfEveryLayoutAndRateStayInsideTheirSamples) {
  hardening::GuardedModule module;
  ASSERT_TRUE(module.ok());
  const uint32_t rates[] = {1000, 8000, 11025, 22050, 44100, 48000, 96000, 1000000};
  uint32_t cases = 0;
  for (uint16_t channels : {1, 2, 3}) {
    for (uint16_t bits : {8, 16}) {
      for (uint32_t rate : rates) {
        for (uint32_t size = 1; size <= 14; ++size) {
          for (GuardSide side : {GuardSide::kEnd, GuardSide::kStart}) {
            GuardedBuffer buffer(pattern(size), side);
            ASSERT_TRUE(buffer.ok());
            tavrik_info info = {TAVRIK_FMT_WAV, channels, rate, bits, buffer.data(), size, 0};
            std::string broken;
            modhost::Fault fault = modhost::run_catching_faults(
                [&] { broken = record_checks::check_convert(module.api(), module.heap(), info); });
            ++cases;
            ASSERT_TRUE(!fault.faulted && broken.empty())
                << channels << " ch, " << bits << "-bit, " << rate << " Hz, " << size
                << " bytes: " << (fault.faulted ? fault.describe() : broken);
          }
        }
      }
    }
  }
  printf("stereo16 sweep: %u records\n", cases);
}

}  // namespace records

// ---- buffers of 2 GiB and more ----------------------------------------------

// An 8-bit "data" chunk of 2^31 bytes or more would double past the 32-bit
// data_size: the module answers 9 without asking the heap, the record filled
// and borrowing. One byte less asks for 0xFFFFFFFE bytes, which the host
// refuses: 9 as well. The sample pages are only mapped, never written.
TEST(HugeBuffers, EightBitDataOf2GibAndMoreGivesNoMemory) {
  hardening::GuardedModule module;
  ASSERT_TRUE(module.ok());
  const std::vector<uint8_t> header =
      WavBuilder().fmt(kPcm, 1, 8000, 8).chunk("data", {}).size_field(UINT32_MAX).bytes();
  struct Case {
    uint32_t data_size;
    uint32_t kmalloc_calls;
  };
  for (Case c : {Case{0x80000000u, 0}, Case{0x7FFFFFFFu, 1}}) {
    SCOPED_TRACE(c.data_size);
    GuardedBuffer buffer(header, header.size() + c.data_size, GuardSide::kEnd);
    if (!buffer.ok()) GTEST_SKIP() << "no room for a guarded buffer of 2 GiB in this process";
    tavrik_info info = {};
    int32_t code = -1;
    module.heap().restart(0);
    modhost::Fault fault = modhost::run_catching_faults([&] {
      code = module.api().open(buffer.data(), static_cast<uint32_t>(buffer.size()), &info);
    });
    ASSERT_FALSE(fault.faulted) << fault.describe();
    EXPECT_EQ(code, TAVRIK_ERR_NO_MEMORY);
    EXPECT_EQ(module.heap().calls(), c.kmalloc_calls);
    EXPECT_EQ(info.format, TAVRIK_FMT_WAV);
    EXPECT_EQ(info.owns_data, 0);
    EXPECT_EQ(info.data, buffer.data() + header.size());
    EXPECT_EQ(info.data_size, c.data_size);
    EXPECT_TRUE(module.heap().live_sizes().empty());
  }
}
