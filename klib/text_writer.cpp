#include "text_writer.h"

namespace klib {
namespace {

constexpr uint32_t kDecimalDigits = 20;  // of the largest 64-bit value
constexpr uint32_t kHexDigits = 16;

// power / 10 for a power of ten, by multiplying up to it.
uint64_t next_lower_power(uint64_t power) {
  uint64_t lower = 1;
  while (lower * 10 < power) lower *= 10;
  return lower == power ? 0 : lower;
}

}  // namespace

bool same_text(const char *a, const char *b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// Decimal by subtracting powers of ten.
TextWriter &TextWriter::dec(uint64_t value) {
  uint64_t power = 1;
  uint32_t digits = 1;
  while (digits < kDecimalDigits && power * 10 <= value) {
    power *= 10;
    ++digits;
  }
  for (; digits > 0; --digits) {
    char digit = '0';
    while (value >= power) {
      value -= power;
      ++digit;
    }
    put(digit);
    power = next_lower_power(power);
  }
  return *this;
}

TextWriter &TextWriter::sdec(int64_t value) {
  if (value < 0) put('-');
  // Negated in unsigned arithmetic, so the most negative value needs no
  // special case.
  return dec(value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}

TextWriter &TextWriter::hex(uint64_t value) { return put("0x").hex_digits(value, 1, false); }

TextWriter &TextWriter::hex_digits(uint64_t value, uint32_t width, bool upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  bool leading = true;
  for (uint32_t i = kHexDigits; i-- > 0;) {
    const uint32_t nibble = static_cast<uint32_t>(value >> (4 * i)) & 0xF;
    if (leading && nibble == 0 && i >= width) continue;
    leading = false;
    put(digits[nibble]);
  }
  return *this;
}

}  // namespace klib
