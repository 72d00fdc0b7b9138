#include "format.h"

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
    if (s.width < 100) s.width = s.width * 10 + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  s.conversion = *p;
  s.end = *p ? p + 1 : p;
  return s;
}

void put_padded(const Sink &sink, const char *digits, uint32_t len, const Conversion &s) {
  for (uint32_t i = len; i < s.width; ++i) sink.put(sink.ctx, s.zero_pad ? '0' : ' ');
  for (uint32_t i = 0; i < len; ++i) sink.put(sink.ctx, digits[i]);
}

void put_unsigned(const Sink &sink, uint32_t value, uint32_t base, bool upper, const Conversion &s,
                  bool negative = false) {
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[12];
  uint32_t n = 0;
  do {
    buf[n++] = set[value % base];
    value /= base;
  } while (value != 0);
  if (negative) buf[n++] = '-';
  char digits[12];
  for (uint32_t i = 0; i < n; ++i) digits[i] = buf[n - 1 - i];
  put_padded(sink, digits, n, s);
}

bool is_in(const char *set, char c) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

void vformat(const Sink &sink, const char *format, va_list args) {
  for (const char *p = format; *p;) {
    if (*p != '%') {
      sink.put(sink.ctx, *p++);
      continue;
    }
    const Conversion s = parse_conversion(p);
    p = s.end;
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
      case 'd': {
        const int32_t v = va_arg(args, int32_t);
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        put_unsigned(sink, magnitude, 10, false, s, v < 0);
        break;
      }
      case 'u':
        put_unsigned(sink, va_arg(args, uint32_t), 10, false, s);
        break;
      case 'x':
        put_unsigned(sink, va_arg(args, uint32_t), 16, false, s);
        break;
      case 'X':
        put_unsigned(sink, va_arg(args, uint32_t), 16, true, s);
        break;
      case 'p': {
        Conversion hex = s;
        hex.zero_pad = true;
        hex.width = 8;
        sink.put(sink.ctx, '0');
        sink.put(sink.ctx, 'x');
        put_unsigned(sink, reinterpret_cast<uint32_t>(va_arg(args, void *)), 16, false, hex);
        break;
      }
      case '%':
        sink.put(sink.ctx, '%');
        break;
      default:
        // The kernel's own formats are fixed; an unknown one is shown as is.
        sink.put(sink.ctx, '%');
        sink.put(sink.ctx, s.conversion ? s.conversion : '?');
        break;
    }
  }
}

const char *module_conversion_refused(const char *format, char *conversion, uint32_t cap) {
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    const char *start = p;
    // The whole directive: flags, width, precision and length, then the
    // conversion character.
    ++p;
    while (*p && is_in("-+ #0123456789.*hlLqjzt", *p)) ++p;
    const char *end = *p ? p + 1 : p;
    const uint32_t len = static_cast<uint32_t>(end - start);
    const char *allowed[] = {"%s", "%u", "%02X", "%04X"};
    bool ok = false;
    for (const char *a : allowed) {
      uint32_t i = 0;
      while (i < len && a[i] == start[i]) ++i;
      if (i == len && a[i] == 0) ok = true;
    }
    if (!ok) {
      uint32_t i = 0;
      for (; i + 1 < cap && i < len; ++i) conversion[i] = start[i];
      conversion[i] = 0;
      return conversion;
    }
    if (!*p) break;
  }
  return nullptr;
}

const char *printable(const char *text, char *buf, uint32_t cap) {
  uint32_t i = 0;
  for (; text && text[i] && i + 1 < cap; ++i)
    buf[i] = (text[i] >= 0x20 && text[i] < 0x7F) ? text[i] : '?';
  if (cap) buf[i] = 0;
  return buf;
}

}  // namespace fmt
