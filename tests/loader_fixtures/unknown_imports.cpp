// Fixture module importing names the host does not provide, next to ones it
// does; near misses of service names must not bind.
#include "host.h"

extern "C" {
void *memcpy(void *dest, const void *src, size_t count);
int printk(const char *format, ...);
}

HOST_EXPORT void fixture_copy(void *dest, const void *src, uint32_t n) { memcpy(dest, src, n); }
HOST_EXPORT void fixture_log(void) { printk("x"); }
HOST_EXPORT void fixture_print(void) { printf("y"); }

int32_t init_module(void) { return 0; }
