// Little-endian fields: bounds-checked reads over untrusted bytes (every read
// fits inside the view or answers false, and nothing is read past its end),
// and the matching store. The one reader of this byte order for the ELF
// core, the case runner, the ring-0 kernel and the tests' helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace hostcontract {

class ByteReader {
 public:
  ByteReader() : data_(nullptr), size_(0) {}
  ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  const uint8_t *data() const { return data_; }

  // True when [offset, offset + count) lies inside the view; written so a
  // count taken from a file cannot wrap the sum.
  bool has(uint64_t offset, uint64_t count) const {
    return !(offset > size_ || size_ - offset < count);
  }

  bool u8(uint64_t offset, uint8_t *out) const {
    if (!has(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }

  bool u16(uint64_t offset, uint16_t *out) const {
    if (!has(offset, 2)) return false;
    *out = static_cast<uint16_t>(static_cast<uint16_t>(data_[offset]) |
                                 static_cast<uint16_t>(data_[offset + 1]) << 8);
    return true;
  }

  bool u32(uint64_t offset, uint32_t *out) const {
    if (!has(offset, 4)) return false;
    *out = static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
           static_cast<uint32_t>(data_[offset + 2]) << 16 |
           static_cast<uint32_t>(data_[offset + 3]) << 24;
    return true;
  }

  // A view of exactly [offset, offset + count), or an empty view when it
  // does not fit (check with has() first).
  ByteReader sub(uint64_t offset, uint64_t count) const {
    if (!has(offset, count)) return ByteReader();
    return ByteReader(data_ + offset, static_cast<size_t>(count));
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

// Writes the low `width` (up to 4) bytes of value at p, least significant
// first; the caller owns [p, p + width).
inline void store_le(uint8_t *p, uint32_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace hostcontract
