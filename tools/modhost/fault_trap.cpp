#include "fault_trap.h"

#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include "fault_places.h"

namespace modhost {

namespace {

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

// The watchdog's one-shot timer, for the outermost module call.
void set_watchdog(unsigned seconds) {
  itimerval timer = {};
  timer.it_value.tv_sec = seconds;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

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

void on_fault(int signal, siginfo_t *info, void *context) {
  clear_alignment_check();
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
  siglongjmp(g_back, 1);
}

// The fault in words, from what the handler saw.
std::string describe_caught(const Caught &c, uintptr_t instruction) {
  if (c.signal == SIGALRM) return "stopped at " + code_place(instruction);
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
  action.sa_sigaction = on_fault;
  // SA_NODEFER: a fault inside the handler itself (module code wrote over
  // what it uses) enters it again, for the last resort, instead of ending
  // the process with a bare signal.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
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
  g_call = name;
  if (outer_ == nullptr && g_call_timeout != 0) set_watchdog(g_call_timeout);
}
ModuleCall::~ModuleCall() {
  if (outer_ == nullptr && g_call_timeout != 0) set_watchdog(0);
  g_call = outer_;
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
    const Caught caught = const_cast<const Caught &>(g_caught);
    uintptr_t instruction = caught.instruction;
    // A breakpoint reports the instruction after the int3 it executed.
    if (caught.signal == SIGTRAP && caught.trapno == kTrapBreakpoint && instruction != 0 &&
        *reinterpret_cast<const uint8_t *>(instruction - 1) == kInt3) {
      --instruction;
    }
    fault.faulted = true;
    fault.signal = caught.signal;
    fault.address = caught.address;
    fault.instruction = instruction;
    fault.call = g_call != nullptr ? g_call : "";
    fault.timed_out = caught.signal == SIGALRM;
    fault.text = describe_caught(caught, instruction);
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
