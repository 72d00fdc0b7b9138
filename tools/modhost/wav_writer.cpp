// Canonical WAV output for modhost wav, the tests and the benchmark.
#include "wav_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace modhost {

namespace {

constexpr uint16_t kS16Bits = 16;
constexpr uint32_t kFmtBodySize = 16;
constexpr uint32_t kHeaderSize = 44;                 // RIFF + fmt chunk + data chunk header
// The RIFF size field leaves out its own four bytes and the "RIFF" id before it, hence the 8: 36
// plus the data.
constexpr uint32_t kRiffSizeBase = kHeaderSize - 8;  // RIFF size without the data bytes

// Copies exactly four characters, so the literal's terminating zero stays out of the file.
void put_id(std::vector<uint8_t> *out, const char *id) { out->insert(out->end(), id, id + 4); }

// Lowest byte first whatever the host's byte order: 44100 (0xAC44) in width 4 goes out as 44 AC 00
// 00. The width may not exceed 4, or the shift would reach the size of value.
void put_le(std::vector<uint8_t> *out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate, uint16_t audio_format, uint16_t bits) {
  // Needs bits of at least 8, because the next line divides by this.
  const uint32_t sample_bytes = bits / 8u;
  // Rounds down to whole samples, not whole frames: 7 bytes of 16-bit samples keep 6, and the RIFF
  // size becomes 42.
  const uint32_t data_size = byte_count - byte_count % sample_bytes;
  const uint32_t block_align = channels * sample_bytes;
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + data_size);
  put_id(&out, "RIFF");
  put_le(&out, kRiffSizeBase + data_size, 4);
  put_id(&out, "WAVE");
  put_id(&out, "fmt ");
  put_le(&out, kFmtBodySize, 4);
  put_le(&out, audio_format, 2);
  put_le(&out, channels, 2);
  put_le(&out, sample_rate, 4);
  put_le(&out, sample_rate * block_align, 4);  // ByteRate
  put_le(&out, block_align, 2);
  put_le(&out, bits, 2);
  put_id(&out, "data");
  put_le(&out, data_size, 4);
  const uint8_t *bytes = static_cast<const uint8_t *>(samples);
  // With no data, samples is never read and may be null.
  if (data_size != 0) out.insert(out.end(), bytes, bytes + data_size);
  return out;
}

std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate) {
  return canonical_wav(samples, byte_count, channels, sample_rate, kWavFormatPcm, kS16Bits);
}

bool write_wav_stream(FILE *stream, const std::string &name, const void *samples,
                      uint32_t byte_count, uint16_t channels, uint32_t sample_rate,
                      std::string *error) {
  const std::vector<uint8_t> file = canonical_wav(samples, byte_count, channels, sample_rate);
  const bool written = fwrite(file.data(), 1, file.size(), stream) == file.size();
  // A short write can sit in the stdio buffer and look successful, so a full disk may only show at
  // the flush.
  if (!written || fflush(stream) != 0) {
    *error = name + ": write error";
    return false;
  }
  return true;
}

bool write_wav_file(const std::string &path, const void *samples, uint32_t byte_count,
                    uint16_t channels, uint32_t sample_rate, std::string *error) {
  FILE *out = fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  const bool written =
      write_wav_stream(out, path, samples, byte_count, channels, sample_rate, error);
  // The file is closed even after a failed write, but a close error is reported only if the write
  // succeeded, so the first message in *error is kept.
  if (fclose(out) != 0 && written) {
    *error = path + ": write error";
    return false;
  }
  return written;
}

}  // namespace modhost
