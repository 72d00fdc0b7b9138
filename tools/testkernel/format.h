// printf-style formatting for the kernel and for the modules' printf service.
// The kernel's own messages may use %s %c %d %u %x %X %p %% with an optional
// 0 flag and width; the modules' printf checks their formats against the
// contract's list first (contract/printf_conversions.h). Numbers are
// written by klib's text writer.
#pragma once

#include <stdarg.h>
#include <stdint.h>

namespace fmt {

struct Sink {
  void (*put)(void *ctx, char c);
  void *ctx;
};

void vformat(const Sink &sink, const char *format, va_list args);

// Copies a name taken from a file into buf (at most cap - 1 characters,
// NUL-terminated), bytes that could break a report line written as \xNN,
// as modhost writes them.
const char *printable(const char *text, char *buf, uint32_t cap);

}  // namespace fmt
