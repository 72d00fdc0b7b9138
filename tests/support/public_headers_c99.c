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

#ifdef HOST_MODULE_SOURCE
/* Module code sees every service of the rows under its bound name, each of
 * its row's type. */
#define DECLARED_AS_ITS_ROW(id, symbol, ...) host_##id##_fn *const declared_##id = &symbol;
HOST_SERVICE_LIST(DECLARED_AS_ITS_ROW)
#undef DECLARED_AS_ITS_ROW
#endif
