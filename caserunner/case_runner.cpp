// The case runner: reads a case pack through one bounds-checked reader, makes
// the calls each case asks for and writes what came back as transcript lines.
// Freestanding, so the ring-0 test kernel compiles it as it is: no allocation,
// no library calls, no floating point; the pack is read through klib's
// reader and numbers are written by its text writer. Nothing that differs
// between hosts (addresses, heap ids) reaches the transcript: data pointers
// are written relative to the input they borrow from.
#include "case_runner.h"

#include "case_pack_format.h"
#include "byte_reader.h"
#include "text_writer.h"

namespace cases {
namespace {

// ---- reading the pack ---------------------------------------------------------

// A cursor over the pack that remembers its first failure; the bounds are
// klib's reader's.
class Reader {
 public:
  Reader(const uint8_t *data, uint32_t size) : bytes_(data, size) {}

  bool ok() const { return ok_; }
  const char *why() const { return why_; }
  bool at_end() const { return pos_ == bytes_.size(); }

  uint32_t u8() { return le(1); }
  uint32_t u16() { return le(2); }
  uint32_t u32() { return le(4); }
  // n raw bytes in place, or null (and the reader failed) when fewer remain.
  const uint8_t *take(uint32_t n, const char *what) {
    if (!ok_ || !bytes_.has(pos_, n)) {
      fail(what);
      return nullptr;
    }
    const uint8_t *p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  // A length-prefixed byte string, aligned to 4 on both sides.
  const uint8_t *bytes(uint32_t *length) {
    *length = u32();
    align(4);
    const uint8_t *p = take(*length, "byte string runs past the end");
    align(4);
    return p;
  }
  void fail(const char *why) {
    if (ok_) why_ = why;
    ok_ = false;
  }

 private:
  uint32_t le(uint32_t width) {
    uint32_t value = 0;
    bool read = ok_;
    if (width == 1) {
      uint8_t v = 0;
      read = read && bytes_.u8(pos_, &v);
      value = v;
    } else if (width == 2) {
      uint16_t v = 0;
      read = read && bytes_.u16(pos_, &v);
      value = v;
    } else {
      read = read && bytes_.u32(pos_, &value);
    }
    if (!read) {
      fail("field runs past the end");
      return 0;
    }
    pos_ += width;
    return value;
  }
  void align(uint32_t to) {
    const uint32_t pad = (to - pos_ % to) % to;
    take(pad, "padding runs past the end");
  }

  klib::ByteReader bytes_;
  uint32_t pos_ = 0;
  bool ok_ = true;
  const char *why_ = "";
};

// ---- writing the transcript ----------------------------------------------------

// One transcript line, built up piece by piece and written with its line feed.
// A line longer than the buffer is written in parts; only the last has the
// line feed.
class Line {
 public:
  explicit Line(const HostHooks &host) : host_(host) {}
  ~Line() {
    put('\n');
    flush();
  }
  Line(const Line &) = delete;
  Line &operator=(const Line &) = delete;

  Line &text(const char *s) {
    while (*s) put(*s++);
    return *this;
  }
  Line &text(const char *s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put(s[i]);
    return *this;
  }
  // Numbers by klib's text writer.
  Line &dec(uint32_t v) {
    return number([v](klib::TextWriter &w) { w.dec(v); });
  }
  Line &sdec(int32_t v) {
    return number([v](klib::TextWriter &w) { w.sdec(v); });
  }
  Line &hex8(uint32_t v) {
    return number([v](klib::TextWriter &w) { w.hex_digits(v, 8, false); });
  }
  // " key=value" pieces of a record line.
  Line &field(const char *key, uint32_t v) { return text(" ").text(key).text("=").dec(v); }

 private:
  template <class Write>
  Line &number(Write write) {
    char digits[24];
    klib::TextWriter w(digits, sizeof digits);
    write(w);
    return text(digits, w.finish());
  }
  void put(char c) {
    if (len_ == sizeof buf_) flush();
    buf_[len_++] = c;
  }
  void flush() {
    if (len_ != 0) host_.write(host_.ctx, buf_, len_);
    len_ = 0;
  }

  const HostHooks &host_;
  char buf_[128];
  uint32_t len_ = 0;
};

// Whatever the module printed since the last call, one "console" line per
// line of text; text without a final line feed is marked as such.
void write_console(const HostHooks &host) {
  char text[512];
  const uint32_t n = host.take_console(host.ctx, text, sizeof text);
  uint32_t start = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] != '\n') continue;
    Line(host).text("console ").text(text + start, i - start);
    start = i + 1;
  }
  if (start < n) Line(host).text("console-unterminated ").text(text + start, n - start);
}

