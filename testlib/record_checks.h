// The invariants the parser module's exported functions are held to, checked
// against the tracked heap that serves its kmalloc and kfree. Shared by the
// native fuzz targets (the module sources against a heap of their own) and
// by the hardening tests, which drive the shipped object through the stand-in
// host's heap. Each check returns an empty text when everything held, else
// what broke.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "stereo_plan.h"
#include "tavrik.h"
#include "tavrik_exports.h"
#include "tracked_heap.h"

namespace record_checks {

// The module's functions, however they were reached.
using Api = modhost::TavrikExports;

// The tracked heap behind the module's kmalloc and kfree, as the checks see
// it. The refusal count is taken relative to the last restart(), so the
// heap's statistics stay for others to read.
class Heap {
 public:
  // Conversions whose output would be larger than convert_limit are not run
  // (a heap that refuses large blocks itself keeps the default and lets the
  // module see the null).
  explicit Heap(modhost::Heap &heap, uint32_t convert_limit = UINT32_MAX)
      : heap_(heap), convert_limit_(convert_limit) {}

  // Sizes of the live blocks, oldest first.
  std::vector<uint32_t> live_sizes() const { return heap_.live_sizes(); }
  // kmalloc calls since the last restart(), and how many were answered null.
  uint32_t calls() const { return heap_.calls_since_injection; }
  uint32_t refused() const { return heap_.stats.failed - refused_base_; }
  // Restarts both counts; the fail_at-th call from now gets null (0: none).
  void restart(uint32_t fail_at) {
    refused_base_ = heap_.stats.failed;
    heap_.fail_at_call(fail_at);
  }
  // Releases a block the module handed over, as the caller's kfree would.
  void release(void *block) { heap_.release(block); }
  // True when p is the start of a live block of exactly size bytes.
  bool is_block(const void *p, uint32_t size) const { return heap_.is_live_block(p, size); }
  uint32_t convert_limit() const { return convert_limit_; }

