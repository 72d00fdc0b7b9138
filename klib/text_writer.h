// Text into a caller's buffer, numbers included, with no library and no
// 64-bit division (an i386 kernel would have to take it from a runtime
// library): the one formatter of the ELF core's reports, the case runner's
// transcript and the ring-0 kernel's printf.
#pragma once

#include <stdint.h>

namespace klib {

// True when the two NUL-terminated texts are equal.
bool same_text(const char *a, const char *b);

// Appends to buf (at most cap - 1 bytes are kept) and counts what does not
// fit, so a caller can size a buffer for the whole text as with snprintf.
class TextWriter {
 public:
  TextWriter(char *buf, uint32_t cap) : buf_(buf), cap_(cap) {}
  TextWriter(const TextWriter &) = delete;
  TextWriter &operator=(const TextWriter &) = delete;

  TextWriter &put(char c) {
    if (len_ + 1 < cap_) buf_[len_] = c;
    ++len_;
    return *this;
  }
  TextWriter &put(const char *s) {
    for (; s != nullptr && *s != 0; ++s) put(*s);
    return *this;
  }
  TextWriter &put(const char *s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put(s[i]);
    return *this;
  }
  TextWriter &dec(uint64_t value);
  // A minus sign for a negative value, then its magnitude.
  TextWriter &sdec(int64_t value);
  // "0x" and lower-case hex without leading zeros.
  TextWriter &hex(uint64_t value);
  // Hex digits only, at least `width` of them (zero-padded).
  TextWriter &hex_digits(uint64_t value, uint32_t width, bool upper);

  // Bytes of the whole text, kept or not.
  uint32_t length() const { return len_; }
  // NUL-terminates what was kept (nothing when cap is 0); returns length().
  uint32_t finish() {
    if (cap_ != 0) buf_[len_ < cap_ ? len_ : cap_ - 1] = 0;
    return len_;
  }

 private:
  char *buf_;
  uint32_t cap_;
  uint32_t len_ = 0;
};

}  // namespace klib
