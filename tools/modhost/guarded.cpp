#include "guarded.h"

#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "page_size.h"

namespace modhost {

namespace {

// The signals a stray access or a bad instruction in module code raises.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
// The handler runs here, so a fault that came from a blown stack is caught too.
constexpr size_t kAltStackBytes = 64 * 1024;
alignas(16) uint8_t g_alt_stack[kAltStackBytes];

sigjmp_buf g_back;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_signal = 0;
volatile uintptr_t g_address = 0;

void on_fault(int signal, siginfo_t *info, void *) {
  if (!g_armed) {
    // Not ours: fall back to the default action, which ends the process.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  g_armed = 0;
  g_signal = signal;
  g_address = reinterpret_cast<uintptr_t>(info->si_addr);
  siglongjmp(g_back, 1);
}

}  // namespace

GuardedBuffer::GuardedBuffer(const uint8_t *bytes, size_t size, GuardSide side) {
  map(bytes, size, size, side);
}

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t> &head, size_t size, GuardSide side) {
  map(head.data(), head.size() < size ? head.size() : size, size, side);
}

void GuardedBuffer::map(const uint8_t *head, size_t head_size, size_t size, GuardSide side) {
  const size_t page = page_size();
  const size_t data_pages = size / page + (size % page != 0);
  if (data_pages > SIZE_MAX / page - 2) return;
  const size_t total = (data_pages + 2) * page;
  // Untouched pages stay unbacked, so a large zero-filled buffer costs little.
  void *mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return;
  uint8_t *first = static_cast<uint8_t *>(mapping) + page;
  uint8_t *start = side == GuardSide::kStart ? first : first + data_pages * page - size;
  if (head_size != 0) memcpy(start, head, head_size);
  // Guards on both sides; the bytes themselves read-only, as the module
  // takes them as constant.
  if (mprotect(mapping, page, PROT_NONE) != 0 ||
      mprotect(first + data_pages * page, page, PROT_NONE) != 0 ||
      (data_pages != 0 && mprotect(first, data_pages * page, PROT_READ) != 0)) {
    munmap(mapping, total);
    return;
  }
  mapping_ = static_cast<uint8_t *>(mapping);
  mapping_size_ = total;
  data_ = start;
  size_ = size;
}

GuardedBuffer::~GuardedBuffer() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
}

bool GuardedBuffer::in_guard(uintptr_t address) const {
  if (mapping_ == nullptr) return false;
  const uintptr_t base = reinterpret_cast<uintptr_t>(mapping_);
  const size_t page = page_size();
  if (address < base || address - base >= mapping_size_) return false;
  const uintptr_t offset = address - base;
  return offset < page || offset >= mapping_size_ - page;
}

std::string Fault::describe() const {
  if (!faulted) return "no fault";
  const char *name = signal == SIGSEGV  ? "SIGSEGV"
                     : signal == SIGBUS ? "SIGBUS"
                     : signal == SIGFPE ? "SIGFPE"
                     : signal == SIGILL ? "SIGILL"
                                        : "signal";
  char text[64];
  snprintf(text, sizeof text, "%s at 0x%08lx", name, static_cast<unsigned long>(address));
  return text;
}

Fault run_catching_faults(const std::function<void()> &body) {
  stack_t alt = {};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  stack_t old_alt = {};
  sigaltstack(&alt, &old_alt);

  struct sigaction action = {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  struct sigaction old_actions[kSignalCount];
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &action, &old_actions[i]);

  Fault fault;
  g_signal = 0;
  g_address = 0;
  // savemask = 1: the signal stays blocked inside the handler, and jumping
  // out must unblock it again for the next case.
  if (sigsetjmp(g_back, 1) == 0) {
    g_armed = 1;
    body();
    g_armed = 0;
  } else {
    fault.faulted = true;
    fault.signal = g_signal;
    fault.address = g_address;
  }

  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &old_actions[i], nullptr);
  sigaltstack(&old_alt, nullptr);
  return fault;
}

}  // namespace modhost
