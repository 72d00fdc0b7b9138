// The one bounds-checked little-endian reader of the module. Every byte the
// module takes from a caller's buffer is reached through a ByteReader: a read
// either lies wholly inside the view or is refused, so no size taken from the
// input can move a read past the end. Bounds are written as
// `offset > size || size - offset < n`, which cannot wrap.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tavrik_internal {

class ByteReader {
 public:
  ByteReader(const uint8_t *data, uint32_t size) : data_(data), size_(size) {}

  uint32_t size() const { return size_; }

  // True when the n bytes at offset lie inside the view.
  bool fits(uint32_t offset, uint32_t n) const { return !(offset > size_ || size_ - offset < n); }

  // Bytes the view holds from offset on; 0 when offset is past the end.
  uint32_t remaining(uint32_t offset) const { return offset > size_ ? 0 : size_ - offset; }

  // Pointer to the n bytes at offset, or null when they do not fit. The
  // caller may then touch exactly those n bytes, e.g. in a conversion loop
  // that needs no check per byte.
  const uint8_t *span(uint32_t offset, uint32_t n) const {
    return fits(offset, n) ? data_ + offset : nullptr;
  }

  // A view of exactly the n bytes at offset (empty when they do not fit), so
  // the reader of one chunk cannot run into the next.
  ByteReader sub(uint32_t offset, uint32_t n) const {
    return fits(offset, n) ? ByteReader(data_ + offset, n) : ByteReader(nullptr, 0);
  }

  bool u8(uint32_t offset, uint8_t *out) const {
    if (!fits(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }

  bool u16(uint32_t offset, uint16_t *out) const {
    if (!fits(offset, 2)) return false;
    *out =
        static_cast<uint16_t>(static_cast<uint16_t>(data_[offset]) |
                              static_cast<uint16_t>(static_cast<uint16_t>(data_[offset + 1]) << 8));
    return true;
  }

  bool u32(uint32_t offset, uint32_t *out) const {
    if (!fits(offset, 4)) return false;
    *out = static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 |
           static_cast<uint32_t>(data_[offset + 2]) << 16 |
           static_cast<uint32_t>(data_[offset + 3]) << 24;
    return true;
  }

 private:
  const uint8_t *data_;
  uint32_t size_;
};

}  // namespace tavrik_internal
