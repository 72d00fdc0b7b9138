// Little-endian fields: bounds-checked reads over untrusted bytes (every read
// fits inside the view or answers false, and nothing is read past its end),
// and the matching store. The one reader of this byte order for the module,
// the ELF core, the case runner, both kernels and the tests' helpers.
//
// The offset type is the caller's: the ELF core adds 32-bit fields of a file
// and checks the sums as 64-bit numbers (ByteReader); the module takes 32-bit
// offsets and sizes, compared in one register each (ByteReader32). Bounds are
// written as `offset > size || size - offset < count`, which cannot wrap.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace klib {

template <typename Offset>
class BasicByteReader {
 public:
  BasicByteReader() : data_(nullptr), size_(0) {}
  BasicByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  size_t size() const { return size_; }
  const uint8_t *data() const { return data_; }

  // True when [offset, offset + count) lies inside the view.
  bool has(Offset offset, Offset count) const {
    return !(offset > size_ || size_ - offset < count);
  }

  // Bytes the view holds from offset on; 0 when offset is past the end.
  Offset remaining(Offset offset) const {
    return offset > size_ ? 0 : static_cast<Offset>(size_ - offset);
  }

  // Pointer to the count bytes at offset, or null when they do not fit. The
  // caller may then touch exactly those bytes, e.g. in a conversion loop
  // that needs no check per byte.
  const uint8_t *span(Offset offset, Offset count) const {
    return has(offset, count) ? data_ + offset : nullptr;
  }

  bool u8(Offset offset, uint8_t *out) const {
    if (!has(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }

  bool u16(Offset offset, uint16_t *out) const {
    if (!has(offset, 2)) return false;
    *out = static_cast<uint16_t>(static_cast<uint16_t>(data_[offset]) |
                                 static_cast<uint16_t>(data_[offset + 1]) << 8);
    return true;
  }

  bool u32(Offset offset, uint32_t *out) const {
    if (!has(offset, 4)) return false;
    *out = static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
           static_cast<uint32_t>(data_[offset + 2]) << 16 |
           static_cast<uint32_t>(data_[offset + 3]) << 24;
    return true;
  }

  // A view of exactly [offset, offset + count), or an empty view when it
  // does not fit (check with has() first), so the reader of one part of a
  // file cannot run into the next.
  BasicByteReader sub(Offset offset, Offset count) const {
    if (!has(offset, count)) return BasicByteReader();
    return BasicByteReader(data_ + offset, static_cast<size_t>(count));
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

using ByteReader = BasicByteReader<uint64_t>;
using ByteReader32 = BasicByteReader<uint32_t>;

// Writes the low `width` (up to 4) bytes of value at p, least significant
// first; the caller owns [p, p + width).
inline void store_le(uint8_t *p, uint32_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace klib
