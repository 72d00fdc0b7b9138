// printf-style formatting for the kernel and for the modules' printf service.
// The kernel's own messages may use %s %c %d %u %x %X %p %% with an optional
// 0 flag and width; a module may use exactly the conversions the host
// contract lists, and module_conversion_refused names any other one.
#pragma once

#include <stdarg.h>
#include <stdint.h>

namespace fmt {

struct Sink {
  void (*put)(void *ctx, char c);
  void *ctx;
};

void vformat(const Sink &sink, const char *format, va_list args);

// Null when every conversion in the format is one a module may use (%s, %u,
// %02X, %04X); otherwise the first refused one, copied into conversion (up to
// cap - 1 characters, NUL-terminated), which is then returned.
const char *module_conversion_refused(const char *format, char *conversion, uint32_t cap);

// Copies a name taken from a file into buf (at most cap - 1 characters,
// NUL-terminated), bytes that could break a report line written as '?'.
const char *printable(const char *text, char *buf, uint32_t cap);

}  // namespace fmt
