// The small services (memcmp, memset, abort, the 64-bit division helpers),
// the call counters, and the table that binds service names to host code.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fault_trap.h"
#include "host_services.h"
#include "modhost_services.h"
#include "module_stack.h"
#include "service_binding.h"
#include "service_functions.h"
#include "trace.h"

namespace modhost {

namespace {
ServiceCounts g_counts;
std::vector<std::string> g_abort_messages;
AbortMode g_abort_mode = AbortMode::kReturn;
// Set while init_module runs, so abort can end the load.
jmp_buf *g_init_return = nullptr;

// A message longer than this is cut: it only has to be shown.
constexpr size_t kMaxAbortMessage = 4096;

void record_abort(const char *message) {
  ++g_counts.abort;
  std::string text =
      message == nullptr ? "(null)" : std::string(message, strnlen(message, kMaxAbortMessage));
  if (console_echo()) {
    fprintf(echo_stream(), "abort: %s\n", text.c_str());
    fflush(echo_stream());
  }
  g_abort_messages.push_back(std::move(text));
}
}  // namespace

ServiceCounts &service_counts() { return g_counts; }
ServiceCounts counts() { return g_counts; }
void reset_counts() { g_counts = ServiceCounts(); }

void set_abort_mode(AbortMode mode) { g_abort_mode = mode; }
AbortMode abort_mode() { return g_abort_mode; }
const std::vector<std::string> &abort_messages() { return g_abort_messages; }
void clear_abort_messages() { g_abort_messages.clear(); }

void reset_services() {
  reset_console();
  clear_abort_messages();
  reset_counts();
  reset_heap_counters();
}

void forget_init_call() { g_init_return = nullptr; }

int32_t call_init(InitFunction init, bool *aborted) {
  const ModuleCall call("init_module");
  jmp_buf back;
  jmp_buf *volatile outer = g_init_return;
  g_init_return = &back;
  if (setjmp(back) != 0) {
    g_init_return = outer;
    *aborted = true;
    return -1;
  }
  const int32_t result = call_module(init);
  g_init_return = outer;
  *aborted = false;
  return result;
}

}  // namespace modhost

// The services under host-side names; the binding table below gives them the
// names modules import.
extern "C" {

int modhost_service_memcmp(const void *a, const void *b, size_t count) {
  MODHOST_SERVICE_SCOPE;
  ++modhost::g_counts.memcmp;
  return memcmp(a, b, count);
}

void *modhost_service_memset(void *dest, int value, size_t count) {
  MODHOST_SERVICE_SCOPE;
  ++modhost::g_counts.memset;
  return memset(dest, value, count);
}

void modhost_service_abort(const char *message) {
  MODHOST_SERVICE_SCOPE;
  modhost::record_abort(message);
  if (modhost::g_abort_mode == modhost::AbortMode::kEndLoad && modhost::g_init_return != nullptr) {
    jmp_buf *back = modhost::g_init_return;
    modhost::g_init_return = nullptr;
    modhost::forget_skipped_frames();
    longjmp(*back, 1);
  }
}

// Each division is done by the compiler's own runtime helper of the same
// name, which GCC calls for 64-bit operands on i386.
uint64_t modhost_service_udivdi3(uint64_t a, uint64_t b) {
  MODHOST_SERVICE_SCOPE;
  ++modhost::g_counts.udivdi3;
  return a / b;
}
uint64_t modhost_service_umoddi3(uint64_t a, uint64_t b) {
  MODHOST_SERVICE_SCOPE;
  ++modhost::g_counts.umoddi3;
  return a % b;
}

}  // extern "C"

