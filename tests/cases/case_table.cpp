// The cases. Inputs are built with the WAV builder; answers are written from
// the behaviour the module promises (codes, record fields, lines, samples).
// Stereo answers not written out here follow from the record through the
// plain frame-by-frame model of the conversion (stereo_plan.h).
#include "case_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include "sample_models.h"
#include "stereo_plan.h"
#include "wav_builder.h"

namespace cases {
namespace {

using testing_support::WavBuilder;
using testing_support::WavFmt;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
// An output frame is two 16-bit samples, 4 bytes: 0x3FFFFFFF x 4 = 0xFFFFFFFC, and one frame more
// would make 2^32.
constexpr uint32_t kFrameLimit = 0x3FFFFFFF;  // largest count whose bytes fit 32 bits

const char kDetectedWav[] = "[TAVRIK] Detected: WAV";

// Takes the values of the finished record, not those of the file: three 8-bit bytes converted at
// open are shown as 16-bit and 6 bytes.
std::string summary_line(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t size) {
  char line[128];
  snprintf(line, sizeof line, "[TAVRIK] WAV: %u Hz, %u ch, %u-bit, %u bytes", rate, channels, bits,
           size);
  return line;
}

// Four upper-case digits with leading zeros: 0x55 reads 0x0055.
std::string unsupported_line(uint16_t format) {
  char line[64];
  snprintf(line, sizeof line, "[TAVRIK] WAV: unsupported AudioFormat 0x%04X", format);
  return line;
}

Bytes s16(const Samples &samples) { return WavBuilder::s16_bytes(samples); }

// ---- answers of tavrik_open -----------------------------------------------------

Case open_case(const std::string &name, const Bytes &bytes) {
  // Sets just what goes in. Whatever the builders below do not set, such as the code of a
  // successful open, stays at Case's defaults.
  Case c;
  c.name = name;
  c.kind = kOpen;
  c.input = bytes;
  return c;
}

// Parsed, the data chunk left in place at `offset`.
Case borrowed(const std::string &name, const Bytes &bytes, uint16_t channels, uint32_t rate,
              uint16_t bits, uint32_t offset, uint32_t size) {
  Case c = open_case(name, bytes);
  c.record = {RecordState::kFilled, channels, rate, bits, false, offset, size, {}};
  // Copies the expected samples out of the input, so offset + size must lie within `bytes`. The
  // size is the one the record ends up with, not a larger one the file may declare.
  c.record.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
  c.console = {kDetectedWav, summary_line(rate, channels, bits, size)};
  return c;
}
Case borrowed(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
              uint16_t bits, uint32_t offset, uint32_t size) {
  return borrowed(name, w.bytes(), channels, rate, bits, offset, size);
}
// The same, data being the body of the last chunk added.
Case borrowed_last(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
                   uint16_t bits, uint32_t size) {
  // Fits only when "data" was the last chunk added; with a chunk after it, the row has to name the
  // offset itself.
  return borrowed(name, w, channels, rate, bits, static_cast<uint32_t>(w.last_body()), size);
}

// Parsed and converted to these 16-bit samples, in a block of the module's.
Case converted(const std::string &name, const Bytes &bytes, uint16_t channels, uint32_t rate,
               const Samples &samples) {
  // The record says 16 bits whatever depth the file had, and its size is that of the converted
  // samples, two bytes each.
  Case c = open_case(name, bytes);
  const Bytes data = s16(samples);
  const uint32_t size = static_cast<uint32_t>(data.size());
  c.record = {RecordState::kFilled, channels, rate, 16, true, 0, size, data};
  c.console = {kDetectedWav, summary_line(rate, channels, 16, size)};
  // One block is asked for at open, also when there are no samples to put in it.
  c.open_kmallocs = 1;
  return c;
}
Case converted(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
               const Samples &samples) {
  return converted(name, w.bytes(), channels, rate, samples);
}

// Refused by the WAV reader: the record cleared, perhaps a line of its own.
Case refused(const std::string &name, const Bytes &bytes, int32_t code,
             const std::string &line = "") {
  Case c = open_case(name, bytes);
  c.code = code;
  // The signature was recognised before the WAV reader refused the file, so the "Detected" line is
  // still expected.
  c.console = {kDetectedWav};
  if (!line.empty()) c.console.push_back(line);
  return c;
}
Case unsupported(const std::string &name, const Bytes &bytes, uint16_t format) {
  return refused(name, bytes, TAVRIK_ERR_UNSUPPORTED_ENCODING, unsupported_line(format));
}

// The heap refuses the conversion buffer: 9, the record filled and borrowing.
Case heap_refuses(const std::string &name, const WavBuilder &w, uint16_t channels, uint32_t rate,
                  uint16_t bits, uint32_t size) {
  // Starts from the borrowed answer because the record keeps the file's own depth, offset and size
  // when no block is to be had. The console is then cut to the "Detected" line, since the summary
  // belongs to a successful open.
  Case c = borrowed_last(name, w, channels, rate, bits, size);
  c.code = TAVRIK_ERR_NO_MEMORY;
  c.console = {kDetectedWav};
  c.open_fail_at = 1;
  // The refused call counts as a call.
  c.open_kmallocs = 1;
  return c;
}

// Refused before the record is touched: nothing printed.
Case untouched(const std::string &name, const Bytes &bytes, int32_t code, uint8_t flags = 0) {
  Case c = open_case(name, bytes);
  c.code = code;
  c.flags = flags;
  // The runner fills the record with a pattern before the open; this state means that the pattern
  // is still there in full, which is not the same as a record set to zero.
  c.record.state = RecordState::kUntouched;
  return c;
}

// A signature other than WAV, or none.
Case detected(const std::string &name, const Bytes &bytes, const std::string &format_name) {
  Case c = open_case(name, bytes);
  c.code = TAVRIK_ERR_UNSUPPORTED_FORMAT;
  c.console = {"[TAVRIK] Detected: " + format_name};
  return c;
}
// `first_bytes` as the line shows them ("52 49 46 58").
Case unknown(const std::string &name, const Bytes &bytes, const std::string &first_bytes) {
  // The text is written out by the row, not worked out from `bytes`, so a slip in either one shows
  // as a difference.
  Case c = open_case(name, bytes);
  c.code = TAVRIK_ERR_BAD_MAGIC;
  c.console = {"[TAVRIK] Unknown format: " + first_bytes};
  return c;
}

// tavrik_to_stereo16 refuses the record: null back, out_size unwritten,
// nothing allocated. Stated row by row; the conversion model must agree.
Case no_stereo(Case c) {
  // Sets the verdict alone. complete_stereo() later compares it with the model and marks the case
  // as not converted. Taking the case by value lets a row wrap any builder in place.
  c.stereo.refused = true;
  return c;
}

// The stereo answer written out: mono frames give both sides.
Case &stereo_mono(Case &c, const Samples &frames) {
  // Each mono frame becomes an equal left and right sample, 4 bytes in all: the frames {10, 40}
  // give the samples 10, 10, 40, 40 and a size of 16. Marking the case converted keeps
  // complete_stereo() from filling in the model's answer.
  c.stereo.samples.clear();
  for (int16_t s : frames) c.stereo.samples.insert(c.stereo.samples.end(), {s, s});
  c.stereo.converted = true;
  c.stereo.out_size = static_cast<uint32_t>(frames.size() * 4);
  return c;
}
// The samples are given as left, right, left, right, at 2 bytes each: {1, 2, 3, 4} is two frames
// and 8 bytes.
Case &stereo_frames(Case &c, const Samples &interleaved) {
  c.stereo.samples = interleaved;
  c.stereo.converted = true;
  c.stereo.out_size = static_cast<uint32_t>(interleaved.size() * 2);
  return c;
}

// ---- answers of tavrik_to_stereo16 on a record -----------------------------------

Case record(const std::string &name, const Bytes &bytes, uint16_t channels, uint32_t rate,
            uint16_t bits, uint8_t flags = 0) {
  Case c;
  c.name = name;
  c.kind = kRecord;
  c.flags = flags;
  c.input = bytes;
  c.channels = channels;
  c.rate = rate;
  c.bits = bits;
  // The honest size; claiming() puts a larger one over it.
  c.data_size = static_cast<uint32_t>(bytes.size());
  return c;
}
// A record that claims more sample bytes than there are.
Case claiming(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
              uint32_t claimed, const Bytes &present = {1, 2, 3, 4}) {
  // With so few bytes present, the answer has to come from the size and format fields alone; a
  // conversion that started reading would soon leave the input.
  Case c = record(name, present, channels, rate, bits);
  c.data_size = claimed;
  return c;
}

// An output too large for any host's heap (the host, not the module, says no).
Case &heap_cannot_give(Case &c) {
  // No failure is injected, unlike with stereo_fail_at: the request itself is too large. The count
  // of one kmalloc set here also makes complete_stereo() return before it would work out about a
  // thousand million frames.
  c.stereo.converted = false;
  c.stereo.samples.clear();
  c.stereo_kmallocs = 1;
  return c;
}

// ---- the groups ---------------------------------------------------------------

// A file of tests/data.
Bytes read_fixture(const char *file) {
  const std::string path = std::string(TEST_DATA_DIR) + "/" + file;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    // The answers of the fixture cases are computed from the file's bytes, so without the file
    // there is no table to build.
    fprintf(stderr, "case table: cannot read %s\n", path.c_str());
    abort();
  }
  Bytes bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

// The header takes 12 bytes, the "fmt " chunk 8 + 16 and the "data" header 8, so the samples start
// at 44. Four bytes of mono 16-bit are two frames.
WavBuilder canonical() { return WavBuilder().fmt(kPcm, 1, 22050, 16).data({1, 2, 3, 4}); }

// A canonical "fmt " body cut, or padded with `fill`, to `size` bytes.
Bytes fmt_body(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, size_t size,
               uint8_t fill = 0) {
  // The full body is 16 bytes with the bit depth in the last two. Size 14 therefore loses the
  // depth, 15 leaves half of it, and 18 adds two bytes of `fill`.
  Bytes body = WavBuilder::fmt_bytes({format, channels, rate, bits});
  body.resize(size, fill);
  return body;
}

// Chunk order, sizes and padding. A row's offset is where the samples start in the file; 44 is the
// plain layout, and 20 is a "data" chunk placed first (12 + 8).
void add_layout(std::vector<Case> *out) {
  auto &t = *out;
  t.push_back(borrowed("canonical_header", canonical(), 1, 22050, 16, 44, 4));
  // Declared sizes beyond the 4 bytes present are cut to what is there. The last two would also
  // wrap in 32 bits once the chunk's position is added.
  for (uint32_t declared : {100u, 0x7FFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    char name[48];
    snprintf(name, sizeof name, "data_size_%08X_shortened", declared);
    t.push_back(borrowed(name, canonical().size_field(declared), 1, 22050, 16, 44, 4));
  }
  t.push_back(
      borrowed_last("odd_chunk_and_pad_before_fmt",
                    WavBuilder().chunk("junk", {9, 9, 9}).fmt(kPcm, 2, 8000, 16).data({1, 2, 3, 4}),
                    2, 8000, 16, 4));
  // The 5-byte "LIST" body is followed by a pad byte. A walk that forgot it would read the "fact"
  // header one byte early and lose the "data" chunk.
  t.push_back(borrowed_last("unknown_chunks_skipped",
                            WavBuilder()
                                .fmt(kPcm, 1, 16000, 16)
                                .chunk("LIST", {1, 2, 3, 4, 5})
                                .chunk("fact", {0, 1, 0, 0})
                                .data({5, 6}),
                            1, 16000, 16, 2));
  {
    WavBuilder w = WavBuilder().fmt(kPcm, 1, 16000, 16).data({5, 6}).chunk("id3 ", {1, 2, 3});
    // Chunk 1 is "data", counting from 0, and its body starts 8 bytes after its header.
    // borrowed_last() would point at the "id3 " body instead.
    t.push_back(borrowed("chunk_after_data", w, 1, 16000, 16,
                         static_cast<uint32_t>(w.chunk_offset(1) + 8), 2));
  }
  t.push_back(borrowed("fmt_after_data",
                       WavBuilder().data({1, 2, 3, 4, 5, 6}).fmt(kPcm, 3, 96000, 16), 3, 96000, 16,
                       20, 6));
  // The depth tells which chunk was used: under the first "fmt " the data would be 16-bit and
  // convert, under the second it is 24-bit and does not.
  t.push_back(no_stereo(borrowed_last(
      "later_fmt_wins",
      WavBuilder().fmt(kPcm, 1, 8000, 16).fmt(kPcm, 2, 48000, 24).data({1, 2, 3, 4, 5, 6}), 2,
      48000, 24, 6)));
  // The record takes the second chunk's offset and size together, 2 bytes, and the first chunk's 4
  // bytes are forgotten.
  t.push_back(borrowed_last("later_data_wins",
                            WavBuilder().fmt(kPcm, 1, 8000, 16).data({1, 2, 3, 4}).data({7, 8}), 1,
                            8000, 16, 2));
  {
    WavBuilder w = WavBuilder().fmt(kPcm, 1, 8000, 16).data({1, 2, 3});
    t.push_back(borrowed_last("odd_data_with_pad", w, 1, 8000, 16, 3));
    // Takes off just the pad byte. The three data bytes are all still there, so the answer is the
    // same as with the pad.
    w.drop_last(1);
    t.push_back(borrowed_last("odd_data_pad_missing", w, 1, 8000, 16, 3));
  }
  // Three bytes are too few for an 8-byte chunk header, so the walk ends there and what was found
  // before still counts.
  t.push_back(borrowed("partial_chunk_header_at_end", canonical().append({'L', 'I', 'S'}), 1, 22050,
                       16, 44, 4));
  // A huge chunk ends the walk: the "data" chunk inside its claimed body is
  // never seen.
  t.push_back(borrowed("huge_chunk_ends_walk",
                       canonical().chunk("junk", {}).size_field(0xFFFFFFF8u).data({9, 9}), 1, 22050,
                       16, 44, 4));
  // With its pad byte this size is exactly 2^32, which is 0 in 32 bits; a walk that wrapped would
  // step into the chunk's own body and find the second "data".
  t.push_back(borrowed("huge_odd_chunk_ends_walk",
                       canonical().chunk("junk", {}).size_field(0xFFFFFFFFu).data({9, 9}), 1, 22050,
                       16, 44, 4));
  {
    // After "fmt " (12 + 24) and a 4-byte "data" chunk (12), a size that
    // lands the next header exactly on 2^32 + 12: with 32-bit sums the walk
    // would go back to the first chunk for ever.
    const uint32_t wraps = static_cast<uint32_t>((1ull << 32) + 12 - 48 - 8);
    // The "junk" body starts at 56 and its size is 0xFFFFFFD4, which add up to 2^32 + 12. The
    // answer is the first "data" chunk, found before the walk ends.
    t.push_back(borrowed("size_wrapping_to_first_chunk",
                         WavBuilder()
                             .fmt(kPcm, 1, 22050, 16)
                             .data({1, 0, 2, 0})
                             .chunk("junk", {0, 0, 0, 0})
                             .size_field(wraps),
                         1, 22050, 16, 44, 4));
  }
  // Two bytes of stereo 16-bit: no whole frame to convert.
  t.push_back(no_stereo(borrowed(
      "fmt_with_extension", WavBuilder().data({1, 2}).fmt_body(fmt_body(kPcm, 2, 44100, 16, 18)), 2,
      44100, 16, 20, 2)));
  // The 17-byte body ends at 37 and its pad byte at 38; with the 8-byte "data" header the samples
  // start at 46.
  t.push_back(
      borrowed("fmt_size_17_with_pad",
               WavBuilder().fmt_body(fmt_body(kPcm, 1, 22050, 16, 17, 7)).data({1, 0, 2, 0}), 1,
               22050, 16, 46, 4));
  // What counts is that the 16 bytes needed are in the buffer, not that the declared size is.
  // "data" stands first because the walk cannot go on past such a size.
  t.push_back(
      no_stereo(borrowed("fmt_size_near_4g_body_present",
                         WavBuilder().data({1, 2}).fmt(kPcm, 2, 44100, 16).size_field(0xFFFFFFF8u),
                         2, 44100, 16, 20, 2)));
  t.push_back(no_stereo(borrowed("fmt_size_18_16_bytes_present",
                                 WavBuilder().data({1, 2}).fmt(kPcm, 2, 44100, 16).size_field(18),
                                 2, 44100, 16, 20, 2)));
  // The size in the RIFF header plays no part: 0 and the largest value give the same record as a
  // correct one.
  t.push_back(borrowed("riff_size_0", canonical().riff_size(0), 1, 22050, 16, 44, 4));
  t.push_back(borrowed("riff_size_max", canonical().riff_size(UINT32_MAX), 1, 22050, 16, 44, 4));
  {
    // Each of these chunks takes 8 + 1 + 1 bytes, so the data lies 50000 bytes further on; the
    // walk has no small limit on the number of chunks.
    WavBuilder many = WavBuilder().fmt(kPcm, 1, 22050, 16);
    for (int i = 0; i < 5000; ++i) many.chunk("tiny", {0xAA});
    t.push_back(borrowed_last("5000_chunks_of_1_byte", many.data({1, 0, 2, 0}), 1, 22050, 16, 4));
    WavBuilder empty = WavBuilder().fmt(kPcm, 1, 22050, 16);
    // An empty chunk still moves the walk on by its 8-byte header, otherwise it would stand still
    // here.
    for (int i = 0; i < 5000; ++i) empty.chunk("tiny", {});
    t.push_back(borrowed_last("5000_empty_chunks", empty.data({1, 0, 2, 0}), 1, 22050, 16, 4));
  }

  // Refusals. The "fmt " check comes before the "data" check.
  t.push_back(
      refused("header_cut_to_11_bytes", canonical().truncate(11).bytes(), TAVRIK_ERR_TOO_SMALL));
  // Eight bytes are enough for the signature check, so the file is detected as WAV and refused by
  // the WAV reader for lacking the 12-byte header. With seven bytes, as in add_signatures(),
  // nothing is printed.
  t.push_back(
      refused("header_cut_to_8_bytes", canonical().truncate(8).bytes(), TAVRIK_ERR_TOO_SMALL));
  // The signature check looks at "RIFF" alone; the form type at offset 8 is what the WAV reader
  // refuses.
  t.push_back(refused("not_wave",
                      WavBuilder("RIFF", "AVI ").fmt(kPcm, 1, 8000, 16).data({1, 2}).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  t.push_back(unknown("big_endian_rifx",
                      WavBuilder("RIFX").fmt(WavFmt{}).data({1, 0, 2, 0}).bytes(), "52 49 46 58"));
  // Both chunks are missing here, and the code is the one for the missing "fmt ".
  t.push_back(refused("header_only", WavBuilder().bytes(), TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("no_fmt", WavBuilder().data({1, 2}).bytes(), TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("no_fmt_unknown_chunk_only", WavBuilder().chunk("LIST", {1, 2}).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("no_data", WavBuilder().fmt(kPcm, 1, 8000, 16).bytes(), TAVRIK_ERR_NO_DATA));
  t.push_back(refused("empty_data", WavBuilder().fmt(kPcm, 1, 8000, 16).data({}).bytes(),
                      TAVRIK_ERR_NO_DATA));
  // An empty "data" chunk replaces the earlier one like any later chunk does, so the two good
  // bytes do not save the file.
  t.push_back(refused("later_empty_data_wins",
                      WavBuilder().fmt(kPcm, 1, 8000, 16).data({1, 2}).data({}).bytes(),
                      TAVRIK_ERR_NO_DATA));
  // The chunk declares 2 bytes and has none; cut to what is there, its size is 0, the same as an
  // empty chunk.
  t.push_back(refused("data_header_without_body",
                      WavBuilder().fmt(kPcm, 1, 8000, 16).data({1, 2}).drop_last(2).bytes(),
                      TAVRIK_ERR_NO_DATA));
  // The "fmt " chunk was read before the walk ended, so what is missing is the data. The same junk
  // placed before "fmt " gives TAVRIK_ERR_BAD_HEADER further down.
  t.push_back(refused("junk_size_fffffff8_before_data",
                      WavBuilder()
                          .fmt(kPcm, 1, 22050, 16)
                          .chunk("junk", {0, 0, 0, 0})
                          .size_field(0xFFFFFFF8)
                          .data({1, 0, 2, 0})
                          .bytes(),
                      TAVRIK_ERR_NO_DATA));
  // The 16 bytes needed are present, so the "fmt " chunk is accepted although it declares 20, and
  // the refusal is for the missing data.
  t.push_back(refused("fmt_declares_20_file_ends_after_16",
                      WavBuilder().fmt(kPcm, 1, 22050, 16).size_field(20).bytes(),
                      TAVRIK_ERR_NO_DATA));
  for (size_t size : {0u, 8u, 14u, 15u}) {
    t.push_back(
        refused("short_fmt_" + std::to_string(size),
                WavBuilder().fmt_body(fmt_body(kPcm, 1, 8000, 16, size)).data({1, 2}).bytes(),
                TAVRIK_ERR_BAD_HEADER));
  }
  // All 16 bytes are in the file, but the declared size of 14 is what decides: a chunk that
  // declares less than 16 is refused.
  t.push_back(refused("short_fmt_size_field_14",
                      WavBuilder().fmt(kPcm, 1, 8000, 16).size_field(14).data({1, 2}).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  // A bad "fmt " chunk refuses the file wherever it stands, also when a good one and the data were
  // already found.
  t.push_back(refused("short_fmt_after_good_one",
                      WavBuilder()
                          .fmt(kPcm, 1, 8000, 16)
                          .data({1, 2})
                          .fmt_body(fmt_body(kPcm, 1, 8000, 16, 14))
                          .bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  // A short "fmt " and missing data together: the header code wins.
  t.push_back(
      refused("short_fmt_after_good_one_without_data",
              WavBuilder().fmt(kPcm, 1, 8000, 16).fmt_body(fmt_body(kPcm, 1, 8000, 16, 2)).bytes(),
              TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("huge_chunk_before_fmt",
                      WavBuilder()
                          .chunk("junk", {})
                          .size_field(0xFFFFFFF8u)
                          .fmt(kPcm, 1, 8000, 16)
                          .data({1, 2})
                          .bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("huge_odd_chunk_before_fmt",
                      WavBuilder()
                          .chunk("LIST", {0, 0, 0, 0})
                          .size_field(UINT32_MAX)
                          .fmt(kPcm, 1, 22050, 16)
                          .data({1, 0, 2, 0})
                          .bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  // A "fmt " chunk whose declared 16 bytes the buffer cuts off is refused;
  // nothing past the buffer is read.
  t.push_back(refused("fmt_body_cut_by_end_of_buffer",
                      WavBuilder().data({1, 2}).fmt(kPcm, 1, 8000, 16).drop_last(6).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  // Dropping one byte leaves the second "fmt " with 15 of its 16; the good first one does not
  // stand in for it.
  t.push_back(refused(
      "fmt_body_cut_after_good_fmt",
      WavBuilder().fmt(kPcm, 1, 8000, 16).data({1, 2}).fmt(kPcm, 1, 8000, 16).drop_last(1).bytes(),
      TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("fmt_declares_16_file_ends_after_8",
                      WavBuilder().fmt(kPcm, 1, 22050, 16).truncate(12 + 8 + 8).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
  t.push_back(refused("fmt_declares_16_file_ends_after_15",
                      WavBuilder().fmt(kPcm, 1, 22050, 16).truncate(12 + 8 + 15).bytes(),
                      TAVRIK_ERR_BAD_HEADER));
}

// Field values are passed on as the file declares them; whether the record can then become stereo
// is a separate verdict, stated by no_stereo().
void add_fields(std::vector<Case> *out) {
  auto &t = *out;
  const Bytes four = {1, 0, 2, 0};
  // The "fmt " chunk comes first, so the data of these rows starts at 44.
  auto pcm = [&](uint16_t channels, uint32_t rate, uint16_t bits, const Bytes &data) {
    return WavBuilder().fmt(kPcm, channels, rate, bits).data(data);
  };
  // No channels or no rate: described, but nothing to convert.
  t.push_back(no_stereo(
      borrowed("zero_channels_and_rate_as_declared", pcm(0, 0, 16, {1, 2}), 0, 0, 16, 44, 2)));
  t.push_back(
      no_stereo(borrowed("channels_0_16bit", pcm(0, 22050, 16, four), 0, 22050, 16, 44, 4)));
  // The 8-bit conversion at open goes byte by byte and does not need a channel count: (0 - 128) x
  // 256 = -32768 and (255 - 128) x 256 = 32512. The stereo step does need it and refuses.
  t.push_back(no_stereo(converted("channels_0_8bit", pcm(0, 22050, 8, {0, 0x80, 0xFF}), 0, 22050,
                                  {-32768, 0, 32512})));
  t.push_back(no_stereo(borrowed("rate_0", pcm(1, 0, 16, four), 1, 0, 16, 44, 4)));
  t.push_back(borrowed("rate_max", pcm(1, UINT32_MAX, 16, four), 1, UINT32_MAX, 16, 44, 4));
  // Neither 8 nor 16 bits: no conversion.
  for (uint16_t bits : {0, 12, 65, 0xFFFF}) {
    // Such data is left in place and the depth is reported as declared, even 0 or 0xFFFF.
    t.push_back(no_stereo(borrowed("bits_" + std::to_string(bits), pcm(1, 22050, bits, four), 1,
                                   22050, bits, 44, 4)));
  }
  // Data that is not whole frames.
  t.push_back(no_stereo(
      borrowed("pcm24_stereo_13_bytes", pcm(2, 22050, 24, Bytes(13, 0x11)), 2, 22050, 24, 44, 13)));
  // Seven bytes hold one whole 4-byte frame, and that is enough to convert; the three bytes left
  // over stay in the record's size but give no frame.
  t.push_back(
      borrowed("pcm16_stereo_7_bytes", pcm(2, 22050, 16, Bytes(7, 0x22)), 2, 22050, 16, 44, 7));
  t.push_back(no_stereo(
      borrowed("pcm16_stereo_3_bytes", pcm(2, 22050, 16, {1, 2, 3}), 2, 22050, 16, 44, 3)));
  // One and a half frames: all three bytes become samples at open, and only the stereo step drops
  // the half frame.
  t.push_back(converted("pcm8_stereo_3_bytes", pcm(2, 22050, 8, {0, 0x80, 0xFF}), 2, 22050,
                        {-32768, 0, 32512}));
  t.push_back(converted("pcm8_stereo_48000", pcm(2, 48000, 8, {0x00, 0xFF, 0x80, 0x80, 0x40, 0xC0}),
                        2, 48000, {-32768, 32512, 0, 0, -16384, 16384}));
  // Low rates blow a few bytes up to many frames.
  t.push_back(converted("pcm8_1hz", pcm(1, 1, 8, {0x00, 0x40, 0x80, 0xC0, 0xFF}), 1, 1,
                        {-32768, -16384, 0, 16384, 32512}));
}

// Which format codes and depths are accepted, and whether the data stays in place or is refused.
// 8-bit PCM and 32-bit float, which are converted at open, have their rows in add_conversions().
void add_encodings(std::vector<Case> *out) {
  auto &t = *out;
  const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
  // Left in place; only 8 and 16 bits then convert to stereo.
  const struct {
    const char *name;
    uint16_t format;
    uint16_t bits;
    bool stereo;
  } in_place[] = {
      {"pcm_16", kPcm, 16, true},
      {"pcm_24", kPcm, 24, false},
      {"pcm_32", kPcm, 32, false},
      {"pcm_12", kPcm, 12, false},
      {"pcm_0_bits", kPcm, 0, false},
      {"extensible_16", kExtensible, 16, true},
      {"extensible_24", kExtensible, 24, false},
      {"extensible_32", kExtensible, 32, false},
      {"float_64", kFloat, 64, false},
      // Float that is not 32-bit stays in place; 16-bit float then reads as PCM.
      {"float_16", kFloat, 16, true},
      {"float_8", kFloat, 8, true},
      {"float_24", kFloat, 24, false},
  };
  for (const auto &e : in_place) {
    // Format code 0xFFFE is taken here with a bare 16-byte body, without the extension that
    // usually follows it.
    Case c = borrowed(e.name, WavBuilder().fmt(e.format, 2, 48000, e.bits).data(eight), 2, 48000,
                      e.bits, 44, 8);
    t.push_back(e.stereo ? c : no_stereo(c));
  }
  {
    // 16 bytes of plain fields, 2 for cbSize and 22 of extension make 40; cbSize is the
    // little-endian pair at offset 16, so setting its low byte is enough.
    Bytes ext = fmt_body(kExtensible, 1, 44100, 16, 40);
    ext[16] = 22;  // cbSize
    t.push_back(borrowed_last("extensible_16_with_extension",
                              WavBuilder().fmt_body(ext).data(eight), 1, 44100, 16, 8));
  }
  {
    // The sub-format of the extensible form is not read: a float sub-format
    // is taken as 32-bit PCM and left in place.
    Bytes ext = fmt_body(kExtensible, 2, 44100, 32, 40);
    ext[16] = 22;  // cbSize
    ext[24] = 3;   // the sub-format GUID starts with the float code
    t.push_back(no_stereo(borrowed_last("extensible_float_subformat_in_place",
                                        WavBuilder().fmt_body(ext).data(eight), 2, 44100, 32, 8)));
  }
  const struct {
    const char *name;
    uint16_t format;
    uint16_t bits;
  } refusals[] = {
      {"audio_format_0", 0, 16},
      {"adpcm", 2, 4},
      {"alaw", 6, 8},
      {"mulaw", 7, 8},
      {"mpeg_layer3", 0x55, 16},
      {"upper_hex_abcd", 0xABCD, 16},
      {"audio_format_ffff", 0xFFFF, 16},
      {"audio_format_fffd", 0xFFFD, 16},
  };
  // The data is present and well formed, so the format code is the only ground for refusal. 0xFFFD
  // and 0xFFFF are the neighbours of the accepted 0xFFFE.
  for (const auto &r : refusals) {
    t.push_back(unsupported(r.name, WavBuilder().fmt(r.format, 1, 8000, r.bits).data(eight).bytes(),
                            r.format));
  }
}

void add_conversions(std::vector<Case> *out) {
  auto &t = *out;
  // An 8-bit sample is unsigned with its middle at 0x80, so the answer is (byte - 128) x 256; the
  // top value is 32512, not 32767.
  t.push_back(converted("pcm8_examples",
                        WavBuilder().fmt(kPcm, 1, 8000, 8).data({0x00, 0x80, 0xFF}), 1, 8000,
                        {-32768, 0, 32512}));
  // Nine bytes in two channels are not whole frames, yet each byte gets its sample.
  t.push_back(converted("pcm8_nine_bytes_stereo",
                        WavBuilder()
                            .fmt(kPcm, 2, 11025, 8)
                            .data({0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x40, 0xC0}),
                        2, 11025, {-32768, -32512, -256, 0, 256, 32256, 32512, -16384, 16384}));
  t.push_back(converted("extensible_8_converted",
                        WavBuilder().fmt(kExtensible, 1, 22050, 8).data({0x80, 0x00, 0xFF, 0x7F}),
                        1, 22050, {0, -32768, 32512, -256}));
  {
    Bytes ext = fmt_body(kExtensible, 2, 8000, 8, 40);
    ext[16] = 22;  // cbSize
    t.push_back(converted("extensible_8_with_extension",
                          WavBuilder().fmt_body(ext).data({0x80, 0x81, 0x00, 0xFF}), 2, 8000,
                          {0, 256, -32768, 32512}));
  }
  // A float is multiplied by 32767 and cut towards zero: 0.5 gives 16383.5 and so 16383, -0.75
  // gives -24575.25 and so -24575. Values beyond 1 and -1 are held at 32767 and -32767.
  t.push_back(
      converted("float_examples",
                WavBuilder().fmt(kFloat, 1, 44100, 32).data_f32({0.5f, -2.0f, 1.5f, 0.25f, -0.75f}),
                1, 44100, {16383, -32767, 32767, 8191, -24575}));
  {
    WavBuilder w = WavBuilder().fmt(kFloat, 1, 44100, 32).data_f32({0.5f, -0.25f});
    // Both the bytes and the declared size become 7, so the file agrees with itself; one sample
    // takes 4 bytes and the other 3 are dropped.
    w.drop_last(1).size_field(7);
    t.push_back(converted("float_seven_bytes_one_sample", w, 1, 44100, {16383}));
  }
  // NaN gives -32768, a value no number reaches because the clamp stops at -32767. 0x3F7FFFFF,
  // just below 1, gives 32766 by truncation.
  t.push_back(converted("float_nan_and_infinities",
                        WavBuilder()
                            .fmt(kFloat, 1, 22050, 32)
                            .data_f32_bits({0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F800000,
                                            0xFF800000, 0x3F7FFFFF, 0x80000000, 0x00000001}),
                        1, 22050, {-32768, -32768, -32768, 32767, -32767, 32766, 0, 0}));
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
  // One sample per file, so a wrong answer is named by its case. 2^-14 x 32767 is just below 2 and
  // gives 1; 2^-15 x 32767 is just below 1 and gives 0.
  for (const auto &s : specials) {
    t.push_back(converted(std::string("float_") + s.name,
                          WavBuilder().fmt(kFloat, 1, 8000, 32).data_f32_bits({s.bits}), 1, 8000,
                          {s.sample}));
  }
  // 1 to 3 bytes hold no sample: a block of 0 bytes is asked for and owned.
  for (size_t n = 1; n <= 3; ++n) {
    const WavBuilder w = WavBuilder().fmt(kFloat, 2, 8000, 32).data(Bytes(n, 0x3F));
    // The open succeeds with an owned block and a size of 0, and the stereo step then refuses the
    // empty record.
    t.push_back(
        no_stereo(converted("float_" + std::to_string(n) + "_bytes_no_sample", w, 2, 8000, {})));
    // The same bytes with the heap refusing: null for a request of 0 bytes is a failure too, and
    // the record goes on borrowing the n bytes as 32-bit.
    t.push_back(heap_refuses("float_" + std::to_string(n) + "_bytes_heap_refuses", w, 2, 8000, 32,
                             static_cast<uint32_t>(n)));
  }
  t.push_back(heap_refuses("pcm8_heap_refuses",
                           WavBuilder().fmt(kPcm, 1, 8000, 8).data({1, 2, 3, 4}), 1, 8000, 8, 4));
  t.push_back(heap_refuses("float_heap_refuses",
                           WavBuilder().fmt(kFloat, 2, 96000, 32).data_f32({0.5f, 0.25f}), 2, 96000,
                           32, 8));
  {
    // The conversion's own buffer refused after a successful open.
    Case c = borrowed("stereo_heap_refuses_after_open", canonical(), 1, 22050, 16, 44, 4);
    // 16-bit data is borrowed, so the open itself asks for no block; the refusal is armed for the
    // stereo step.
    c.stereo_fail_at = 1;
    t.push_back(c);
  }
}

// An 8-bit "data" chunk of 2^31 bytes or more cannot double into a 32-bit
// size: 9 without asking the heap, the record filled and borrowing. One byte
// less asks for 0xFFFFFFFE bytes, which no host's heap gives: 9 as well.
void add_huge_inputs(std::vector<Case> *out) {
  // The header alone, 44 bytes. The declared size is the largest there is, so the data size comes
  // from the length of the buffer.
  const WavBuilder header = WavBuilder().fmt(kPcm, 1, 8000, 8).data({}).size_field(UINT32_MAX);
  const struct {
    const char *name;
    uint32_t data_bytes;
    uint32_t kmallocs;
  } sizes[] = {{"pcm8_data_of_2gib", 0x80000000u, 0},
               {"pcm8_data_of_2gib_less_one", 0x7FFFFFFFu, 1}};
  for (const auto &s : sizes) {
    Case c = open_case(s.name, header.bytes());
    // The length the module is told, while `input` holds just the header: 44 + 0x80000000 still
    // fits 32 bits.
    c.sparse_size = static_cast<uint32_t>(header.size()) + s.data_bytes;
    c.code = TAVRIK_ERR_NO_MEMORY;
    c.console = {kDetectedWav};
    // The expected data is left empty; two gigabytes of it are not held in the table.
    c.record = {RecordState::kFilled, 1, 8000, 8, false, 44, s.data_bytes, {}};
    // Both rows end with the same code, and the number of kmalloc calls is what tells them apart:
    // 0x80000000 x 2 is 2^32 and is caught before the heap, 0x7FFFFFFF x 2 fits and reaches it.
    c.open_kmallocs = s.kmallocs;
    out->push_back(c);
  }
}

void add_signatures(std::vector<Case> *out) {
  auto &t = *out;
  // Filled up with zeros to 64 bytes, so that the length cannot be what decides these rows.
  auto padded = [](Bytes head) {
    head.resize(64, 0);
    return head;
  };
  // One byte below the 8 the signature check asks for, although "RIFF" itself is there in full.
  t.push_back(untouched("seven_bytes", {'R', 'I', 'F', 'F', 0, 0, 0}, TAVRIK_ERR_TOO_SMALL));
  t.push_back(untouched("empty_buffer", {}, TAVRIK_ERR_TOO_SMALL));
  // A good file goes with the flag, so the size passed along with the null pointer is a real one
  // and the pointer alone is at fault.
  t.push_back(untouched("null_buffer", canonical().bytes(), TAVRIK_ERR_NULL, kOpenNullBuffer));
  t.push_back(untouched("null_record", canonical().bytes(), TAVRIK_ERR_NULL, kOpenNullRecord));
  t.push_back(detected("ogg", padded({'O', 'g', 'g', 'S'}), "OGG"));
  t.push_back(detected("id3", padded({'I', 'D', '3', 4}), "MP3(ID3)"));
  t.push_back(detected("mp3_sync", padded({0xFF, 0xFB, 0x90, 0}), "MP3(sync)"));
  // The shortest buffer that is looked at.
  t.push_back(detected("ogg_eight_bytes", {'O', 'g', 'g', 'S', 0, 0, 0, 0}, "OGG"));
  // Near misses of a signature, and the bytes shown in upper-case hex.
  t.push_back(unknown("mp3_sync_fffa", padded({0xFF, 0xFA, 0x90, 0}), "FF FA 90 00"));
  // FF followed by FB is what the "MP3(sync)" row has; F3 in its place counts as unknown.
  t.push_back(unknown("mp3_sync_fff3", {0xFF, 0xF3, 0x14, 0xC4, 0, 0, 0, 0}, "FF F3 14 C4"));
  // format_name() has a name for FLAC, but its signature is not among those detected.
  t.push_back(unknown("flac", padded({'f', 'L', 'a', 'C'}), "66 4C 61 43"));
  t.push_back(unknown("riff_lower_case", {'r', 'i', 'f', 'f', 0, 0, 0, 0}, "72 69 66 66"));
  t.push_back(unknown("id_two_bytes", {'I', 'D', '4', 0, 0, 0, 0, 0}, "49 44 34 00"));
  t.push_back(unknown("eight_zero_bytes", Bytes(8, 0), "00 00 00 00"));
  t.push_back(
      unknown("high_bytes", {0xAB, 0xCD, 0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, "AB CD EF 01"));
}

// Records handed straight to tavrik_to_stereo16: the worked examples, then
// refusals (no_stereo: null back, out_size unwritten, nothing allocated).
void add_records(std::vector<Case> *out) {
  auto &t = *out;
  {
    // At half of 44100 Hz each input frame gives two output frames, the second half way to the
    // next: (-1000 + 32767) / 2 = 15883.5 is cut to 15883. After the last frame there is nothing
    // to move towards, so 32767 is held.
    Case c = record("mono16_22050", s16({0, 1000, -1000, 32767}), 1, 22050, 16);
    t.push_back(stereo_mono(c, {0, 500, 1000, 0, -1000, 15883, 32767, 32767}));
  }
  {
    // The half-way point between 0 and -1 truncates to 0.
    Case c = record("mono16_22050_half_way_truncates", s16({0, -1}), 1, 22050, 16);
    t.push_back(stereo_mono(c, {0, 0, -1, -1}));
  }
  {
    // At 44100 Hz each output frame is an input frame, and both channels come through unchanged.
    Case c = record("stereo16_44100", s16({1, 2, 3, 4}), 2, 44100, 16);
    t.push_back(stereo_frames(c, {1, 2, 3, 4}));
  }
  {
    // Of more than two channels the first is taken for both sides in this answer: 10 from the
    // first frame and 40 from the second.
    Case c = record("three_channels_44100", s16({10, 20, 30, 40, 50, 60}), 3, 44100, 16);
    t.push_back(stereo_mono(c, {10, 40}));
  }
  {
    // Three frames at 48000 Hz make 3 x 44100 / 48000 = 2.76, so 2. The second lies at input
    // position 1.088, between 0 and -16384 on the left, which gives -1448.
    Case c = record("stereo8_48000", {0x00, 0xFF, 0x80, 0x80, 0x40, 0xC0}, 2, 48000, 8);
    t.push_back(stereo_frames(c, {-32768, 32512, -1448, 1448}));
  }
  {
    // 44100 / 96000 is less than one frame, but a record with a whole frame gives at least one.
    Case c = record("mono16_96000_one_frame", s16({5}), 1, 96000, 16);
    t.push_back(stereo_mono(c, {5}));
  }
  {
    // 2 x 44100 / 8000 gives 11 frames. From the seventh on, the position is past the last input
    // frame and its value, 32512, is held.
    Case c = record("mono8_8000", {0x00, 0xFF}, 1, 8000, 8);
    t.push_back(stereo_mono(
        c, {-32768, -20927, -9085, 2756, 14598, 26439, 32512, 32512, 32512, 32512, 32512}));
  }
  {
    // The step between the samples is 65535, too wide for 16 bits, and three quarters of it in
    // 65536ths, 65535 x 49152, is too wide for a signed 32-bit product.
    Case c = record("mono16_11025_full_scale", s16({-32768, 32767}), 1, 11025, 16);
    t.push_back(stereo_mono(c, {-32768, -16385, -1, 16383, 32767, 32767, 32767, 32767}));
  }
  {
    // 96000 x 65536 does not fit 32 bits.
    Case c =
        record("rate_times_65536_past_32_bits", s16({0, 1000, 2000, 3000, 4000}), 1, 96000, 16);
    // 5 x 44100 / 96000 gives 2 frames; the second lies at 96000 / 44100 = 2.1769, so 2000 +
    // 0.1769 x 1000 is cut to 2176.
    t.push_back(stereo_mono(c, {0, 2176}));
  }
  {
    // The smallest output from the widest rate: one frame, the first of the input.
    Case c = record("rate_max_one_frame", s16({5, 6, 7}), 1, UINT32_MAX, 16);
    t.push_back(stereo_mono(c, {5}));
  }
  {
    // 88200 Hz: output frame i is input frame 2i, and 100000 frames x 44100
    // does not fit 32 bits.
    Bytes bytes(100000);
    // The i / 256 term shifts the pattern every 256 bytes; without it the bytes would repeat, and
    // a read from a wrong position could go unnoticed.
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    t.push_back(record("in_frames_times_44100_past_32_bits", bytes, 1, 88200, 8));
  }
  // Two frames make 2 x 44100 / 48000 = 1.84, so one output frame. The answer is not written out
  // and comes from the model.
  t.push_back(
      record("six_channels_48000", s16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 6, 48000, 16));

  const Bytes four = {1, 2, 3, 4};
  t.push_back(no_stereo(record("stereo_null_data", four, 1, 44100, 16, kRecordNullData)));
  t.push_back(no_stereo(record("stereo_null_record", four, 2, 44100, 16, kRecordNullInfo)));
  // The record itself would convert; the missing out_size is the whole reason for refusal.
  t.push_back(no_stereo(record("stereo_null_out_size", four, 2, 44100, 16, kRecordNullOutSize)));
  t.push_back(no_stereo(record("zero_data_size", {}, 1, 44100, 16)));
  t.push_back(no_stereo(record("zero_channels", four, 0, 44100, 16)));
  t.push_back(no_stereo(record("zero_rate", four, 1, 0, 16)));
  t.push_back(no_stereo(record("zero_bits", four, 1, 44100, 0)));
  t.push_back(no_stereo(record("bits_24", Bytes(6, 0), 1, 44100, 24)));
  t.push_back(no_stereo(record("bits_32_float_left_in_place", Bytes(8, 0), 1, 48000, 32)));
  t.push_back(no_stereo(record("bits_64", Bytes(16, 0), 2, 44100, 64)));
  // One byte short of a frame, as in the rows that follow: a frame takes 2 bytes here, then 4, 6
  // and 12.
  t.push_back(no_stereo(record("mono16_one_byte", {7}, 1, 44100, 16)));
  t.push_back(no_stereo(record("stereo16_three_bytes", {1, 2, 3}, 2, 22050, 16)));
  t.push_back(no_stereo(record("six_channels_8bit_five_bytes", Bytes(5, 128), 6, 8000, 8)));
  t.push_back(no_stereo(record("six_channels_16bit_eleven_bytes", Bytes(11, 0), 6, 48000, 16)));
  // Out frames above the limit: 24348 x 44100 = 1073746800, and 300000 x
  // 44100 / 3 = 4410000000 (above 32 bits too).
  t.push_back(no_stereo(record("mono8_1hz_24348_bytes", Bytes(24348, 128), 1, 1, 8)));
  // Cut to 32 bits, 4410000000 would be 115032704 and pass for a count within the limit.
  t.push_back(no_stereo(record("mono8_3hz_300000_bytes", Bytes(300000, 128), 1, 3, 8)));
  // 48696 bytes are 24348 frames of 2 bytes, the same count as the 8-bit row above: the limit is
  // on frames, not on input bytes.
  t.push_back(no_stereo(record("mono16_1hz_24348_frames", Bytes(48696, 0), 1, 1, 16)));
  // Records claiming far more than is there: refused without a read.
  t.push_back(no_stereo(claiming("claims_2gib_mono16_44100", 1, 44100, 16, 0x80000000u)));
  t.push_back(no_stereo(claiming("claims_4gib_stereo16_8000", 2, 8000, 16, UINT32_MAX)));
  // At 44100 Hz in 8-bit mono one byte is one output frame, so the claimed size is the frame
  // count: 0x40000000 frames would need 2^32 bytes.
  t.push_back(no_stereo(claiming("one_frame_past_the_limit", 1, 44100, 8, kFrameLimit + 1)));
  {
    // At the limit the converter asks for 0xFFFFFFFC bytes: null, still
    // without a read.
    Case c = claiming("exactly_the_frame_limit", 1, 44100, 8, kFrameLimit);
    t.push_back(heap_cannot_give(c));
  }
  {
    // 24347 x 44100 = 1073702700 frames is within the limit, so kmalloc is
    // asked; refusing it gives null.
    Case c = record("largest_count_below_the_limit_heap_refuses", Bytes(24347, 128), 1, 1, 8);
    // The refusal is injected, so no host has to find the 4294810800 bytes, and complete_stereo()
    // works out no frames.
    c.stereo_fail_at = 1;
    t.push_back(c);
  }
  // The same rate, a lower and a higher one: each way through the conversion has to report the
  // refused block.
  for (uint32_t rate : {44100u, 22050u, 48000u}) {
    Case c = record("heap_refuses_at_" + std::to_string(rate), s16({0, 1000, -1000, 32767}), 1,
                    rate, 16);
    c.stereo_fail_at = 1;
    t.push_back(c);
  }
}

// Files written by SoX and Python's wave module (tests/data/make-fixtures);
// chunk offsets and sizes as the files hold them.
void add_fixtures(std::vector<Case> *out) {
  const struct {
    const char *file;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;  // as the file declares
    uint32_t data_offset;
    uint32_t data_size;  // as the file declares
    bool stereo;         // tavrik_to_stereo16 converts the record
  } fixtures[] = {
      {"sox_u8_mono_8000.wav", 1, 8000, 8, 44, 400, true},
      {"sox_u8_stereo_11025.wav", 2, 11025, 8, 44, 662, true},
      {"python_u8_mono_11025.wav", 1, 11025, 8, 44, 407, true},
      {"sox_s16_stereo_22050.wav", 2, 22050, 16, 44, 2644, true},
      {"python_s16_stereo_16000.wav", 2, 16000, 16, 44, 2560, true},
      {"sox_s16_6ch_48000.wav", 6, 48000, 16, 80, 5760, true},
      {"sox_s24_mono_16000.wav", 1, 16000, 24, 80, 1440, false},
      {"sox_f32_mono_11025.wav", 1, 11025, 32, 58, 2204, true},
      {"sox_f32_stereo_44100.wav", 2, 44100, 32, 58, 7056, true},
  };
  for (const auto &f : fixtures) {
    const Bytes file = read_fixture(f.file);
    std::string name = std::string("file_") + f.file;
    // Takes off four characters, so each file name in the list must end in ".wav".
    name.resize(name.size() - 4);  // ".wav"
    const Bytes chunk(file.begin() + f.data_offset, file.begin() + f.data_offset + f.data_size);
    // 8-bit and float files are converted at open, and their samples come from the models, applied
    // to the file's own chunk. The other depths, 16 and 24 here, are borrowed where they lie.
    Case c = f.bits == 8 ? converted(name, file, f.channels, f.rate, models::pcm8_samples(chunk))
             : f.bits == 32
                 ? converted(name, file, f.channels, f.rate, models::float_samples(chunk))
                 : borrowed(name, file, f.channels, f.rate, f.bits, f.data_offset, f.data_size);
    // Marks the case as a file of tests/data; corpus() in case_pack leaves such cases out.
    c.fixture = f.file;
    out->push_back(f.stereo ? c : no_stereo(c));
  }
}

void add_lookups(std::vector<Case> *out) {
  Case c;
  c.name = "lookups";
  c.kind = kLookup;
  // The ten known codes, then 10 as the first beyond them, and negative and extreme values, which
  // must not be used as an index.
  for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100, -1, INT32_MIN, INT32_MAX}) {
    c.result_strs.push_back({code, result_text(code)});
  }
  const char *names[] = {"UNKNOWN", "WAV", "OGG", "MP3", "FLAC", "RAW PCM"};
  // The position in `names` is the format type, so the list must stay in the order of the type
  // numbers.
  for (uint32_t type = 0; type <= 5; ++type) c.format_names.push_back({type, names[type]});
  // 0x80000000 and UINT32_MAX: INT32_MIN and -1 passed as unsigned.
  for (uint32_t type : {6u, 0x7FFFFFFFu, 0x80000000u, UINT32_MAX}) {
    c.format_names.push_back({type, "UNKNOWN"});
  }
  out->push_back(c);
}

// Set by complete_stereo() and read by build() after its loop, so one run names every row that
// disagrees before it aborts.
bool g_disagreements = false;

// The stereo answers the table does not write out, from the model; the
// kmalloc calls the conversion makes.
void complete_stereo(Case *c) {
  ExpectedStereo &s = c->stereo;
  tavrik_info info = {};
  if (c->kind == kOpen) {
    // The runner converts only after a successful open; `called` stays unset, and the transcript
    // gets no stereo line.
    if (c->code != TAVRIK_OK) return;
    // The model reads the expected record, not the input file, so a converted case is planned from
    // its 16-bit samples.
    info = {TAVRIK_FMT_WAV,        c->record.channels,  c->record.rate,         c->record.bits,
            c->record.data.data(), c->record.data_size, c->record.owned ? 1 : 0};
  } else if (c->kind == kRecord) {
    info = {TAVRIK_FMT_WAV,
            c->channels,
            c->rate,
            c->bits,
            (c->flags & kRecordNullData) ? nullptr : c->input.data(),
            c->data_size,
            0};
  } else {
    return;
  }
  s.called = true;
  // The verdict is the row's; the model only has to agree with it.
  const stereo_plan::Plan plan = stereo_plan::plan(info);
  // The model is given a record of its own and cannot see that the call passes null for the record
  // or for out_size, so that is added here.
  const bool null_argument = (c->flags & (kRecordNullInfo | kRecordNullOutSize)) != 0;
  // Checked both ways: a row marked refused that would convert, and an unmarked one that would
  // not. Neither verdict replaces the other; the table is not built until they agree.
  if (s.refused != (plan.refused || null_argument)) {
    fprintf(stderr, "case table: %s %s, the conversion model %s\n", c->name.c_str(),
            s.refused ? "is stated refused" : "is not stated refused",
            s.refused ? "converts it" : "refuses it");
    g_disagreements = true;
    return;
  }
  if (s.refused) {
    s.converted = false;
    return;
  }
  if (c->stereo_kmallocs != 0) return;  // the heap cannot give the block
  // The conversion asks for one block, its output, and the call counts also when the heap refuses
  // it.
  c->stereo_kmallocs = 1;
  if (c->stereo_fail_at == 1) {
    s.converted = false;
    // Drops an answer the row may have written out, since no samples come back.
    s.samples.clear();
    return;
  }
  if (s.converted) return;  // written out by the case
  s.converted = true;
  // The size comes from the plan and the samples from the loop below, two per frame, so both
  // describe the same number of frames.
  s.out_size = plan.out_bytes();
  const uint64_t step = stereo_plan::step_of(info);
  s.samples.reserve(plan.out_frames * 2);
  for (uint64_t i = 0; i < plan.out_frames; ++i) {
    const stereo_plan::Frame f = stereo_plan::expected_frame(info, plan, step, i);
    s.samples.push_back(static_cast<int16_t>(f.left));
    s.samples.push_back(static_cast<int16_t>(f.right));
  }
}

std::vector<Case> build() {
  std::vector<Case> t;
  add_signatures(&t);
  add_layout(&t);
  add_fields(&t);
  add_encodings(&t);
  add_conversions(&t);
  add_huge_inputs(&t);
  add_fixtures(&t);
  add_records(&t);
  add_lookups(&t);
  std::set<std::string> names;
  // Has to come after all the groups are added: it completes the rows in place, and some builders
  // leave the stereo answer open.
  for (Case &c : t) complete_stereo(&c);
  if (g_disagreements) abort();
  for (Case &c : t) {
    // insert() reports false for a name already in the set. Names label the cases in the
    // transcript and are the file names of the fuzz seeds, where a second one would write over the
    // first.
    if (!names.insert(c.name).second) {
      fprintf(stderr, "case table: the name %s is used twice\n", c.name.c_str());
      abort();
    }
  }
  return t;
}

}  // namespace

const std::vector<Case> &table() {
  // Built on the first call and kept until the program ends, so references and pointers to its
  // cases stay good, as packed_cases() needs.
  static const std::vector<Case> cases = build();
  return cases;
}

std::string result_text(int32_t code) {
  // The position is the result code, so the order must follow the codes: 9 is "Out of memory". The
  // texts are the table's own and are not fetched from the module, which lets them check it.
  static const char *const kTexts[] = {"OK",
                                       "Null input",
                                       "Too small",
                                       "Bad magic",
                                       "Unsupported format",
                                       "Unsupported encoding",
                                       "Bad header",
                                       "No data",
                                       "Truncated",
                                       "Out of memory"};
  // The lower bound matters as much as the upper one: -1 and INT32_MIN are looked up too and must
  // not reach the array.
  return code >= 0 && code <= 9 ? kTexts[code] : "Unknown error";
}

}  // namespace cases