// Byte pattern a record holds before tavrik_open, so that "left as it was"
// and "cleared" read differently.
constexpr uint8_t kUntouchedByte = 0x5A;
// What out_size holds before tavrik_to_stereo16, so a refusal that writes it
// shows.
constexpr uint32_t kUntouchedOutSize = 0xA5A5A5A5u;

void fill(tavrik_info *info, uint8_t byte) {
  volatile uint8_t *p = reinterpret_cast<volatile uint8_t *>(info);
  for (uint32_t i = 0; i < sizeof *info; ++i) p[i] = byte;
}

bool all_bytes(const tavrik_info &info, uint8_t byte) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&info);
  for (uint32_t i = 0; i < sizeof info; ++i) {
    if (p[i] != byte) return false;
  }
  return true;
}

// Where a record's data is: inside the input (as an offset), in a block of
// the module's, or nowhere. Returns true when its bytes may be read.
bool write_data_place(Line &line, const tavrik_info &info, const uint8_t *input,
                      uint32_t input_size) {
  line.text(" data=");
  if (info.data == nullptr) {
    line.text("null");
    return false;
  }
  const uintptr_t p = reinterpret_cast<uintptr_t>(info.data);
  const uintptr_t base = reinterpret_cast<uintptr_t>(input);
  if (input != nullptr && p >= base && p - base <= input_size) {
    const uint32_t offset = static_cast<uint32_t>(p - base);
    line.text("input+").dec(offset);
    return info.data_size <= input_size - offset;
  }
  if (info.owns_data == 1) {
    line.text("block");
    return true;
  }
  line.text("elsewhere");
  return false;
}

void write_record(const HostHooks &host, const char *label, const tavrik_info &info,
                  const uint8_t *input, uint32_t input_size) {
  Line line(host);
  line.text(label);
  if (all_bytes(info, kUntouchedByte)) {
    line.text(" untouched");
    return;
  }
  if (all_bytes(info, 0)) {
    line.text(" cleared");
    return;
  }
  line.text(" format=").sdec(info.format);
  line.field("channels", info.channels).field("rate", info.sample_rate);
  line.field("bits", info.bits_per_sample);
  const bool readable = write_data_place(line, info, input, input_size);
  line.field("size", info.data_size).text(" owns=").sdec(info.owns_data);
  if (readable) line.text(" sum=").hex8(checksum(info.data, info.data_size));
}

// tavrik_to_stereo16 with the n-th kmalloc call refused (0: none); the output
// is summed and handed back to the host.
void convert(const TavrikCalls &calls, const HostHooks &host, const tavrik_info *info,
             bool null_out_size, uint32_t fail_at) {
  uint32_t out_size = kUntouchedOutSize;
  if (fail_at != 0) host.fail_kmalloc_at(host.ctx, fail_at);
  int16_t *out = calls.to_stereo16(info, null_out_size ? nullptr : &out_size);
  if (fail_at != 0) host.fail_kmalloc_at(host.ctx, 0);
  {
    Line line(host);
    if (out == nullptr) {
      line.text("stereo refused");
      if (out_size != kUntouchedOutSize) line.text(", out_size written ").dec(out_size);
    } else if (null_out_size) {
      line.text("stereo gave a buffer without a size");
    } else {
      line.text("stereo size=").dec(out_size);
      line.text(" sum=").hex8(checksum(reinterpret_cast<const uint8_t *>(out), out_size));
    }
  }
  if (out != nullptr) host.kfree(host.ctx, out);
  write_console(host);
}

void write_live(const HostHooks &host, uint32_t live_before) {
  Line(host).text("live ").dec(host.live_blocks(host.ctx) - live_before);
}

void write_case_name(const HostHooks &host, const char *name, uint32_t length) {
  Line(host).text("case ").text(name, length);
}

// Open, convert when the open succeeded, close: the lines of one input.
void run_open(const uint8_t *input, uint32_t size, uint8_t flags, uint32_t open_fail_at,
              uint32_t stereo_fail_at, const TavrikCalls &calls, const HostHooks &host) {
  const uint32_t live_before = host.live_blocks(host.ctx);
  const uint8_t *buffer = (flags & kOpenNullBuffer) ? nullptr : input;
  tavrik_info info;
  fill(&info, kUntouchedByte);
  tavrik_info *record = (flags & kOpenNullRecord) ? nullptr : &info;

  if (open_fail_at != 0) host.fail_kmalloc_at(host.ctx, open_fail_at);
  const int32_t code = calls.open(buffer, size, record);
  if (open_fail_at != 0) host.fail_kmalloc_at(host.ctx, 0);
  Line(host).text("open ").sdec(code).text(" ").text(calls.result_str(code));
  write_console(host);
  if (record == nullptr) {
    write_live(host, live_before);
    return;
  }
  write_record(host, "record", info, input, size);
  if (code == TAVRIK_OK) convert(calls, host, &info, false, stereo_fail_at);
  // A record the module never wrote holds the fill pattern, which tavrik_close
  // would take for an owned block.
  if (!all_bytes(info, kUntouchedByte)) {
    calls.close(&info);
    write_record(host, "closed", info, input, size);
    write_console(host);
  }
  write_live(host, live_before);
}

