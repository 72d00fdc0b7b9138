// The audio parser module's way in: the signature table and format detection,
// tavrik_open, the code and name lookups, tavrik_close and the load/unload
// entry points. Everything here is constant; the module keeps no state.
#include "tavrik.h"

#include "byte_reader.h"
#include "host.h"
#include "wav_reader.h"

// Offsets and sizes are 32-bit: the module's buffers are.
using ByteReader = klib::ByteReader32;
using tavrik_internal::parse_wav;

namespace {

// Longest signature a row can hold.
constexpr uint32_t kMagicCapacity = 8;
// tavrik_open refuses shorter buffers before it looks at them.
constexpr uint32_t kMinOpenSize = 8;
// Bytes shown by the "Unknown format" line.
constexpr uint32_t kUnknownShownBytes = 4;

// One row of the signature table; a null name ends the table.
struct tavrik_format_entry {
  int32_t type;           // format type code of the row; readers set the record's own
  const char *name;       // printed on detection
  tavrik_parse_fn parse;  // reader for a matching buffer
  uint8_t magic[kMagicCapacity];
  uint8_t magic_len;     // bytes of magic compared
  uint8_t magic_offset;  // where the signature stands in the buffer
};

// Messages of the result codes, indexed by code.
const char *const tavrik_errors[] = {
    "OK",
    "Null input",
    "Too small",
    "Bad magic",
    "Unsupported format",
    "Unsupported encoding",
    "Bad header",
    "No data",
    "Truncated",
    "Out of memory",
};
constexpr int32_t kErrorCount = sizeof tavrik_errors / sizeof tavrik_errors[0];
const char kUnknownError[] = "Unknown error";

// Display names of the format type codes, indexed by code.
const char *const tavrik_format_names[] = {"UNKNOWN", "WAV", "OGG", "MP3", "FLAC", "RAW PCM"};
constexpr uint32_t kFormatNameCount = sizeof tavrik_format_names / sizeof tavrik_format_names[0];
const char kUnknownFormat[] = "UNKNOWN";

// Reader of recognised containers that have none of their own.
int32_t parse_unsupported(const uint8_t *, uint32_t, tavrik_info *) {
  return TAVRIK_ERR_UNSUPPORTED_FORMAT;
}

// Signatures in match order; the first matching row wins.
const tavrik_format_entry tavrik_formats[] = {
    {TAVRIK_FMT_WAV, "WAV", parse_wav, {0x52, 0x49, 0x46, 0x46}, 4, 0},          // "RIFF"
    {TAVRIK_FMT_OGG, "OGG", parse_unsupported, {0x4F, 0x67, 0x67, 0x53}, 4, 0},  // "OggS"
    {TAVRIK_FMT_MP3, "MP3(ID3)", parse_unsupported, {0x49, 0x44, 0x33}, 3, 0},   // "ID3"
    // MPEG-1 layer III frame sync
    {TAVRIK_FMT_MP3, "MP3(sync)", parse_unsupported, {0xFF, 0xFB}, 2, 0},
    {TAVRIK_FMT_UNKNOWN, nullptr, nullptr, {0}, 0, 0},
};

// The first row whose signature stands at its offset; rows that do not fit
// in the buffer are skipped.
const tavrik_format_entry *detect_format(const uint8_t *buffer, uint32_t size) {
  const ByteReader bytes(buffer, size);
  for (const tavrik_format_entry *row = tavrik_formats; row->name != nullptr; ++row) {
    const uint8_t *at = bytes.span(row->magic_offset, row->magic_len);
    if (at != nullptr && memcmp(at, row->magic, row->magic_len) == 0) return row;
  }
  return nullptr;
}

void print_unknown_format(const uint8_t *buffer, uint32_t size) {
  const ByteReader bytes(buffer, size);
  uint8_t shown[kUnknownShownBytes] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < kUnknownShownBytes; ++i) bytes.u8(i, &shown[i]);
  printf("[TAVRIK] Unknown format: %02X %02X %02X %02X\n", static_cast<unsigned>(shown[0]),
         static_cast<unsigned>(shown[1]), static_cast<unsigned>(shown[2]),
         static_cast<unsigned>(shown[3]));
}

}  // namespace

int32_t tavrik_open(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  if (buffer == nullptr || info == nullptr) return TAVRIK_ERR_NULL;
  if (size < kMinOpenSize) return TAVRIK_ERR_TOO_SMALL;
  // Cleared, not released: a caller closes an owning record before reuse.
  memset(info, 0, sizeof *info);
  const tavrik_format_entry *row = detect_format(buffer, size);
  if (row == nullptr) {
    print_unknown_format(buffer, size);
    return TAVRIK_ERR_BAD_MAGIC;
  }
  printf("[TAVRIK] Detected: %s\n", row->name);
  return row->parse(buffer, size, info);
}

void tavrik_close(tavrik_info *info) {
  if (info == nullptr || info->owns_data == 0 || info->data == nullptr) return;
  kfree(const_cast<uint8_t *>(info->data));
  info->data = nullptr;
  info->data_size = 0;
  info->owns_data = 0;
}

const char *tavrik_result_str(int32_t code) {
  if (code < 0 || code >= kErrorCount) return kUnknownError;
  return tavrik_errors[code];
}

const char *tavrik_format_name(uint32_t type) {
  if (type >= kFormatNameCount) return kUnknownFormat;
  return tavrik_format_names[type];
}

int32_t init_module(void) {
  printf("[TAVRIK] Audio parser loaded (WAV PCM 8/16-bit + float32)\n");
  return 0;
}

void cleanup_module(void) { printf("[TAVRIK] Audio parser unloaded\n"); }
