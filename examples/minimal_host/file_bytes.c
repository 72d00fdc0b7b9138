/*
 * Reads a whole file into one block, sized by seeking to its end.
 */
#include "file_bytes.h"

#include <stdio.h>
#include <stdlib.h>

uint8_t *mh_read_file(const char *path, uint32_t *size) {
  FILE *f = fopen(path, "rb");
  uint8_t *bytes = NULL;
  long n;
  /* An empty file still gets one byte, so null can only mean failure. */
  if (f && fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) >= 0 && (unsigned long)n <= UINT32_MAX &&
      fseek(f, 0, SEEK_SET) == 0 && (bytes = malloc(n ? (size_t)n : 1)) &&
      fread(bytes, 1, (size_t)n, f) == (size_t)n) {
    *size = (uint32_t)n;
  } else {
    free(bytes);
    bytes = NULL;
  }
  if (f) fclose(f);
  return bytes;
}
