/* The services tavrik_linux.ko offers the module it carries, under the names
 * the module's imports were renamed to (CMakeLists.txt writes the renaming
 * from the rows of contract/host_service_list.h: NAME becomes linuxhost_NAME).
 * The module was built for the plain i386 convention, so every one is
 * asmlinkage. */
#ifndef LINUXHOST_SERVICES_H
#define LINUXHOST_SERVICES_H

#include <linux/atomic.h>
#include <linux/linkage.h>
#include <linux/types.h>

asmlinkage int linuxhost_printf(const char *format, ...);
asmlinkage void *linuxhost_kmalloc(u32 size);
asmlinkage void linuxhost_kfree(void *block);
asmlinkage int linuxhost_memcmp(const void *a, const void *b, size_t count);
asmlinkage void linuxhost_abort(const char *message);
asmlinkage u64 linuxhost___udivdi3(u64 n, u64 d);
asmlinkage u64 linuxhost___umoddi3(u64 n, u64 d);
/* memset is declared where it is defined: a planted fault drops its
 * asmlinkage. */

/* kfree on behalf of the host (a block the module handed over). */
void linuxhost_release(void *block);

/* Reports made by the services (a refused printf conversion, a guard or
 * header found overwritten): each fails the run. */
extern atomic_t linuxhost_reports;

#endif
