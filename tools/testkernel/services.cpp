#include "services.h"

#include <stdarg.h>

#include "console.h"
#include "cpu.h"
#include "format.h"
#include "heap.h"
#include "host_services.h"
#include "klib.h"
#include "kprint.h"
#include "verdict.h"
#include "where.h"

// The toolchain's own 64-bit division routines, from libgcc.
extern "C" uint64_t __udivdi3(uint64_t, uint64_t);
extern "C" uint64_t __umoddi3(uint64_t, uint64_t);

namespace services {
namespace {

AbortMode g_abort_mode = AbortMode::kReturn;

uint32_t caller_of(void *return_address) { return reinterpret_cast<uint32_t>(return_address); }

void put_console(void *, char c) { console::put(c); }

int module_printf(const char *format, ...) {
  const uint32_t caller = caller_of(__builtin_return_address(0));
  char conversion[16];
  if (format == nullptr || fmt::module_conversion_refused(format, conversion, sizeof(conversion))) {
    // Reported and not printed (its arguments cannot be trusted), and the
    // boot goes on, so later problems of the run are reported too.
    char who[96];
    where::describe(caller, who, sizeof(who));
    if (format == nullptr) {
      problem("printf: null format from %s", who);
    } else {
      problem("printf: conversion \"%s\" is not one the host offers (%%s %%u %%02X %%04X), from %s",
              conversion, who);
    }
    return 0;
  }
  cpu::IrqGuard guard;
  va_list args;
  va_start(args, format);
  fmt::vformat(fmt::Sink{put_console, nullptr}, format, args);
  va_end(args);
  return 0;
}

void *module_kmalloc(uint32_t size) {
  return heap::allocate(size, caller_of(__builtin_return_address(0)));
}

void module_kfree(void *block) { heap::release(block, caller_of(__builtin_return_address(0))); }

void module_abort(const char *message) {
  kprintf("ring0: abort: %s\n", message ? message : "(null)");
  if (g_abort_mode == AbortMode::kHalt) {
    kprintf("ring0: abort halts the kernel\n");
    finish(Verdict::kAbortHalted);
  }
  kprintf("ring0: abort returns to the module\n");
}

// In the order of elfcore::kHostServices.
const void *const kAddresses[] = {
    reinterpret_cast<const void *>(module_printf), reinterpret_cast<const void *>(module_kmalloc),
    reinterpret_cast<const void *>(module_kfree),  reinterpret_cast<const void *>(memcmp),
    reinterpret_cast<const void *>(memset),        reinterpret_cast<const void *>(module_abort),
    reinterpret_cast<const void *>(__udivdi3),     reinterpret_cast<const void *>(__umoddi3),
};
static_assert(sizeof(kAddresses) / sizeof(kAddresses[0]) == elfcore::kHostServiceCount,
              "one address per host service");

bool resolve(void *, const char *name, uint32_t *address) {
  const int index = elfcore::host_service_index(name);
  if (index < 0) return false;
  *address = reinterpret_cast<uint32_t>(kAddresses[index]);
  return true;
}

}  // namespace

void set_abort_mode(AbortMode mode) { g_abort_mode = mode; }

elfcore::Resolver resolver() { return elfcore::Resolver{resolve, nullptr}; }

}  // namespace services
