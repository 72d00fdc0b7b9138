// The memory functions the kernel's own code needs (GCC may call them for
// struct copies); memset and memcmp also serve the modules.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void *memcpy(void *dest, const void *src, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
  return dest;
}

void *memmove(void *dest, const void *src, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  const uint8_t *s = static_cast<const uint8_t *>(src);
  // With dest below src, going upwards reads each byte before it is overwritten; otherwise going
  // downwards does. For dest = src + 1, an upward copy would smear the first byte over the whole
  // range.
  if (d < s) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    // i stays one above the index because size_t is unsigned and could never drop below 0 to end
    // the loop.
    for (size_t i = n; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return dest;
}

void *memset(void *dest, int value, size_t n) {
  uint8_t *d = static_cast<uint8_t *>(dest);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(value);
  return dest;
}

int memcmp(const void *a, const void *b, size_t n) {
  const uint8_t *x = static_cast<const uint8_t *>(a);
  const uint8_t *y = static_cast<const uint8_t *>(b);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

size_t strlen(const char *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int strcmp(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  // Compared as unsigned char, so bytes from 0x80 up sort above ASCII even where char is signed.
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

}  // extern "C"