 private:
  modhost::Heap &heap_;
  uint32_t convert_limit_;
  uint32_t refused_base_ = 0;
};

// What one tavrik_to_stereo16 call gave.
struct ConvertResult {
  bool converted = false;  // it produced a buffer
  uint32_t out_size = 0;   // the buffer's size, when it did
};

// What one tavrik_open call gave, for callers that want to look further.
struct OpenResult {
  int32_t code = -1;
  tavrik_info info = {};  // as tavrik_open left it, before tavrik_close
  uint32_t kmalloc_calls = 0;
  std::vector<uint8_t> samples;  // the data_size bytes at data, on success
  ConvertResult stereo;          // of the parsed record, for 8/16-bit successes
};

// Every console line of the module starts with this tag.
constexpr char kConsoleTag[] = "[TAVRIK] ";

constexpr uint32_t kUntouchedOutSize = 0xA5A5A5A5;
constexpr uint8_t kUntouchedRecordByte = 0x5A;
// Buffers of up to this many bytes are refused before the record is touched.
constexpr uint32_t kTooSmallUntouched = 7;

inline std::string failure(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string failure(const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

#define RECORD_REQUIRE(cond, ...)                              \
  do {                                                         \
    if (!(cond)) return ::record_checks::failure(__VA_ARGS__); \
  } while (0)

inline bool record_is_clear(const tavrik_info &info) {
  return info.format == 0 && info.channels == 0 && info.sample_rate == 0 &&
         info.bits_per_sample == 0 && info.data == nullptr && info.data_size == 0 &&
         info.owns_data == 0;
}

inline bool borrows_from(const tavrik_info &info, const uint8_t *data, uint32_t size) {
  return info.data >= data && info.data <= data + size &&
         info.data_size <= static_cast<uint32_t>(data + size - info.data);
}

// tavrik_to_stereo16 with its n-th kmalloc call refused: when the call was
// reached, null, out_size untouched and no block left behind; otherwise the
// result is released unchecked.
inline std::string check_convert_failing_at(const Api &api, Heap &heap, const tavrik_info &info,
                                            uint32_t n, bool *reached) {
  const std::vector<uint32_t> before = heap.live_sizes();
  uint32_t out_size = kUntouchedOutSize;
  heap.restart(n);
  int16_t *out = api.to_stereo16(&info, &out_size);
  *reached = heap.refused() != 0;
  heap.restart(0);
  if (!*reached) {
    if (out != nullptr) heap.release(out);
    return "";
  }
  RECORD_REQUIRE(out == nullptr, "a result with kmalloc call %u refused", n);
  RECORD_REQUIRE(out_size == kUntouchedOutSize, "refusal wrote out_size %u", out_size);
  RECORD_REQUIRE(heap.live_sizes() == before, "refusal left a block");
  return "";
}

// tavrik_to_stereo16 on a record: refuses (null, out_size untouched, nothing
// allocated) exactly when it must; otherwise one kmalloc of out frames x 4
// bytes and samples that fit the input. With that kmalloc refused: null and
// out_size untouched. Leaves no block behind.
inline std::string check_convert(const Api &api, Heap &heap, const tavrik_info &info,
                                 ConvertResult *result = nullptr) {
  const stereo_plan::Plan plan = stereo_plan::plan(info);
  if (result) *result = ConvertResult();
  if (!plan.refused && plan.out_bytes() > heap.convert_limit()) return "";
  const std::vector<uint32_t> before = heap.live_sizes();
  uint32_t out_size = kUntouchedOutSize;
  heap.restart(0);
  int16_t *out = api.to_stereo16(&info, &out_size);
  const uint32_t calls = heap.calls();
  if (result && out != nullptr) *result = ConvertResult{true, out_size};

  if (plan.refused) {
    RECORD_REQUIRE(out == nullptr, "converted a record it must refuse");
    RECORD_REQUIRE(calls == 0, "a refused record still made %u kmalloc calls", calls);
    RECORD_REQUIRE(out_size == kUntouchedOutSize, "refusal wrote out_size %u", out_size);
    return "";
  }
  RECORD_REQUIRE(calls == 1, "%u kmalloc calls for one output buffer", calls);
  if (heap.refused() != 0) {
    RECORD_REQUIRE(out == nullptr, "a result although kmalloc gave null");
    RECORD_REQUIRE(out_size == kUntouchedOutSize, "refusal wrote out_size %u", out_size);
    return "";
  }
  RECORD_REQUIRE(out != nullptr, "null although kmalloc gave a block");
  std::vector<uint32_t> after = heap.live_sizes();
  RECORD_REQUIRE(after.size() == before.size() + 1, "%zu blocks more after conversion",
                 after.size() - before.size());
  RECORD_REQUIRE(after.back() == plan.out_bytes(), "output block of %u bytes, expected %u",
                 after.back(), plan.out_bytes());
  RECORD_REQUIRE(out_size == plan.out_bytes() && out_size % stereo_plan::kOutFrameBytes == 0,
                 "out_size %u, expected %u", out_size, plan.out_bytes());
  RECORD_REQUIRE(heap.is_block(out, out_size), "the output is not the block allocated for it");
  uint64_t where = 0;
  const char *wrong = stereo_plan::check_output(info, plan, out, &where);
  heap.release(out);
  RECORD_REQUIRE(wrong == nullptr, "%s (frame %llu)", wrong,
                 static_cast<unsigned long long>(where));

  bool reached = false;
  const std::string refused = check_convert_failing_at(api, heap, info, 1, &reached);
  RECORD_REQUIRE(refused.empty(), "%s", refused.c_str());
  RECORD_REQUIRE(reached, "the output's kmalloc call was not made again");
  return "";
}

// A record as tavrik_open must leave it after giving code for these bytes.
inline std::string check_failed_open(Heap &heap, int32_t code, const tavrik_info &info,
                                     const tavrik_info &before, const uint8_t *data,
                                     uint32_t size) {
  RECORD_REQUIRE(heap.live_sizes().empty(), "code %d left %zu blocks", code,
                 heap.live_sizes().size());
  if (size <= kTooSmallUntouched) {
    RECORD_REQUIRE(code == TAVRIK_ERR_TOO_SMALL, "code %d for %u bytes", code, size);
    RECORD_REQUIRE(memcmp(&info, &before, sizeof info) == 0, "short buffer touched the record");
  } else if (code == TAVRIK_ERR_NO_MEMORY) {
    // Filled by the reader and still borrowing: the conversion buffer was refused.
    RECORD_REQUIRE(info.format == TAVRIK_FMT_WAV && info.owns_data == 0,
                   "code 9 with format %d, owns_data %d", info.format, info.owns_data);
    RECORD_REQUIRE(borrows_from(info, data, size), "code 9 with data outside the input");
    RECORD_REQUIRE(heap.refused() > 0, "code 9 although no kmalloc was refused");
  } else {
    RECORD_REQUIRE(record_is_clear(info), "code %d left a filled record", code);
  }
  return "";
}

inline std::string check_parsed(Heap &heap, const tavrik_info &info, const uint8_t *data,
                                uint32_t size) {
  RECORD_REQUIRE(info.format == TAVRIK_FMT_WAV, "success with format %d", info.format);
  RECORD_REQUIRE(info.owns_data == 0 || info.owns_data == 1, "owns_data %d", info.owns_data);
  RECORD_REQUIRE(info.data != nullptr, "success with null data");
  const std::vector<uint32_t> live = heap.live_sizes();
  if (info.owns_data) {
    RECORD_REQUIRE(live.size() == 1 && live[0] == info.data_size,
                   "owned data_size %u, but %zu live blocks (first %u bytes)", info.data_size,
                   live.size(), live.empty() ? 0 : live[0]);
    RECORD_REQUIRE(heap.is_block(info.data, info.data_size), "owned data is not its block");
    RECORD_REQUIRE(info.bits_per_sample == 16, "owned samples of %u bits", info.bits_per_sample);
  } else {
    RECORD_REQUIRE(borrows_from(info, data, size), "borrowed data outside the input");
    RECORD_REQUIRE(info.data_size > 0, "borrowed empty data");
    RECORD_REQUIRE(live.empty(), "borrowing record, but %zu live blocks", live.size());
  }
  return "";
}

// tavrik_open on the bytes: a code of 0..9 (never 8) and a record that fits
// it; on an 8/16-bit success check_convert; tavrik_close; no block left.
inline std::string check_open(const Api &api, Heap &heap, const uint8_t *data, uint32_t size,
                              OpenResult *result = nullptr) {
  RECORD_REQUIRE(heap.live_sizes().empty(), "blocks live before the case");
  tavrik_info info, before;
  memset(&before, kUntouchedRecordByte, sizeof before);
  info = before;
  heap.restart(0);
  const int32_t code = api.open(data, size, &info);
  const uint32_t calls = heap.calls();
  if (result) {
    result->code = code;
    result->info = info;
    result->kmalloc_calls = calls;
  }
  RECORD_REQUIRE(code >= TAVRIK_OK && code <= TAVRIK_ERR_NO_MEMORY && code != TAVRIK_ERR_TRUNCATED,
                 "result code %d", code);
  RECORD_REQUIRE(calls <= 1, "open made %u kmalloc calls", calls);
  std::string wrong;
  if (code != TAVRIK_OK) return check_failed_open(heap, code, info, before, data, size);
  wrong = check_parsed(heap, info, data, size);
  if (wrong.empty() && result) result->samples.assign(info.data, info.data + info.data_size);
  if (wrong.empty() && (info.bits_per_sample == 8 || info.bits_per_sample == 16)) {
    wrong = check_convert(api, heap, info, result ? &result->stereo : nullptr);
  }
  api.close(&info);
  RECORD_REQUIRE(wrong.empty(), "%s", wrong.c_str());
  RECORD_REQUIRE(!info.owns_data || info.data == nullptr, "close kept the owned data");
  RECORD_REQUIRE(heap.live_sizes().empty(), "%zu blocks left after close",
                 heap.live_sizes().size());
  return "";
}

// tavrik_open with its n-th kmalloc call refused: 9 when the call was reached
// (with the record still borrowing), else the code of a run with memory.
inline std::string check_open_failing_at(const Api &api, Heap &heap, const uint8_t *data,
                                         uint32_t size, uint32_t n, int32_t code_with_memory,
                                         bool *reached) {
  RECORD_REQUIRE(heap.live_sizes().empty(), "blocks live before the case");
  tavrik_info info, before;
  memset(&before, kUntouchedRecordByte, sizeof before);
  info = before;
  heap.restart(n);
  const int32_t code = api.open(data, size, &info);
  *reached = heap.refused() != 0;
  std::string wrong;
  if (*reached && code != TAVRIK_ERR_NO_MEMORY) {
    wrong = failure("code %d with kmalloc call %u refused", code, n);
  } else if (*reached) {
    wrong = check_failed_open(heap, code, info, before, data, size);
  }
  heap.restart(0);
  if (*reached) return wrong;
  RECORD_REQUIRE(code == code_with_memory, "code %d, %d with memory", code, code_with_memory);
  api.close(&info);
  RECORD_REQUIRE(heap.live_sizes().empty(), "blocks left after close");
  return "";
}

#undef RECORD_REQUIRE

}  // namespace record_checks
