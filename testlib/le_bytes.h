// Little-endian fields of test images and harness inputs, written and read.
// The host-side code's reader of this byte order; the module keeps its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace testing_support {

// Writes the low `width` bytes of value at `at`, least significant first;
// bytes that would fall past the end of the image are left out.
inline void put_le(std::vector<uint8_t> *bytes, size_t at, uint32_t value, size_t width) {
  for (size_t i = 0; i < width && at + i < bytes->size(); ++i) {
    (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Reads `width` (up to 4) bytes at `at`, least significant first; bytes past
// `size` read as zero, so a short image gives a wrong value, never a stray read.
inline uint32_t get_le(const uint8_t *bytes, size_t size, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) {
    value = value << 8 | (at < size && i < size - at ? bytes[at + i] : 0u);
  }
  return value;
}

inline uint32_t get_le(const std::vector<uint8_t> &bytes, size_t at, size_t width) {
  return get_le(bytes.data(), bytes.size(), at, width);
}

}  // namespace testing_support
