/*
 * Takes the symbols in the order the boot options list them and calls each one in every loaded
 * module that exports it, printing a line after each call, before the next call replaces the stack
 * figure.
 */
#include "user_calls.h"

#include "call_stack.h"
#include "kprint.h"
#include "verdict.h"

namespace user_calls {
namespace {

void call_everywhere(const char *symbol, module_loader::Module *const *loaded, uint32_t count) {
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    const module_loader::Module &m = *loaded[i];
    const uint32_t fn = module_loader::find_export(m, symbol);
    if (fn == 0) continue;
    found = true;
    const int32_t result = static_cast<int32_t>(
        call_stack::call(m.name, symbol, reinterpret_cast<const void *>(fn), nullptr, 0));
    kprintf("ring0: call %s %s returned %d, stack %u of %u bytes\n", m.name, symbol, result,
            call_stack::last_use(), call_stack::kStackBytes);
  }
  // Reached with found still false when each lookup gave 0 or no module is loaded; problem()
  // returns, so later symbols are still tried.
  if (!found) problem("call %s: no loaded module exports it", symbol);
}

}  // namespace

void run(const boot_info::Options &options, module_loader::Module *const *loaded, uint32_t count) {
  for (uint32_t i = 0; i < options.call_count; ++i) call_everywhere(options.calls[i], loaded, count);
}

}  // namespace user_calls
