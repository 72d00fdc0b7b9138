/* A kernel's kmalloc defined with KMALLOC_CALL before its name (HOST_CALL,
 * or nothing): host_call_refusal builds it both ways. */
#include "host.h"

KMALLOC_CALL void *kmalloc(uint32_t size) { return (void *)(uintptr_t)size; }
