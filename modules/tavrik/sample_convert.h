// Conversions of input samples into the module's working form, signed 16-bit
// little-endian. Callers establish once that the whole input span lies inside
// the caller's buffer (ByteReader::span) and that out holds two bytes per
// sample; the loops then run without a check per sample.
#pragma once

#include <stdint.h>

namespace tavrik_internal {

// count unsigned 8-bit samples at in (128 is silence) become (b - 128) * 256.
void convert_u8_to_s16(const uint8_t *in, uint32_t count, uint8_t *out);

// count little-endian 32-bit IEEE floats at in (4 * count bytes) become
// x * 32767 truncated toward zero, after clamping x to [-1, 1]; NaN gives
// -32768. Integer arithmetic only, bit-exact with the double-precision
// definition.
void convert_f32_to_s16(const uint8_t *in, uint32_t count, uint8_t *out);

}  // namespace tavrik_internal
