#include "call_stack.h"

#include "memory_functions.h"
#include "kprint.h"
#include "page_pool.h"
#include "paging.h"
#include "verdict.h"
#include "watchdog.h"

extern "C" char boot_stack_guard[];  // boot.S: the page above the kernel's stack

extern "C" uint32_t call_on_stack(uint32_t stack_top, const void *fn, const uint32_t *args,
                                  uint32_t count);

namespace call_stack {
namespace {

constexpr uint32_t kDepth = 2;
constexpr uint32_t kPaint = 0x57AC57AC;
constexpr uint32_t kMaxMarks = 32;

struct Running {
  const char *module;
  const char *symbol;
};

struct Mark {
  const char *module;
  const char *symbol;
  uint32_t deepest;
  uint32_t calls;
};

// Guard, stack, guard, stack, guard: each stack page right above its guard
// and right below the next one (g_guard[kDepth] tops the last stack).
uint32_t g_guard[kDepth + 1];
uint32_t g_depth = 0;
Running g_running[kDepth];
Mark g_marks[kMaxMarks];
uint32_t g_mark_count = 0;
uint32_t g_last_use = 0;

uint32_t stack_base(uint32_t depth) { return g_guard[depth] + page_pool::kPageSize; }

void record(const char *module, const char *symbol, uint32_t used) {
  for (uint32_t i = 0; i < g_mark_count; ++i) {
    Mark &m = g_marks[i];
    if (strcmp(m.module, module) == 0 && strcmp(m.symbol, symbol) == 0) {
      if (used > m.deepest) m.deepest = used;
      ++m.calls;
      return;
    }
  }
  if (g_mark_count < kMaxMarks) g_marks[g_mark_count++] = {module, symbol, used, 1};
}

}  // namespace

void init() {
  const uint32_t first = page_pool::take(2 * kDepth + 1);
  if (first == 0) fatal("no room for the call stacks");
  for (uint32_t d = 0; d <= kDepth; ++d) {
    g_guard[d] = first + 2 * d * page_pool::kPageSize;
    paging::protect(g_guard[d], page_pool::kPageSize, paging::Access::kNone);
  }
}

uint32_t call(const char *module, const char *symbol, const void *fn, const uint32_t *args,
              uint32_t count) {
  if (g_depth >= kDepth) fatal("module calls nested deeper than %u", kDepth);
  const uint32_t depth = g_depth;
  uint32_t *words = reinterpret_cast<uint32_t *>(stack_base(depth));
  for (uint32_t i = 0; i < kStackBytes / 4; ++i) words[i] = kPaint;
  g_running[depth] = {module, symbol};
  ++g_depth;
  // The timer handler's calls (depth 1) run inside the one at depth 0.
  const bool watched = depth == 0 && watchdog::begin(module, symbol);
  const uint32_t result = call_on_stack(stack_base(depth) + kStackBytes, fn, args, count);
  if (watched) watchdog::end();
  --g_depth;
  uint32_t untouched = 0;
  while (untouched < kStackBytes / 4 && words[untouched] == kPaint) ++untouched;
  g_last_use = kStackBytes - untouched * 4;
  record(module, symbol, g_last_use);
  return result;
}

bool guard_hit(uint32_t address, uint32_t esp, char *buf, uint32_t cap) {
  // The guard page above a stack is the one below the next: a call whose
  // stack pointer went up past its top (too many pops, a wrong stack
  // adjustment) lands there, in a stack no call may be using.
  const uint32_t running = g_depth > 0 ? g_depth - 1 : 0;
  for (uint32_t d = 0; d <= kDepth; ++d) {
    if (address - g_guard[d] >= page_pool::kPageSize) continue;
    const Running &r = g_running[running];
    const char *module = r.module ? r.module : "?", *symbol = r.symbol ? r.symbol : "?";
    const void *guard = reinterpret_cast<void *>(g_guard[d]);
    if (d == running) {
      ksnprintf(buf, cap, "stack overflow: %s %s ran past its %u-byte call stack (guard page %p)",
                module, symbol, kStackBytes, guard);
    } else if (d == running + 1 && esp < g_guard[d]) {
      // The stack pointer is still inside the call's stack: it read past its
      // top, where its arguments would be (an export called with fewer
      // arguments than it takes, or a pointer just past the stack).
      ksnprintf(buf, cap,
                "call stack: %s %s read above the top of its %u-byte call stack (guard page %p), "
                "where its arguments would be",
                module, symbol, kStackBytes, guard);
    } else if (d == running + 1) {
      ksnprintf(buf, cap,
                "stack overflow: %s %s went above the top of its %u-byte call stack (guard page %p)",
                module, symbol, kStackBytes, guard);
    } else {
      ksnprintf(buf, cap, "stack overflow: %s %s reached the guard page %p of another call stack",
                module, symbol, guard);
    }
    return true;
  }
  // The kernel's own stack holds the records a call was handed: a service
  // that a module told to fill or compare far past one ends here, and so
  // does the kernel when it reads on from a pointer and a size a module
  // handed back (its stack grows down, so nothing of its own goes there).
  const uint32_t kernel_guard = reinterpret_cast<uint32_t>(boot_stack_guard);
  if (address - kernel_guard < page_pool::kPageSize) {
    const void *guard = reinterpret_cast<void *>(kernel_guard);
    const Running &r = g_running[running];
    if (g_depth > 0) {
      ksnprintf(buf, cap,
                "kernel stack: %s %s reached the guard page %p above the kernel's stack, where "
                "the records it is handed live",
                r.module ? r.module : "?", r.symbol ? r.symbol : "?", guard);
    } else {
      ksnprintf(buf, cap,
                "kernel stack: the kernel reached the guard page %p above its stack, following "
                "a pointer and a size a module handed back",
                guard);
    }
    return true;
  }
  return false;
}

uint32_t last_use() { return g_last_use; }

bool module_running() { return g_depth > 0; }

void print_marks() {
  for (uint32_t i = 0; i < g_mark_count; ++i) {
    const Mark &m = g_marks[i];
    kprintf("ring0: stack %s %s: %u of %u bytes (%u calls)\n", m.module, m.symbol, m.deepest,
            kStackBytes, m.calls);
  }
}

}  // namespace call_stack
