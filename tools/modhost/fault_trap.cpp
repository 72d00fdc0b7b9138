#include "fault_trap.h"

#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include "fault_places.h"
#include "module_stack.h"

// The host's segment registers as the process started. Module code can load
// others (a null %gs, say); the C library reaches its thread data through
// %gs, so host code must never run on what module code left.
struct HostSegments {
  uint16_t gs, fs, ds, es;
};
extern "C" __attribute__((visibility("hidden"))) HostSegments modhost_host_segments;
extern "C" __attribute__((visibility("hidden"))) void modhost_on_fault(int signal, siginfo_t *info,
                                                                       void *context);
// The fault handlers' entry. The kernel gives a handler its own %ds and %es
// but leaves %gs and %fs as module code set them, so they are put back here,
// before any C or C++ code runs.
extern "C" __attribute__((visibility("hidden"))) void modhost_fault_entry(int signal,
                                                                          siginfo_t *info,
                                                                          void *context);
asm(R"(
  .text
  .globl modhost_fault_entry
  .hidden modhost_fault_entry
  .type modhost_fault_entry, @function
modhost_fault_entry:
  call 1f
1:
  popl %ecx
  addl $_GLOBAL_OFFSET_TABLE_+(.-1b), %ecx
  movw modhost_host_segments@GOTOFF(%ecx), %ax
  movw %ax, %gs
  movw modhost_host_segments+2@GOTOFF(%ecx), %ax
  movw %ax, %fs
  jmp modhost_on_fault
  .size modhost_fault_entry, .-modhost_fault_entry
)");

namespace modhost {

namespace {

HostSegments read_segments() {
  HostSegments s;
  asm volatile("movw %%gs, %0" : "=r"(s.gs));
  asm volatile("movw %%fs, %0" : "=r"(s.fs));
  asm volatile("movw %%ds, %0" : "=r"(s.ds));
  asm volatile("movw %%es, %0" : "=r"(s.es));
  return s;
}

// Puts the host's segment registers back. Reads them through %ss, the one
// segment module code cannot change in ring 3 (only a data segment of the
// same kind loads there), so it works with %ds broken too.
void restore_segments() {
  const HostSegments *saved = &modhost_host_segments;
  asm volatile(
      "movw %%ss:0(%0), %%ax\n\t"
      "movw %%ax, %%gs\n\t"
      "movw %%ss:2(%0), %%ax\n\t"
      "movw %%ax, %%fs\n\t"
      "movw %%ss:4(%0), %%ax\n\t"
      "movw %%ax, %%ds\n\t"
      "movw %%ss:6(%0), %%ax\n\t"
      "movw %%ax, %%es"
      :
      : "r"(saved)
      : "eax", "memory");
}

// SIGABRT too: the C library aborts when module code wrecked its heap;
// SIGALRM is the watchdog's.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGALRM};
constexpr size_t kSignalCount = sizeof kFaultSignals / sizeof kFaultSignals[0];
constexpr size_t kAltStackBytes = 64 * 1024;
alignas(16) uint8_t g_alt_stack[kAltStackBytes];

// x86 exception numbers (the trap number the kernel saves) and page-fault
// error-code bits.
constexpr int kTrapBreakpoint = 3;
constexpr int kTrapPageFault = 14;
constexpr unsigned long kPageFaultWrite = 1u << 1;
constexpr unsigned long kPageFaultFetch = 1u << 4;
constexpr uint8_t kInt3 = 0xCC;

// What the handler saw; read once it has jumped back.
struct Caught {
  int signal, code, trapno;
  unsigned long error;
  uintptr_t address, instruction;
  HostSegments segments;  // as the faulting code had them
};
volatile Caught g_caught;
sigjmp_buf g_back;
// A copy to check g_back against before jumping: module code that moved its
// stack into host data can write over it (the mutation runs met this).
sigjmp_buf g_back_copy;
volatile sig_atomic_t g_armed = 0;
// Set once a fault was caught, or by keep_fault_handlers: module code may have
// written over host memory, so a fault outside a run ends the process with a
// fixed line and status.
volatile sig_atomic_t g_after_fault = 0;
const char *volatile g_call = nullptr;
unsigned g_call_timeout = 0;  // seconds; 0: no watchdog
// HostScopes entered and not yet left; the watchdog's stop waits while any is.
volatile sig_atomic_t g_host_depth = 0;
// Set when the watchdog fired inside a HostScope.
volatile sig_atomic_t g_stop_pending = 0;
// Times the watchdog came back because it fired in host code outside a scope.
volatile sig_atomic_t g_deferrals = 0;
constexpr sig_atomic_t kMaxDeferrals = 100;
// Where module code called the outermost service scope.
void *volatile g_service_return = nullptr;
// How a call returned with a segment register changed: which, and its value.
const char *volatile g_changed_segment = nullptr;
volatile uint16_t g_changed_value = 0;

// The watchdog's one-shot timer, for the outermost module call.
void set_watchdog(unsigned seconds, long microseconds = 0) {
  itimerval timer = {};
  timer.it_value.tv_sec = seconds;
  timer.it_value.tv_usec = microseconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}
// How soon the watchdog fires again after its stop had to wait for host
// code that was not a service, should module code run on.
constexpr long kRestopMicroseconds = 10000;

const char *signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    case SIGALRM:
      return "SIGALRM";
    default:
      return "signal";
  }
}