void run_record(Reader &in, uint8_t flags, const TavrikCalls &calls, const HostHooks &host) {
  tavrik_info info;
  fill(&info, 0);
  info.format = TAVRIK_FMT_WAV;
  info.channels = static_cast<uint16_t>(in.u16());
  info.bits_per_sample = static_cast<uint16_t>(in.u16());
  info.sample_rate = in.u32();
  info.data_size = in.u32();
  const uint32_t fail_at = in.u32();
  uint32_t length = 0;
  const uint8_t *samples = in.bytes(&length);
  if (!in.ok()) return;
  info.data = (flags & kRecordNullData) ? nullptr : samples;

  const uint32_t live_before = host.live_blocks(host.ctx);
  convert(calls, host, (flags & kRecordNullInfo) ? nullptr : &info,
          (flags & kRecordNullOutSize) != 0, fail_at);
  write_live(host, live_before);
}

void run_lookup(Reader &in, const TavrikCalls &calls, const HostHooks &host) {
  const uint32_t codes = in.u32();
  for (uint32_t i = 0; i < codes && in.ok(); ++i) {
    const int32_t code = static_cast<int32_t>(in.u32());
    if (!in.ok()) return;
    Line(host).text("result_str ").sdec(code).text(" ").text(calls.result_str(code));
  }
  const uint32_t types = in.u32();
  for (uint32_t i = 0; i < types && in.ok(); ++i) {
    const uint32_t type = in.u32();
    if (!in.ok()) return;
    Line(host).text("format_name ").dec(type).text(" ").text(calls.format_name(type));
  }
}

// One case: its header, then the calls of its kind. False when the pack is
// malformed.
bool run_case(Reader &in, const TavrikCalls &calls, const HostHooks &host) {
  const uint8_t kind = static_cast<uint8_t>(in.u8());
  const uint8_t flags = static_cast<uint8_t>(in.u8());
  const uint32_t name_length = in.u16();
  if (in.ok() && name_length > kMaxNameLength) in.fail("case name too long");
  const char *name = reinterpret_cast<const char *>(in.take(name_length, "name runs past the end"));
  if (!in.ok()) return false;
  write_case_name(host, name, name_length);

  switch (kind) {
    case kOpen: {
      const uint32_t open_fail_at = in.u32();
      const uint32_t stereo_fail_at = in.u32();
      uint32_t size = 0;
      const uint8_t *input = in.bytes(&size);
      if (!in.ok()) return false;
      run_open(input, size, flags, open_fail_at, stereo_fail_at, calls, host);
      return true;
    }
    case kRecord:
      run_record(in, flags, calls, host);
      return in.ok();
    case kLookup:
      run_lookup(in, calls, host);
      return in.ok();
    default:
      in.fail("unknown case kind");
      return false;
  }
}

// ---- running a case under both fills ----------------------------------------

// What a case wrote under one fill: its first kCaptureBytes, and a sum and a
// length of all of it.
constexpr uint32_t kCaptureBytes = 16384;
struct Capture {
  const HostHooks *host;
  bool pass_on;  // also write to the host
  char text[kCaptureBytes];
  uint32_t kept, total, sum;
};
Capture g_second, g_first;

void capture_write(void *ctx, const char *text, uint32_t len) {
  Capture *c = static_cast<Capture *>(ctx);
  if (c->pass_on) c->host->write(c->host->ctx, text, len);
  for (uint32_t i = 0; i < len; ++i) {
    if (c->kept < kCaptureBytes) c->text[c->kept++] = text[i];
    c->sum = (c->sum ^ static_cast<uint8_t>(text[i])) * 16777619u;
  }
  c->total += len;
}
uint32_t capture_take_console(void *ctx, char *buf, uint32_t cap) {
  const HostHooks &h = *static_cast<Capture *>(ctx)->host;
  return h.take_console(h.ctx, buf, cap);
}
void capture_fail_kmalloc_at(void *ctx, uint32_t n) {
  const HostHooks &h = *static_cast<Capture *>(ctx)->host;
  h.fail_kmalloc_at(h.ctx, n);
}
uint32_t capture_live_blocks(void *ctx) {
  const HostHooks &h = *static_cast<Capture *>(ctx)->host;
  return h.live_blocks(h.ctx);
}
void capture_kfree(void *ctx, void *block) {
  const HostHooks &h = *static_cast<Capture *>(ctx)->host;
  h.kfree(h.ctx, block);
}

