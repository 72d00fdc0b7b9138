/*
 * Formats printf-style text into one of two sinks, the serial line or a caller's bounded buffer,
 * with fmt::vformat doing the work for both. The variadic functions just wrap their va_list twins.
 */
#include "kprint.h"

#include "cpu.h"
#include "format.h"
#include "serial.h"

namespace {

void put_serial(void *, char c) { serial::put(c); }

struct Buffer {
  char *buf;
  uint32_t cap;
  uint32_t len;
};

void put_buffer(void *ctx, char c) {
  Buffer *b = static_cast<Buffer *>(ctx);
  // Keeps one byte for the NUL: with cap 4, three characters are stored and the rest dropped, so
  // len counts what was kept.
  if (b->len + 1 < b->cap) b->buf[b->len++] = c;
}

}  // namespace

void kvprintf(const char *format, va_list args) {
  cpu::IrqGuard guard;  // lines of the timer handler must not split ours
  fmt::vformat(fmt::Sink{put_serial, nullptr}, format, args);
}

void kprintf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  kvprintf(format, args);
  va_end(args);
}

uint32_t kvsnprintf(char *buf, uint32_t cap, const char *format, va_list args) {
  Buffer b{buf, cap, 0};
  fmt::vformat(fmt::Sink{put_buffer, &b}, format, args);
  if (cap) buf[b.len] = 0;
  return b.len;
}

uint32_t ksnprintf(char *buf, uint32_t cap, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const uint32_t len = kvsnprintf(buf, cap, format, args);
  va_end(args);
  return len;
}
