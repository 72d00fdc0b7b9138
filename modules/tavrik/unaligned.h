// Word loads and stores at any byte address. Sample data may start at any
// address (it is reached through the record's byte pointer); x86 allows
// unaligned access, and may_alias keeps the compiler from assuming the bytes
// are not bytes.
#pragma once

#include <stdint.h>

namespace tavrik_internal {

typedef uint16_t unaligned_u16 __attribute__((aligned(1), may_alias));
typedef uint32_t unaligned_u32 __attribute__((aligned(1), may_alias));

inline uint32_t load16(const uint8_t *p) { return *reinterpret_cast<const unaligned_u16 *>(p); }
inline uint32_t load32(const uint8_t *p) { return *reinterpret_cast<const unaligned_u32 *>(p); }
inline void store16(uint8_t *p, uint32_t half) {
  *reinterpret_cast<unaligned_u16 *>(p) = static_cast<uint16_t>(half);
}
inline void store32(uint8_t *p, uint32_t word) { *reinterpret_cast<unaligned_u32 *>(p) = word; }
// Output of the stereo converter is addressed in 32-bit words.
inline void store32(uint32_t *p, uint32_t word) { *reinterpret_cast<unaligned_u32 *>(p) = word; }

}  // namespace tavrik_internal