HostHooks capturing(Capture *c, const HostHooks &host, bool pass_on) {
  c->host = &host;
  c->pass_on = pass_on;
  c->kept = c->total = 0;
  c->sum = 2166136261u;
  return HostHooks{c,
                   capture_write,
                   capture_take_console,
                   capture_fail_kmalloc_at,
                   capture_live_blocks,
                   capture_kfree,
                   nullptr};
}

// The line that starts at text[at], up to its line feed or `end`.
uint32_t line_length(const char *text, uint32_t at, uint32_t end) {
  uint32_t n = 0;
  while (at + n < end && text[at + n] != '\n') ++n;
  return n;
}

// After both runs of a case: nothing when they wrote the same, else the line
// naming the first line that differs, as the first fill and the second
// wrote it.
void compare_fills(const HostHooks &host) {
  const Capture &a = g_first, &b = g_second;
  if (a.total == b.total && a.sum == b.sum) return;
  uint32_t at = 0, line = 1;
  while (at < a.kept && at < b.kept) {
    const uint32_t la = line_length(a.text, at, a.kept), lb = line_length(b.text, at, b.kept);
    bool same = la == lb;
    for (uint32_t i = 0; same && i < la; ++i) same = a.text[at + i] == b.text[at + i];
    if (!same) {
      Line(host)
          .text("fills differ at line ")
          .dec(line)
          .text(": \"")
          .text(a.text + at, la)
          .text("\" with the first, \"")
          .text(b.text + at, lb)
          .text("\" with the second");
      return;
    }
    at += la + 1;
    ++line;
  }
  Line(host).text("fills differ after line ").dec(line - 1);
}

// Runs body(hooks) once with the host's own hooks when it has one fill; when
// it has two, under the second fill first, kept aside, then under the first,
// written as it goes, and compares what the two wrote. body's result is the
// last run's.
template <typename Body>
bool under_both_fills(const HostHooks &host, Body body) {
  if (host.set_fill == nullptr) return body(host);
  host.set_fill(host.ctx, 1);
  body(capturing(&g_second, host, false));
  host.set_fill(host.ctx, 0);
  const bool ok = body(capturing(&g_first, host, true));
  if (ok) compare_fills(host);
  return ok;
}

// One case under both fills; each run reads the case from where it starts,
// and the last leaves `in` after it.
bool run_case_twice(Reader &in, const TavrikCalls &calls, const HostHooks &host) {
  const Reader start = in;
  return under_both_fills(host, [&](const HostHooks &hooks) {
    in = start;
    return run_case(in, calls, hooks);
  });
}

void write_malformed(const HostHooks &host, const Reader &in) {
  Line(host).text("cases malformed: ").text(in.why());
}

}  // namespace

// FNV-1a: the same bytes give the same sum on every host.
uint32_t checksum(const uint8_t *bytes, uint32_t size) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}

int32_t run_pack(const uint8_t *pack, uint32_t size, const TavrikCalls &calls,
                 const HostHooks &host) {
  Reader in(pack, size);
  const uint8_t *magic = in.take(4, "shorter than the pack header");
  const uint32_t version = in.u32();
  const uint32_t count = in.u32();
  if (in.ok()) {
    for (uint32_t i = 0; i < 4; ++i) {
      if (magic[i] != kPackMagic[i]) in.fail("not a case pack");
    }
  }
  if (in.ok() && version != kPackVersion) in.fail("unknown pack version");
  if (!in.ok()) {
    write_malformed(host, in);
    return -1;
  }
  // Drop what the module may have printed before the first case.
  char discard[256];
  while (host.take_console(host.ctx, discard, sizeof discard) != 0) {
  }

  Line(host).text("cases begin ").dec(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!run_case_twice(in, calls, host)) {
      write_malformed(host, in);
      return -1;
    }
  }
  if (!in.at_end()) {
    in.fail("bytes after the last case");
    write_malformed(host, in);
    return -1;
  }
  Line(host).text("cases end");
  return static_cast<int32_t>(count);
}

void run_wav_file(const char *name, const uint8_t *bytes, uint32_t size, const TavrikCalls &calls,
                  const HostHooks &host) {
  uint32_t length = 0;
  while (name[length] != '\0') ++length;
  under_both_fills(host, [&](const HostHooks &hooks) {
    write_case_name(hooks, name, length);
    run_open(bytes, size, 0, 0, 0, calls, hooks);
    return true;
  });
}

}  // namespace cases
