/*
 * Expands a printf-style format in one left-to-right pass, handing each character to the caller's
 * sink as it is made, so the whole result needs no buffer. Each conversion is first parsed into
 * flag, width and letter; numbers are then written to a small local buffer, because their length
 * must be known before the padding goes out. A separate helper escapes text into a buffer its
 * caller owns.
 */
#include "format.h"

#include "escape.h"
#include "text_writer.h"

namespace fmt {
namespace {

struct Conversion {
  bool zero_pad = false;
  uint32_t width = 0;
  char conversion = 0;
  const char *end = nullptr;  // just past the conversion character
};

// Reads "%[0][width]c" starting at the '%'.
Conversion parse_conversion(const char *p) {
  Conversion s;
  ++p;
  if (*p == '0') {
    s.zero_pad = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9') {
    // Stops growing at three digits, so the width cannot overflow: 12345 gives 123, and the
    // remaining digits are still skipped.
    if (s.width < 100) s.width = s.width * 10 + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  s.conversion = *p;
  // At the terminating NUL, end stays on it, so vformat's loop stops there instead of reading past
  // the string.
  s.end = *p ? p + 1 : p;
  return s;
}

void put_padded(const Sink &sink, const char *text, uint32_t len, const Conversion &s) {
  for (uint32_t i = len; i < s.width; ++i) sink.put(sink.ctx, s.zero_pad ? '0' : ' ');
  for (uint32_t i = 0; i < len; ++i) sink.put(sink.ctx, text[i]);
}

// A number as the formatter writes it, then padded to the conversion's width.
class Number {
 public:
  klib::TextWriter &text() { return text_; }
  void put(const Sink &sink, const Conversion &s) {
    const uint32_t len = text_.finish();
    // Reads at most 23 characters, whatever length finish() reports.
    put_padded(sink, digits_, len < sizeof digits_ ? len : sizeof digits_ - 1, s);
  }

 private:
  char digits_[24];
  klib::TextWriter text_{digits_, sizeof digits_};
};

}  // namespace

void vformat(const Sink &sink, const char *format, va_list args) {
  for (const char *p = format; *p;) {
    if (*p != '%') {
      sink.put(sink.ctx, *p++);
      continue;
    }
    const Conversion s = parse_conversion(p);
    p = s.end;
    Number number;
    switch (s.conversion) {
      case 's': {
        const char *text = va_arg(args, const char *);
        if (text == nullptr) text = "(null)";
        uint32_t len = 0;
        while (text[len]) ++len;
        put_padded(sink, text, len, s);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        put_padded(sink, &c, 1, s);
        break;
      }
      case 'd':
        number.text().sdec(va_arg(args, int32_t));
        number.put(sink, s);
        break;
      case 'u':
        number.text().dec(va_arg(args, uint32_t));
        number.put(sink, s);
        break;
      case 'x':
      case 'X':
        number.text().hex_digits(va_arg(args, uint32_t), 1, s.conversion == 'X');
        number.put(sink, s);
        break;
      case 'p':
        // "0x" and always eight digits.
        number.text().put("0x").hex_digits(reinterpret_cast<uint32_t>(va_arg(args, void *)), 8,
                                           false);
        // The default Conversion drops any parsed width, so %20p pads nothing.
        number.put(sink, Conversion());
        break;
      case '%':
        sink.put(sink.ctx, '%');
        break;
      default:
        // The kernel's own formats are fixed; an unknown one is shown as is.
        sink.put(sink.ctx, '%');
        // A format ending in a lone % prints %?, and %5q prints %q; no argument is consumed.
        sink.put(sink.ctx, s.conversion ? s.conversion : '?');
        break;
    }
  }
}

const char *printable(const char *text, char *buf, uint32_t cap) {
  klib::escape_text(text, buf, cap);
  return buf;
}

}  // namespace fmt
