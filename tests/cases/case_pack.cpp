// case_pack: the case table turned into files.
//
//   case_pack pack OUT        the case pack the runners read
//   case_pack expected OUT    the transcript the table's answers call for
//   case_pack corpus DIR      fuzz seeds: DIR/open/NAME (inputs of tavrik_open)
//                             and DIR/stereo16/NAME (records, in fuzz_stereo16's layout)
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "case_pack_format.h"
#include "case_runner.h"
#include "case_table.h"

namespace {

using cases::Case;
using Bytes = std::vector<uint8_t>;

// ---- the pack -----------------------------------------------------------------

class PackWriter {
 public:
  void u8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { le(v, 2); }
  void u32(uint32_t v) { le(v, 4); }
  void raw(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  // Writes the length, zeros up to a multiple of 4, the bytes, and zeros again; Reader::bytes in
  // the runner skips the same two paddings, also for an empty string. With the length ending at
  // position 30, two zeros follow and the bytes start at 32.
  void byte_string(const Bytes &b) {
    u32(static_cast<uint32_t>(b.size()));
    align();
    raw(b.data(), b.size());
    align();
  }
  const Bytes &bytes() const { return bytes_; }

 private:
  // Low byte first, and just `width` bytes of the value: 0x0102 at width 2 gives 02 01, and bits
  // above the width are dropped.
  void le(uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Counts from this writer's first byte, so one PackWriter has to hold the whole pack for the
  // alignment to be the pack's own.
  void align() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  Bytes bytes_;
};

// The pointers lead into the vector that cases::table() keeps for the life of the program. pack()
// and expected() both take this list, so the transcript has the pack's case count and order.
std::vector<const Case *> packed_cases() {
  std::vector<const Case *> out;
  for (const Case &c : cases::table()) {
    if (c.in_pack()) out.push_back(&c);
  }
  return out;
}

Bytes pack() {
  const std::vector<const Case *> list = packed_cases();
  PackWriter w;
  w.raw(cases::kPackMagic, sizeof cases::kPackMagic);
  w.u32(cases::kPackVersion);
  w.u32(static_cast<uint32_t>(list.size()));
  for (const Case *c : list) {
    w.u8(c->kind);
    w.u8(c->flags);
    // The runner stops at a name longer than kMaxNameLength, so names in the table must keep
    // within it.
    w.u16(static_cast<uint32_t>(c->name.size()));
    w.raw(c->name.data(), c->name.size());
    // The pack has no field tags, so order and widths here must be those that run_case, run_record
    // and run_lookup read; one field more or less shifts everything after it.
    switch (c->kind) {
      case cases::kOpen:
        w.u32(c->open_fail_at);
        w.u32(c->stereo_fail_at);
        w.byte_string(c->input);
        break;
      case cases::kRecord:
        w.u16(c->channels);
        w.u16(c->bits);
        w.u32(c->rate);
        // Written apart from the input's own length, since a record may claim more bytes than it
        // has.
        w.u32(c->data_size);
        w.u32(c->stereo_fail_at);
        w.byte_string(c->input);
        break;
      case cases::kLookup:
        w.u32(static_cast<uint32_t>(c->result_strs.size()));
        // A negative code keeps its bit pattern: -1 goes out as FF FF FF FF, and the runner casts
        // it back to int32_t.
        for (const auto &r : c->result_strs) w.u32(static_cast<uint32_t>(r.first));
        w.u32(static_cast<uint32_t>(c->format_names.size()));
        for (const auto &f : c->format_names) w.u32(f.first);
        break;
    }
  }
  return w.bytes();
}

// ---- the expected transcript ------------------------------------------------------

std::string hex8(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "%08x", v);
  return text;
}

uint32_t sum_of(const void *p, size_t n) {
  return cases::checksum(static_cast<const uint8_t *>(p), static_cast<uint32_t>(n));
}

// The "record" or "closed" line; `closed` gives the record after tavrik_close.
std::string record_line(const char *label, const cases::ExpectedRecord &r, bool closed) {
  std::string line = label;
  switch (r.state) {
    case cases::RecordState::kUntouched:
      return line + " untouched";
    case cases::RecordState::kCleared:
      return line + " cleared";
    case cases::RecordState::kFilled:
      break;
  }
  line += " format=1 channels=" + std::to_string(r.channels) + " rate=" + std::to_string(r.rate) +
          " bits=" + std::to_string(r.bits);
  // Closing gives back an owned block, and the record then reads null, 0 and 0. A borrowed record
  // falls through and reads as it did before the close.
  if (r.owned && closed) return line + " data=null size=0 owns=0";
  line += r.owned ? " data=block" : " data=input+" + std::to_string(r.data_offset);
  line += " size=" + std::to_string(r.data_size) + " owns=" + (r.owned ? "1" : "0");
  return line + " sum=" + hex8(sum_of(r.data.data(), r.data.size()));
}

// Follows the runner's order of calls line for line; a change to the lines of run_open, run_record
// or run_lookup needs the same change here.
void expected_lines(const Case &c, std::vector<std::string> *out) {
  out->push_back("case " + c.name);
  if (c.kind == cases::kLookup) {
    for (const auto &r : c.result_strs) {
      out->push_back("result_str " + std::to_string(r.first) + " " + r.second);
    }
    for (const auto &f : c.format_names) {
      out->push_back("format_name " + std::to_string(f.first) + " " + f.second);
    }
    return;
  }
  if (c.kind == cases::kOpen) {
    out->push_back("open " + std::to_string(c.code) + " " + cases::result_text(c.code));
    for (const std::string &line : c.console) out->push_back("console " + line);
    // Without a record the runner has nothing to describe, convert or close, and goes straight to
    // the live count.
    if (c.flags & cases::kOpenNullRecord) {
      out->push_back("live 0");
      return;
    }
    out->push_back(record_line("record", c.record, false));
  }
  if (c.stereo.called) {
    if (c.stereo.converted) {
      out->push_back("stereo size=" + std::to_string(c.stereo.out_size) +
                     " sum=" + hex8(sum_of(c.stereo.samples.data(), c.stereo.samples.size() * 2)));
    } else {
      out->push_back("stereo refused");
    }
  }
  // The runner does not close a record that still holds its fill pattern, so there is no line for
  // it. A cleared record is closed and reads "closed cleared".
  if (c.kind == cases::kOpen && c.record.state != cases::RecordState::kUntouched) {
    out->push_back(record_line("closed", c.record, true));
  }
  out->push_back("live 0");
}

std::string expected() {
  const std::vector<const Case *> list = packed_cases();
  std::vector<std::string> lines = {"cases begin " + std::to_string(list.size())};
  for (const Case *c : list) expected_lines(*c, &lines);
  lines.push_back("cases end");
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

// ---- the fuzz seeds ----------------------------------------------------------------

// A record in fuzz_stereo16's input layout: channels (u16), rate (u32), bits
// selector (u8: 0 for 8, 1 for 16, else 0x80 | bits), flags (u8: 1 = null
// data), data size (u32), the sample bytes.
Bytes stereo16_seed(const Case &c) {
  // The fields take 2 + 4 + 1 + 1 + 4 = 12 bytes and the samples follow up to the end, with no
  // length or padding, so byte_string does not fit here.
  PackWriter w;
  w.u16(c.channels);
  w.u32(c.rate);
  // 24 bits give 0x98. Just the low seven bits are kept, so 0xFFFF gives 0xFF.
  w.u8(c.bits == 8 ? 0 : c.bits == 16 ? 1 : 0x80 | (c.bits & 0x7F));
  w.u8((c.flags & cases::kRecordNullData) ? 1 : 0);
  w.u32(c.data_size);
  w.raw(c.input.data(), c.input.size());
  return w.bytes();
}

bool write_file(const std::string &path, const void *data, size_t size) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    fprintf(stderr, "case_pack: %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  const bool ok = fwrite(data, 1, size, f) == size;
  // fclose comes first in the condition so that the file is closed after a short write too; its
  // result counts because buffered bytes may fail to reach the disk only then.
  return fclose(f) == 0 && ok;
}

bool make_dir(const std::string &path) {
  // An existing directory is fine, so the corpus can be written again into the same place. mkdir
  // makes one level, which is why corpus() makes the parent first.
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  fprintf(stderr, "case_pack: %s: %s\n", path.c_str(), strerror(errno));
  return false;
}

// Seeds above this size are left out: the fuzzer works on small inputs, and
// the large cases are refusals by size that the table's tests cover.
constexpr size_t kMaxSeedBytes = 32 * 1024;

// Inputs the fuzz targets can take: fixtures are seeds already (tests/data),
// null pointers and sparse inputs are no bytes.
bool corpus(const std::string &dir) {
  if (!make_dir(dir) || !make_dir(dir + "/open") || !make_dir(dir + "/stereo16")) return false;
  for (const Case &c : cases::table()) {
    if (!c.in_pack() || !c.fixture.empty() || c.input.size() > kMaxSeedBytes) continue;
    // The fail_at fields are not looked at: a case whose heap refuses still has an input worth
    // seeding.
    if (c.kind == cases::kOpen && c.flags == 0) {
      if (!write_file(dir + "/open/" + c.name, c.input.data(), c.input.size())) return false;
    } else if (c.kind == cases::kRecord &&
               (c.flags & (cases::kRecordNullInfo | cases::kRecordNullOutSize)) == 0) {
      // Null data stays in, unlike the other two flags, because the seed layout has a flag for it.
      const Bytes seed = stereo16_seed(c);
      if (!write_file(dir + "/stereo16/" + c.name, seed.data(), seed.size())) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // A wrong argument count leaves the verb empty, which matches none of the verbs below and ends
  // at the usage text with exit code 2. A failed write exits with 1.
  const std::string verb = argc == 3 ? argv[1] : "";
  if (verb == "pack") {
    const Bytes bytes = pack();
    return write_file(argv[2], bytes.data(), bytes.size()) ? 0 : 1;
  }
  if (verb == "expected") {
    const std::string text = expected();
    return write_file(argv[2], text.data(), text.size()) ? 0 : 1;
  }
  if (verb == "corpus") return corpus(argv[2]) ? 0 : 1;
  fprintf(stderr, "usage: case_pack pack|expected OUT, or case_pack corpus DIR\n");
  return 2;
}
