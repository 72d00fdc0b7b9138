// A builder of RIFF/WAVE byte images for tests: the 12-byte header, then
// chunks added one call at a time. The RIFF size field follows the contents
// unless a test fixes it; each chunk's offset is recorded so a test can
// rewrite one field (a size, an AudioFormat) precisely, or cut the file short.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace testing_support {

// Standard 16-byte "fmt " body fields.
struct WavFmt {
  uint16_t audio_format = 1;  // 1 PCM, 3 IEEE float, 0xFFFE extensible
  uint16_t channels = 1;
  uint32_t sample_rate = 44100;
  uint16_t bits_per_sample = 16;
};

class WavBuilder {
 public:
  // Offsets of the header fields.
  static constexpr size_t kRiffSizeOffset = 4;
  static constexpr size_t kFormTypeOffset = 8;
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kChunkHeaderSize = 8;

  explicit WavBuilder(const std::string &riff = "RIFF", const std::string &form = "WAVE") {
    put_id(riff);
    put_u32(0);
    put_id(form);
  }

  // The 16 bytes of a canonical "fmt " body; ByteRate and BlockAlign follow
  // from the fields.
  static std::vector<uint8_t> fmt_bytes(const WavFmt &f) {
    std::vector<uint8_t> body;
    const uint16_t block_align = static_cast<uint16_t>(f.channels * (f.bits_per_sample / 8));
    append_le(&body, f.audio_format, 2);
    append_le(&body, f.channels, 2);
    append_le(&body, f.sample_rate, 4);
    append_le(&body, static_cast<uint32_t>(f.sample_rate * block_align), 4);
    append_le(&body, block_align, 2);
    append_le(&body, f.bits_per_sample, 2);
    return body;
  }
  // A canonical 16-byte "fmt " chunk.
  WavBuilder &fmt(const WavFmt &f) { return chunk("fmt ", fmt_bytes(f)); }
  WavBuilder &fmt(uint16_t audio_format, uint16_t channels, uint32_t sample_rate,
                  uint16_t bits_per_sample) {
    return fmt(WavFmt{audio_format, channels, sample_rate, bits_per_sample});
  }
  // A "fmt " chunk with any body, e.g. too short or with an extension.
  WavBuilder &fmt_body(const std::vector<uint8_t> &body) { return chunk("fmt ", body); }

  WavBuilder &data(const std::vector<uint8_t> &bytes) { return chunk("data", bytes); }
  WavBuilder &data_s16(const std::vector<int16_t> &samples) { return data(s16_bytes(samples)); }
  // Signed 16-bit samples as little-endian bytes.
  static std::vector<uint8_t> s16_bytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) append_le(&bytes, static_cast<uint16_t>(s), 2);
    return bytes;
  }
  // Float samples given as values or, for NaN payloads and the like, as bits.
  WavBuilder &data_f32(const std::vector<float> &samples) {
    std::vector<uint32_t> bits;
    for (float s : samples) {
      uint32_t b;
      memcpy(&b, &s, sizeof b);
      bits.push_back(b);
    }
    return data_f32_bits(bits);
  }
  WavBuilder &data_f32_bits(const std::vector<uint32_t> &bits) {
    std::vector<uint8_t> bytes;
    for (uint32_t b : bits) append_le(&bytes, b, 4);
    return data(bytes);
  }

  // Any chunk; an odd body gets its pad byte (not counted in the size).
  WavBuilder &chunk(const std::string &id, const std::vector<uint8_t> &body) {
    chunk_offsets_.push_back(bytes_.size());
    put_id(id);
    put_u32(static_cast<uint32_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes_.push_back(0);
    sync_riff_size();
    return *this;
  }

  // Rewrites the size field of the last chunk added (the body stays as is).
  WavBuilder &size_field(uint32_t size) { return set_u32(last_chunk() + 4, size); }
  // Rewrites the RIFF size field; it then no longer follows the contents.
  WavBuilder &riff_size(uint32_t size) {
    riff_size_fixed_ = true;
    return set_u32(kRiffSizeOffset, size);
  }
  WavBuilder &set_u16(size_t offset, uint16_t value) { return set_le(offset, value, 2); }
  WavBuilder &set_u32(size_t offset, uint32_t value) { return set_le(offset, value, 4); }
  // Raw bytes at the end, outside any chunk.
  WavBuilder &append(const std::vector<uint8_t> &raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    sync_riff_size();
    return *this;
  }
  // Keeps only the first n bytes.
  WavBuilder &truncate(size_t n) {
    if (n < bytes_.size()) bytes_.resize(n);
    return *this;
  }
  WavBuilder &drop_last(size_t n) { return truncate(n < bytes_.size() ? bytes_.size() - n : 0); }

  // Offset of the header of the i-th chunk added, and of the last one.
  size_t chunk_offset(size_t i) const { return chunk_offsets_.at(i); }
  size_t last_chunk() const { return chunk_offsets_.back(); }
  size_t last_body() const { return last_chunk() + kChunkHeaderSize; }
  size_t size() const { return bytes_.size(); }

  const std::vector<uint8_t> &bytes() const { return bytes_; }

  static void append_le(std::vector<uint8_t> *out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

 private:
  void put_id(const std::string &id) {
    for (size_t i = 0; i < 4; ++i) bytes_.push_back(i < id.size() ? id[i] : ' ');
  }
  void put_u32(uint32_t value) { append_le(&bytes_, value, 4); }
  WavBuilder &set_le(size_t offset, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      if (offset + i < bytes_.size()) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return *this;
  }
  void sync_riff_size() {
    if (!riff_size_fixed_ && bytes_.size() >= kHeaderSize) {
      set_le(kRiffSizeOffset, static_cast<uint32_t>(bytes_.size() - 8), 4);
    }
  }

  std::vector<uint8_t> bytes_;
  std::vector<size_t> chunk_offsets_;
  bool riff_size_fixed_ = false;
};

// Little-endian signed 16-bit samples back from `size` bytes.
inline std::vector<int16_t> samples_of(const uint8_t *data, uint32_t size) {
  std::vector<int16_t> samples(size / 2);
  if (!samples.empty()) memcpy(samples.data(), data, samples.size() * 2);
  return samples;
}

}  // namespace testing_support
