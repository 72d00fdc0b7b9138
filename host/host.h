/* Host kernel services and module entry points.
 *
 * A module is an i386 ELF relocatable object. The host binds the module's
 * undefined symbols to the services below by their plain names, calls
 * init_module once after binding and cleanup_module once at unload.
 * Usable from C and C++; the names have C linkage and no decoration. */
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HOST_EXTERN_C extern "C"
#else
#define HOST_EXTERN_C
#endif

/* Marks a symbol the host may look up by name. Modules are compiled with
 * hidden visibility, so everything else stays local to the object. */
#define HOST_EXPORT HOST_EXTERN_C __attribute__((visibility("default")))

/* Entry points, called by the host. init_module returns 0 when loaded. */
HOST_EXPORT int32_t init_module(void);
HOST_EXPORT void cleanup_module(void);

/* The services a module may import, bound by the host by these exact names. */
#ifdef __cplusplus
extern "C" {
#endif

/* Kernel console. Conversions used by modules: %s, %u, %02X, %04X. */
int printf(const char *format, ...) __attribute__((format(__printf__, 1, 2)));
/* Host heap: a writable block of at least size bytes, or null. */
void *kmalloc(uint32_t size);
void kfree(void *block);
int memcmp(const void *a, const void *b, size_t count);
void *memset(void *dest, int value, size_t count);
/* Stops the kernel with the message; when it returns the caller goes on. */
void abort(const char *message);

#ifdef __cplusplus
}
#endif

#endif /* HOST_HOST_H */
