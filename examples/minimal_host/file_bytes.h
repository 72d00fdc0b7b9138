/* A whole file read into memory, as the example hosts hand it to a module. */
#ifndef MINIMAL_HOST_FILE_BYTES_H
#define MINIMAL_HOST_FILE_BYTES_H

#include <stdint.h>

/* The file's bytes in a malloc'd block (the caller frees it) and their count
 * in *size, or null when it cannot be read whole (nothing left to free). */
uint8_t *mh_read_file(const char *path, uint32_t *size);

#endif