// Every service is entered through a short stub that hands the module back
// %ecx and %edx cleared (%edx kept for a 64-bit result): they are free for a
// C function to leave holding host pointers, and a module that uses one it
// never loaded (the mutation runs met a lost `mov` into %ecx) would write
// over host memory. The stub keeps the module's return address in
// modhost_service_return for the service's HostScope, takes it off the stack
// so the service sees its arguments where a direct call puts them, and
// reaches memory through %ss only, whatever %ds module code left.
extern "C" {
__attribute__((visibility("hidden"))) void *modhost_service_return = nullptr;
#define MODHOST_DECLARE_SCRUB(id, ...)                                        \
  __attribute__((visibility("hidden"))) void modhost_scrub_plain_##id();      \
  __attribute__((visibility("hidden"))) void modhost_scrub_wide_plain_##id(); \
  __attribute__((visibility("hidden"))) void modhost_scrub_traced_##id();     \
  __attribute__((visibility("hidden"))) void modhost_scrub_wide_traced_##id();
HOST_SERVICE_LIST(MODHOST_DECLARE_SCRUB)
#undef MODHOST_DECLARE_SCRUB
}

#define MODHOST_SCRUB_STUB(name, target, clear_edx)          \
  asm(".text\n"                                              \
      ".globl " #name                                        \
      "\n"                                                   \
      ".hidden " #name                                       \
      "\n"                                                   \
      ".type " #name ", @function\n" #name                   \
      ":\n"                                                  \
      "  call 1f\n"                                          \
      "1:\n"                                                 \
      "  popl %ecx\n"                                        \
      "  addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ecx\n"         \
      "  popl %ss:modhost_service_return@GOTOFF(%ecx)\n"     \
      "  call " #target                                      \
      "\n"                                                   \
      "  call 2f\n"                                          \
      "2:\n"                                                 \
      "  popl %ecx\n"                                        \
      "  addl $_GLOBAL_OFFSET_TABLE_+(.-2b), %ecx\n"         \
      "  pushl %ss:modhost_service_return@GOTOFF(%ecx)\n"    \
      "  movl $0, %ss:modhost_service_return@GOTOFF(%ecx)\n" \
      "  xorl %ecx, %ecx\n" clear_edx                        \
      "  ret\n"                                              \
      ".size " #name ", .-" #name "\n");
#define MODHOST_SCRUB_STUBS(id, ...)                                                        \
  MODHOST_SCRUB_STUB(modhost_scrub_plain_##id, modhost_service_##id, "  xorl %edx, %edx\n") \
  MODHOST_SCRUB_STUB(modhost_scrub_wide_plain_##id, modhost_service_##id, "")               \
  MODHOST_SCRUB_STUB(modhost_scrub_traced_##id, traced_##id, "  xorl %edx, %edx\n")         \
  MODHOST_SCRUB_STUB(modhost_scrub_wide_traced_##id, traced_##id, "")
HOST_SERVICE_LIST(MODHOST_SCRUB_STUBS)
#undef MODHOST_SCRUB_STUBS
#undef MODHOST_SCRUB_STUB

namespace modhost {

namespace {
// True for a service whose result comes back in %edx:%eax.
template <class T>
constexpr bool kWideResult = sizeof(T) == 8;
template <>
constexpr bool kWideResult<void> = false;
// The plain and the traced binding tables, in the service list's order: a
// scrubbing entry (below) in front of each service.
#define MODHOST_PLAIN(id, symbol, returns, ...)                                  \
  reinterpret_cast<void *>(kWideResult<returns> ? &modhost_scrub_wide_plain_##id \
                                                : &modhost_scrub_plain_##id),
#define MODHOST_TRACED(id, symbol, returns, ...)                                  \
  reinterpret_cast<void *>(kWideResult<returns> ? &modhost_scrub_wide_traced_##id \
                                                : &modhost_scrub_traced_##id),
void *const kPlainAddresses[] = {HOST_SERVICE_LIST(MODHOST_PLAIN)};
void *const kTracedAddresses[] = {HOST_SERVICE_LIST(MODHOST_TRACED)};
#undef MODHOST_PLAIN
#undef MODHOST_TRACED
}  // namespace

void *service_address(const std::string &name) {
  const int index = contract::service_index(name.c_str());
  if (index < 0) return nullptr;
  return trace_stream() != nullptr ? kTracedAddresses[index] : kPlainAddresses[index];
}

const std::vector<std::string> &service_names() {
  static const std::vector<std::string> names(
      contract::kServiceNames, contract::kServiceNames + contract::kServiceCount);
  return names;
}

}  // namespace modhost
