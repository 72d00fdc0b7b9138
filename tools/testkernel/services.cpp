#include "services.h"

#include <stdarg.h>

#include "console.h"
#include "cpu.h"
#include "format.h"
#include "heap.h"
#include "host_services.h"
#include "memory_functions.h"
#include "kprint.h"
#include "printf_conversions.h"
#include "verdict.h"
#include "watchdog.h"
#include "where.h"

// The toolchain's own 64-bit division routines, from libgcc.
extern "C" uint64_t __udivdi3(uint64_t, uint64_t);
extern "C" uint64_t __umoddi3(uint64_t, uint64_t);

namespace services {
namespace {

AbortMode g_abort_mode = AbortMode::kReturn;

uint32_t caller_of(void *return_address) { return reinterpret_cast<uint32_t>(return_address); }

void put_console(void *, char c) {
  console::put(c);
  watchdog::charge_output(1);
}

// A conversion outside the contract is reported with the contract's one line
// (the line modhost prints), then where the call came from. The format is not
// printed (its arguments cannot be trusted) and the boot goes on, so later
// problems of the run are reported too; the verdict says printf-refused when
// nothing else went wrong.
void refuse_conversion(const char *conversion, uint32_t caller) {
  char line[128];
  contract::conversion_refusal_text(conversion, line, sizeof line);
  char who[96];
  where::describe(caller, who, sizeof(who));
  cpu::IrqGuard guard;  // both lines together, not split by the timer handler's
  kprintf("%s\nring0: printf refused, called from %s\n", line, who);
  note_conversion_refused();
}

int module_printf(const char *format, ...) {
  const uint32_t caller = caller_of(__builtin_return_address(0));
  char conversion[16];
  if (format == nullptr) {
    char who[96];
    where::describe(caller, who, sizeof(who));
    problem("printf: null format from %s", who);
    return 0;
  }
  if (contract::refused_conversion(format, conversion, sizeof(conversion)) != nullptr) {
    refuse_conversion(conversion, caller);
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

// The services a module's call may go straight to: the kernel's own
// memcmp/memset and libgcc's division helpers.
int module_memcmp(const void *a, const void *b, size_t count) { return memcmp(a, b, count); }
void *module_memset(void *dest, int value, size_t count) { return memset(dest, value, count); }
uint64_t module_udivdi3(uint64_t a, uint64_t b) { return __udivdi3(a, b); }
uint64_t module_umoddi3(uint64_t a, uint64_t b) { return __umoddi3(a, b); }

// The binding table: module_ID for each row of the service list, in its order.
#define RING0_ADDRESS(id, ...) reinterpret_cast<const void *>(&module_##id),
const void *const kAddresses[] = {HOST_SERVICE_LIST(RING0_ADDRESS)};
#undef RING0_ADDRESS

bool resolve(void *, const char *name, uint32_t *address) {
  const int index = contract::service_index(name);
  if (index < 0) return false;
  *address = reinterpret_cast<uint32_t>(kAddresses[index]);
  return true;
}

}  // namespace

void set_abort_mode(AbortMode mode) { g_abort_mode = mode; }

elfcore::Resolver resolver() { return elfcore::Resolver{resolve, nullptr}; }

}  // namespace services
