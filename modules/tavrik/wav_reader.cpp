// RIFF/WAVE reader. One pass over the chunk headers finds the last "fmt " and
// "data" chunks; one pass over the samples converts what is not already
// signed 16-bit. Sizes from the file are only ever compared against what the
// buffer still holds, so no sum of them can wrap.
#include "wav_reader.h"

#include "byte_reader.h"
#include "host.h"
#include "sample_convert.h"
#include "wav_format.h"

namespace tavrik_internal {
namespace {

// Offsets and sizes are 32-bit: the module's buffers are.
using ByteReader = klib::ByteReader32;

// Where the chunk walk found the two chunks that matter; the last one of
// each kind wins.
struct ChunkWalk {
  bool have_fmt = false;
  uint32_t fmt_offset = 0;  // body of the last "fmt ", at least 16 bytes in the buffer
  bool have_data = false;
  uint32_t data_offset = 0;  // body of the last "data"
  uint32_t data_size = 0;    // its declared size, cut to what the buffer holds
};

// The fields of a "fmt " body the reader uses.
struct FmtFields {
  uint16_t audio_format = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t bits_per_sample = 0;
};

bool has_id(const ByteReader &bytes, uint32_t offset, const uint8_t (&id)[wav::kIdSize]) {
  const uint8_t *at = bytes.span(offset, wav::kIdSize);
  return at != nullptr && memcmp(at, id, wav::kIdSize) == 0;
}

// Visits every chunk header up to the end of the buffer. A "fmt " chunk that
// declares fewer than 16 body bytes, or whose 16 bytes the buffer cuts off,
// refuses the file at once.
int32_t walk_chunks(const ByteReader &file, ChunkWalk *walk) {
  uint32_t at = wav::kHeaderSize;
  while (file.has(at, wav::kChunkHeaderSize)) {
    uint32_t body_size = 0;
    if (!file.u32(at + wav::kChunkSizeOffset, &body_size)) break;
    const uint32_t body = at + wav::kChunkHeaderSize;
    const uint32_t available = file.remaining(body);
    if (has_id(file, at + wav::kChunkIdOffset, wav::kFmtId)) {
      if (body_size < wav::kFmtMinSize || available < wav::kFmtMinSize) {
        return TAVRIK_ERR_BAD_HEADER;
      }
      walk->have_fmt = true;
      walk->fmt_offset = body;
    } else if (has_id(file, at + wav::kChunkIdOffset, wav::kDataId)) {
      walk->have_data = true;
      walk->data_offset = body;
      walk->data_size = body_size <= available ? body_size : available;
    }
    // Odd bodies carry a pad byte. A chunk reaching past the end ends the walk.
    const uint32_t pad = body_size & 1u;
    if (body_size > available || available - body_size < pad) break;
    at = body + body_size + pad;
  }
  return TAVRIK_OK;
}

FmtFields read_fmt(const ByteReader &file, uint32_t offset) {
  const ByteReader fmt = file.sub(offset, wav::kFmtMinSize);
  FmtFields fields;
  fmt.u16(wav::kFmtAudioFormatOffset, &fields.audio_format);
  fmt.u16(wav::kFmtChannelsOffset, &fields.channels);
  fmt.u32(wav::kFmtSampleRateOffset, &fields.sample_rate);
  fmt.u16(wav::kFmtBitsPerSampleOffset, &fields.bits_per_sample);
  return fields;
}

// Converts `count` samples of *info with `convert` into a new host-heap block
// of signed 16-bit samples, which then replaces the borrowed ones.
int32_t convert_to_owned(tavrik_info *info, uint32_t count,
                         void (*convert)(const uint8_t *, uint32_t, uint8_t *)) {
  const uint32_t out_size = count * wav::kS16Bytes;
  uint8_t *block = static_cast<uint8_t *>(kmalloc(out_size));
  if (block == nullptr) return TAVRIK_ERR_NO_MEMORY;
  convert(info->data, count, block);
  info->data = block;
  info->data_size = out_size;
  info->bits_per_sample = wav::kBitsConverted;
  info->owns_data = 1;
  return TAVRIK_OK;
}

int32_t convert_pcm8(tavrik_info *info) {
  // Twice this would not fit data_size; refuse before asking the heap.
  if (info->data_size >= wav::kPcm8MaxBytes) return TAVRIK_ERR_NO_MEMORY;
  return convert_to_owned(info, info->data_size, convert_u8_to_s16);
}

int32_t convert_float32(tavrik_info *info) {
  // 1 to 3 trailing bytes are dropped; at most 2^30 samples, so no overflow.
  return convert_to_owned(info, info->data_size / wav::kFloat32Bytes, convert_f32_to_s16);
}

}  // namespace

int32_t parse_wav(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  if (buffer == nullptr || info == nullptr) return TAVRIK_ERR_NULL;
  if (size < wav::kHeaderSize) return TAVRIK_ERR_TOO_SMALL;
  const ByteReader file(buffer, size);
  if (!has_id(file, wav::kRiffIdOffset, wav::kRiffId)) return TAVRIK_ERR_BAD_MAGIC;
  if (!has_id(file, wav::kWaveIdOffset, wav::kWaveId)) return TAVRIK_ERR_BAD_HEADER;

  ChunkWalk walk;
  const int32_t walked = walk_chunks(file, &walk);
  if (walked != TAVRIK_OK) return walked;
  if (!walk.have_fmt) return TAVRIK_ERR_BAD_HEADER;
  if (!walk.have_data || walk.data_size == 0) return TAVRIK_ERR_NO_DATA;

  const FmtFields fmt = read_fmt(file, walk.fmt_offset);
  const uint16_t encoding =
      fmt.audio_format == wav::kFormatExtensible ? wav::kFormatPcm : fmt.audio_format;
  if (encoding != wav::kFormatPcm && encoding != wav::kFormatIeeeFloat) {
    printf("[TAVRIK] WAV: unsupported AudioFormat 0x%04X\n", static_cast<unsigned>(encoding));
    return TAVRIK_ERR_UNSUPPORTED_ENCODING;
  }

  info->format = TAVRIK_FMT_WAV;
  info->channels = fmt.channels;
  info->sample_rate = fmt.sample_rate;
  info->bits_per_sample = fmt.bits_per_sample;
  info->data = file.span(walk.data_offset, walk.data_size);
  info->data_size = walk.data_size;
  info->owns_data = 0;

  int32_t converted = TAVRIK_OK;
  if (encoding == wav::kFormatPcm && fmt.bits_per_sample == wav::kBitsPcm8) {
    converted = convert_pcm8(info);
  } else if (encoding == wav::kFormatIeeeFloat && fmt.bits_per_sample == wav::kBitsFloat32) {
    converted = convert_float32(info);
  }
  if (converted != TAVRIK_OK) return converted;

  printf("[TAVRIK] WAV: %u Hz, %u ch, %u-bit, %u bytes\n", static_cast<unsigned>(info->sample_rate),
         static_cast<unsigned>(info->channels), static_cast<unsigned>(info->bits_per_sample),
         static_cast<unsigned>(info->data_size));
  return TAVRIK_OK;
}

}  // namespace tavrik_internal
