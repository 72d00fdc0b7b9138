/* Host kernel services and module entry points, as a module and its host see
 * them. docs/host-contract.md is the whole contract; this header is its C
 * text. Usable from C99 and C++; every name has C linkage and no decoration.
 *
 * A module is an i386 ELF relocatable object. The host binds the module's
 * undefined symbols to the services below by their plain names, calls
 * init_module once after binding and cleanup_module (when the module has
 * one) once at unload.
 *
 * Calling convention of every crossing (entry points, the module's exports,
 * the services): the plain i386 C convention. Arguments are pushed on the
 * stack right to left and popped by the caller, results come back in eax
 * (64-bit ones in edx:eax), ebx, esi, edi and ebp are preserved, and the
 * direction flag is clear on entry and on return. On the host side
 * HOST_CALL spells this out as regparm(0), so a kernel built with
 * -mregparm=3 that defines its services with HOST_CALL and calls into the
 * module through these types gets the stack convention at each crossing
 * (what Linux calls asmlinkage).
 *
 * Two views, chosen by HOST_MODULE_SOURCE alone. Module code is compiled
 * with it defined (the module flags define it: cmake/module.cmake, and the
 * kit's share/tavrik/module-flags and tavrik.pc) and gets every service
 * declared under its bound name, including abort(const char *). Every other
 * translation unit, a hosted host program or a freestanding kernel alike,
 * gets the host's view: HOST_CALL on every prototype and type, and only the
 * names no C library declares (kmalloc, kfree, the division helpers) with
 * the host_*_fn types. Its abort service is a function of its own name and
 * type host_abort_fn, bound to the module's undefined symbol "abort" by that
 * string, never the C library's abort(void). A host defines no macro. */
#ifndef HOST_HOST_H
#define HOST_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "host_service_list.h"

#ifdef __cplusplus
#define HOST_EXTERN_C extern "C"
#else
#define HOST_EXTERN_C
#endif

/* The module side is built by the module flags, which fix the stack
 * convention; the host side says it on every prototype and type, and its
 * own service definitions must say it too (GCC refuses a C definition of
 * kmalloc or kfree without it; C++ and clang give such a definition the
 * declaration's convention). */
#if defined(__i386__) && !defined(HOST_MODULE_SOURCE)
#define HOST_CALL __attribute__((regparm(0)))
#else
#define HOST_CALL
#endif

/* Marks a symbol the host may look up by name. Modules are compiled with
 * hidden visibility, so everything else stays local to the object. */
#define HOST_EXPORT HOST_EXTERN_C __attribute__((visibility("default"))) HOST_CALL

#ifdef __cplusplus
extern "C" {
#endif

/* The types of the entry points, for a host's table of bindings. */
typedef HOST_CALL int32_t host_init_module_fn(void);
typedef HOST_CALL void host_cleanup_module_fn(void);

/* The type of each service, host_<id>_fn (host_printf_fn, host_kmalloc_fn,
 * ..., host_umoddi3_fn), made from its row of host_service_list.h, the one
 * place a service is named and typed: for a host's own definitions and its
 * table of bindings. */
#define HOST_SERVICE_TYPE(id, symbol, returns, parameters, ...) \
  typedef HOST_CALL returns host_##id##_fn parameters;
HOST_SERVICE_LIST(HOST_SERVICE_TYPE)
#undef HOST_SERVICE_TYPE

/* Host heap: a writable block of at least size bytes, or null when memory
 * is short. kmalloc(0) must return a block kfree accepts (the module keeps
 * it as the data of a record with no samples); blocks need no alignment. */
host_kmalloc_fn kmalloc;
/* Releases a block from kmalloc; the module never passes null. */
host_kfree_fn kfree;
/* The toolchain's 64-bit unsigned division and remainder (libgcc's), which
 * GCC calls for 64-bit operands on i386. */
host_udivdi3_fn __udivdi3;
host_umoddi3_fn __umoddi3;

#ifdef HOST_MODULE_SOURCE
/* Kernel console. Conversions used by modules: %s, %u, %02X, %04X. The
 * result is not read. */
host_printf_fn printf __attribute__((format(__printf__, 1, 2)));
host_memcmp_fn memcmp;
host_memset_fn memset;
/* Stops the kernel with the message; when it returns the caller goes on. */
host_abort_fn abort;
#endif

#ifdef __cplusplus
}
#endif

/* Entry points, called by the host. init_module returns 0 when loaded. */
#ifdef HOST_MODULE_SOURCE
HOST_EXPORT int32_t init_module(void);
HOST_EXPORT void cleanup_module(void);
#endif

#endif /* HOST_HOST_H */
