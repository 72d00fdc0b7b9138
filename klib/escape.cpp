/*
 * Escapes in one pass through a TextWriter, whose count runs on past cap.
 */
#include "escape.h"

#include "text_writer.h"

namespace klib {

uint32_t escape_bytes(const char *text, uint32_t length, char *buf, uint32_t cap) {
  TextWriter out(buf, cap);
  for (uint32_t i = 0; i < length; ++i) {
    // Unsigned, since a negative char would widen to sixteen hex digits.
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.put(static_cast<char>(c));
    } else {
      out.put("\\x").hex_digits(c, 2, true);
    }
  }
  return out.finish();
}

uint32_t escape_text(const char *text, char *buf, uint32_t cap) {
  uint32_t length = 0;
  while (text != nullptr && text[length] != 0) ++length;
  // Null text keeps length 0, so it is never read.
  return escape_bytes(text, length, buf, cap);
}

}  // namespace klib
