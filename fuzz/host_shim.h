// Native stand-ins for the host kernel services, for the sanitizer build of
// the module sources. The module sources are compiled with the service names
// mapped onto these (-Dprintf=shim_printf ...), so they never clash with the C
// library or the sanitizers' own interceptors.
//
// kmalloc and kfree are the stand-in host's tracked heap (tracked_heap.h),
// so a harness can check that an owned buffer is exactly its block and that
// nothing is left behind. Requests above kMaxBlock are answered with null, as
// a kernel short of memory would, which keeps every run small.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tracked_heap.h"

extern "C" {
int shim_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void *shim_kmalloc(uint32_t size);
void shim_kfree(void *block);
int shim_memcmp(const void *a, const void *b, size_t count);
void *shim_memset(void *dest, int value, size_t count);
void shim_abort(const char *message);
}

namespace shim {

// Largest block the shim heap grants; larger requests get null. Each output
// frame is checked against the model, so a conversion costs in proportion to
// its size: at 1 MiB the largest took most of fuzz_open's time, while 64K
// frames still pass every loop's unrolled and tail paths many times over
// (inputs stay a few KiB, far from a converter chunk's 2^16 input frames).
constexpr uint32_t kMaxBlock = 1u << 18;

// The heap behind shim_kmalloc and shim_kfree.
modhost::Heap &heap();

}  // namespace shim

// Ends the run with a message when cond is false, so libFuzzer reports the
// input as a crash and keeps it.
#define SHIM_CHECK(cond, ...)                   \
  do {                                          \
    if (!(cond)) shim_fail(#cond, __VA_ARGS__); \
  } while (0)
[[noreturn]] void shim_fail(const char *cond, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
