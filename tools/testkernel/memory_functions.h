// The kernel's memory functions (memory_functions.cpp).
#pragma once

#include <stddef.h>

extern "C" {
// The ranges must not overlap, since this copies upwards regardless; memmove picks its direction
// to suit.
void *memcpy(void *dest, const void *src, size_t n);
void *memmove(void *dest, const void *src, size_t n);
void *memset(void *dest, int value, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
}
