/* Built as strict C99 so a C caller can include the public headers; the
 * record's i386 layout checks in tavrik.h run here too. */
#include "host.h"
#include "tavrik.h"

/* A C caller's view of the exported functions must type-check. */
int32_t c99_caller_opens(const uint8_t *buffer, uint32_t size, tavrik_info *info);
int32_t c99_caller_opens(const uint8_t *buffer, uint32_t size, tavrik_info *info) {
  tavrik_parse_fn open = tavrik_open;
  return open(buffer, size, info);
}
