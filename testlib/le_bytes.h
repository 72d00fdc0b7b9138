// Little-endian fields written into test images.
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

}  // namespace testing_support
