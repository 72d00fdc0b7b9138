// The kernel's own console output, on the serial line.
#pragma once

#include <stdarg.h>
#include <stdint.h>

void kprintf(const char *format, ...) __attribute__((format(__printf__, 1, 2)));
void kvprintf(const char *format, va_list args);
// Formats into buf (always NUL-terminated); returns the length written.
uint32_t ksnprintf(char *buf, uint32_t cap, const char *format, ...)
    __attribute__((format(__printf__, 3, 4)));
uint32_t kvsnprintf(char *buf, uint32_t cap, const char *format, va_list args);