// Async-signal-safe: no formatting, no allocation.
[[noreturn]] void last_resort(int signal) {
  static const char kHead[] = "modhost: ";
  static const char kTail[] =
      " in host code after module code ran (and perhaps wrote over host memory); nothing more "
      "is reported\n";
  const char *name = signal_name(signal);
  size_t length = 0;
  while (name[length] != '\0') ++length;
  ssize_t ignored = write(STDERR_FILENO, kHead, sizeof kHead - 1);
  ignored = write(STDERR_FILENO, name, length);
  ignored = write(STDERR_FILENO, kTail, sizeof kTail - 1);
  (void)ignored;
  _exit(kExitModuleFault);
}

// Module code may have set EFLAGS.AC, which makes every misaligned access
// fault with SIGBUS; the kernel leaves it set for the handler, and the C
// library's string functions would fault again in it (the mutation runs met
// this). Clearing it is one flag, in the only place that needs it.
void clear_alignment_check() {
  constexpr uint32_t kAlignmentCheck = 1u << 18;
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  flags &= ~kAlignmentCheck;
  asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "cc", "memory");
}

}  // namespace

}  // namespace modhost

using namespace modhost;

HostSegments modhost_host_segments = read_segments();

void modhost_on_fault(int signal, siginfo_t *info, void *context) {
  clear_alignment_check();
  if (signal == SIGALRM) {
    // A late timer once the call ended: nothing to stop.
    if (!g_armed || g_call == nullptr) return;
    // Inside host code: the stop waits until that code is done. Outside a
    // HostScope it can still be host code: a service's first or last
    // instructions around its scope, or host code module code jumped to;
    // the watchdog comes back soon, and after kMaxDeferrals times stops the
    // call wherever it is.
    const auto *uc = static_cast<const ucontext_t *>(context);
    const uintptr_t at = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
    if (g_host_depth > 0 || (!in_module_signal_safe(at) && g_deferrals < kMaxDeferrals)) {
      g_stop_pending = 1;
      if (g_host_depth == 0) {
        g_deferrals = g_deferrals + 1;
        set_watchdog(0, kRestopMicroseconds);
      }
      return;
    }
  }
  if (!g_armed && g_after_fault) last_resort(signal);
  if (!g_armed) {
    // Not ours: fall back to the default action, which ends the process.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  g_armed = 0;
  if (memcmp(&g_back, &g_back_copy, sizeof g_back) != 0) last_resort(signal);
  // Set here, not after the jump: the frame jumped back to may be gone if
  // module code wrote over the host's stack.
  g_after_fault = 1;
  const auto *uc = static_cast<const ucontext_t *>(context);
  g_caught.signal = signal;
  g_caught.code = info->si_code;
  g_caught.address = reinterpret_cast<uintptr_t>(info->si_addr);
  g_caught.instruction = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
  g_caught.trapno = uc->uc_mcontext.gregs[REG_TRAPNO];
  g_caught.error = static_cast<unsigned long>(uc->uc_mcontext.gregs[REG_ERR]);
  g_caught.segments.gs = static_cast<uint16_t>(uc->uc_mcontext.gregs[REG_GS]);
  g_caught.segments.fs = static_cast<uint16_t>(uc->uc_mcontext.gregs[REG_FS]);
  g_caught.segments.ds = static_cast<uint16_t>(uc->uc_mcontext.gregs[REG_DS]);
  g_caught.segments.es = static_cast<uint16_t>(uc->uc_mcontext.gregs[REG_ES]);
  siglongjmp(g_back, 1);
}

namespace modhost {

namespace {

// Notes the first segment register in `now` that differs from the host's,
// for the report; false when none does.
bool note_changed_segment(const HostSegments &now) {
  const HostSegments &host = modhost_host_segments;
  const char *name = nullptr;
  uint16_t value = 0;
  if (now.gs != host.gs) {
    name = "%gs", value = now.gs;
  } else if (now.fs != host.fs) {
    name = "%fs", value = now.fs;
  } else if (now.ds != host.ds) {
    name = "%ds", value = now.ds;
  } else if (now.es != host.es) {
    name = "%es", value = now.es;
  } else {
    return false;
  }
  g_changed_segment = name;
  g_changed_value = value;
  return true;
}

// Leaves the run from host code at a point where it holds nothing (a
// service's end, a module call's end), as a fault would: the watchdog's
// stop (SIGALRM) or a changed segment register (signal 0) at instruction.
[[noreturn]] void jump_out(int signal, uintptr_t instruction) {
  g_armed = 0;
  if (memcmp(&g_back, &g_back_copy, sizeof g_back) != 0) last_resort(signal);
  g_after_fault = 1;
  g_caught.signal = signal;
  g_caught.code = 0;
  g_caught.address = 0;
  g_caught.instruction = instruction;
  g_caught.trapno = 0;
  g_caught.error = 0;
  siglongjmp(g_back, 1);
}

// The fault in words, from what the handler saw.
std::string describe_caught(const Caught &c, uintptr_t instruction) {
  if (c.signal == SIGALRM) return "stopped at " + code_place(instruction);
  if (c.signal == 0) {
    char value[8];
    snprintf(value, sizeof value, "0x%04x", static_cast<unsigned>(g_changed_value));
    return std::string("returned with ") + g_changed_segment + " changed to " + value;
  }
  std::string text = std::string(signal_name(c.signal)) + " at " + code_place(instruction);
  switch (c.signal) {
    case SIGSEGV:
      if (c.trapno != kTrapPageFault) return text + ": general protection fault";
      // A jump into memory that is not code: the place above is the target.
      if ((c.error & kPageFaultFetch) != 0 || c.address == c.instruction) {
        return text + ": nothing executable there";
      }
      return text + ((c.error & kPageFaultWrite) != 0 ? " writing " : " reading ") +
             address_text(c.address);
    case SIGBUS:
      // With EFLAGS.AC set the kernel reports no address.
      if (c.code == BUS_ADRALN) return text + ": misaligned access with alignment checking on";
      return text + " accessing " + address_text(c.address);
    case SIGFPE:
      return text + (c.code == FPE_INTDIV ? ": divide error" : ": arithmetic fault");
    case SIGILL:
      return text + ": illegal instruction";
    case SIGTRAP:
      return text + (c.trapno == kTrapBreakpoint ? ": breakpoint" : ": debug trap");
    case SIGABRT:
      return text + ": abort";
    default:
      return text;
  }
}

// on_fault for every fault signal, on its own stack; the previous stack and
// actions land in old_alt and old_actions (kSignalCount of them) when given.
void install_handlers(stack_t *old_alt, struct sigaction *old_actions) {
  stack_t alt = {};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  sigaltstack(&alt, old_alt);
  struct sigaction action = {};
  action.sa_sigaction = modhost_fault_entry;
  // SA_NODEFER: a fault inside the handler itself (module code wrote over
  // what it uses) enters it again, for the last resort, instead of ending
  // the process with a bare signal. SA_RESTART: a watchdog signal that lands
  // during a service's write must not cut it short.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kFaultSignals[i], &action, old_actions != nullptr ? &old_actions[i] : nullptr);
  }
}

}  // namespace

void keep_fault_handlers() {
  install_handlers(nullptr, nullptr);
  g_after_fault = 1;
}

std::string Fault::describe() const { return faulted ? text : "no fault"; }

ModuleCall::ModuleCall(const char *name) : outer_(g_call) {
  if (outer_ == nullptr) g_deferrals = 0;
  g_call = name;
  if (outer_ == nullptr && g_call_timeout != 0) set_watchdog(g_call_timeout);
}
ModuleCall::~ModuleCall() {
  const bool changed = note_changed_segment(read_segments());
  if (changed) restore_segments();
  if (outer_ == nullptr) {
    if (g_call_timeout != 0) set_watchdog(0);
    g_stop_pending = 0;
  }
  // Reported as the call's own fault, so g_call still names it.
  if (changed && g_armed) jump_out(0, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  g_call = outer_;
}

HostScope::HostScope(void *module_return) : outermost_(g_host_depth == 0) {
  restore_segments();
  g_host_depth = g_host_depth + 1;
  if (outermost_) g_service_return = module_return;
}

HostScope::~HostScope() {
  g_host_depth = g_host_depth - 1;
  if (!outermost_ || g_stop_pending == 0) return;
  g_stop_pending = 0;
  void *const module_return = g_service_return;
  // A service: module code is still running; stop it where it called.
  if (module_return != nullptr && g_armed && g_call != nullptr)
    jump_out(SIGALRM, reinterpret_cast<uintptr_t>(module_return));
  if (g_call != nullptr && g_call_timeout != 0) set_watchdog(0, kRestopMicroseconds);
}

void forget_skipped_frames() {
  g_host_depth = 0;
  g_stop_pending = 0;
  forget_module_stack_call();
  modhost_service_return = nullptr;
}

void set_call_timeout(unsigned seconds) { g_call_timeout = seconds; }

int exit_status_of(const Fault &fault) {
  return fault.timed_out ? kExitModuleTimeout : kExitModuleFault;
}

Fault run_catching_faults(const std::function<void()> &body) {
  stack_t old_alt = {};
  struct sigaction old_actions[kSignalCount];
  install_handlers(&old_alt, old_actions);

  Fault fault;
  const char *const call_outside = g_call;
  const uint64_t regions_outside = region_mark();
  // savemask = 1: the signal stays blocked inside the handler, and jumping
  // out must unblock it again for the next run.
  if (sigsetjmp(g_back, 1) == 0) {
    memcpy(&g_back_copy, &g_back, sizeof g_back);
    g_armed = 1;
    body();
    g_armed = 0;
  } else {
    Caught caught = const_cast<const Caught &>(g_caught);
    uintptr_t instruction = caught.instruction;
    // A breakpoint reports the instruction after the int3 it executed.
    if (caught.signal == SIGTRAP && caught.trapno == kTrapBreakpoint && instruction != 0 &&
        *reinterpret_cast<const uint8_t *>(instruction - 1) == kInt3) {
      --instruction;
    }
    fault.faulted = true;
    fault.address = caught.address;
    fault.instruction = instruction;
    fault.call = g_call != nullptr ? g_call : "";
    fault.timed_out = caught.signal == SIGALRM;
    // Host code that faulted on a segment register module code left changed
    // (a return with %ds broken): the change is the fault.
    if (caught.signal == SIGSEGV && !in_module(instruction) &&
        note_changed_segment(const_cast<const HostSegments &>(caught.segments))) {
      caught.signal = 0;
    }
    fault.signal = caught.signal;
    fault.text = describe_caught(caught, instruction);
    forget_skipped_frames();
    // The jump skipped the call's end, which would have stopped the timer.
    if (g_call_timeout != 0) set_watchdog(0);
    g_call = call_outside;
    forget_init_call();
    // Named inside body, their destructors skipped by the jump.
    drop_regions_after(regions_outside);
    // The handlers stay, on their own stack, for the last resort.
    return fault;
  }

  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &old_actions[i], nullptr);
  sigaltstack(&old_alt, nullptr);
  return fault;
}

std::string fault_line(const std::string &module, const Fault &fault) {
  // No call under way: host code between calls, on memory module code may
  // have written over.
  if (fault.timed_out) {
    return module + ": " + (fault.call.empty() ? "host code" : fault.call) + " ran longer than " +
           std::to_string(g_call_timeout) + " s: " + fault.describe();
  }
  const std::string what =
      fault.call.empty() ? "host code faulted after module code ran" : fault.call + " faulted";
  return module + ": " + what + ": " + fault.describe();
}

}  // namespace modhost
