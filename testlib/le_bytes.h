// Little-endian fields of test images and harness inputs, written and read
// through klib's reader and store (klib/byte_reader.h, the module's reader
// too), with the edge rule tests want.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "byte_reader.h"

namespace testing_support {

// Writes the low `width` bytes of value at `at`, least significant first;
// bytes that would fall past the end of the image are left out.
inline void put_le(std::vector<uint8_t> *bytes, size_t at, uint32_t value, size_t width) {
  if (at >= bytes->size()) return;
  const size_t room = bytes->size() - at;
  klib::store_le(bytes->data() + at, value,
                         static_cast<uint32_t>(width < room ? width : room));
}

// Reads `width` (up to 4) bytes at `at`, least significant first; bytes past
// `size` read as zero, so a short image gives a wrong value, never a stray read.
inline uint32_t get_le(const uint8_t *bytes, size_t size, size_t at, size_t width) {
  const klib::ByteReader reader(bytes, size);
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    uint8_t byte = 0;
    reader.u8(static_cast<uint64_t>(at) + i, &byte);
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return value;
}

inline uint32_t get_le(const std::vector<uint8_t> &bytes, size_t at, size_t width) {
  return get_le(bytes.data(), bytes.size(), at, width);
}

}  // namespace testing_support
