/*
 * Connects the case runner's hooks to the serial line, the console capture and the kernel heap; a
 * Session keeps the capture installed for its lifetime.
 */
#include "case_host.h"

#include "console.h"
#include "heap.h"
#include "serial.h"

namespace case_host {
namespace {

console::Capture g_capture;
console::Capture *g_previous = nullptr;

void write(void *, const char *text, uint32_t len) { serial::write(text, len); }
uint32_t take_console(void *, char *buf, uint32_t cap) {
  return console::take(&g_capture, buf, cap);
}
void fail_kmalloc_at(void *, uint32_t n) { heap::fail_at(n); }
uint32_t live_blocks(void *) { return heap::live_blocks(); }
// Passes its own return address on, so the heap is given the place that called the hook.
void release(void *, void *block) {
  heap::release(block, reinterpret_cast<uint32_t>(__builtin_return_address(0)));
}

void set_fill(void *, uint32_t which) { heap::set_second_fill(which == 1); }

const cases::HostHooks kHooks = {nullptr,     write,   take_console, fail_kmalloc_at,
                                 live_blocks, release, set_fill};

}  // namespace

Session::Session() { g_previous = console::install(&g_capture); }
// Also clears the heap settings a case may have left, so they don't outlast the session.
Session::~Session() {
  heap::fail_at(0);
  heap::set_second_fill(false);
  console::install(g_previous);
}
const cases::HostHooks &Session::hooks() const { return kHooks; }

}  // namespace case_host
