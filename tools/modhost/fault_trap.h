// Faults inside module code reported instead of ending the process: a run
// with SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT caught on an
// alternate stack, and the name of the module call under way. The command line and
// the tests use this one path.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

// Where module code called the service running now, kept by the service's
// entry stub (services.cpp); null between services.
extern "C" void *modhost_service_return;

namespace modhost {

// How a guarded run ended.
struct Fault {
  bool faulted = false;
  // SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP or SIGABRT; 0 when the call
  // returned with a segment register changed.
  int signal = 0;
  uintptr_t address = 0;      // the address the kernel reported (si_addr)
  uintptr_t instruction = 0;  // the faulting instruction
  std::string call;           // the module call under way ("" outside one)
  bool timed_out = false;     // the watchdog stopped the call (signal is SIGALRM)
  // What happened, named while the module was still mapped: "SIGSEGV at
  // .text+0x1a (init_module+0x1a) writing 0x00000000 (null)".
  std::string text;
  // text, or "no fault".
  std::string describe() const;
};

// Runs body on this thread with the fault signals (and SIGABRT, which the C
// library raises on a heap that module code wrecked) caught on an alternate
// stack, so a module that wrecked its own stack is caught too. A fault jumps
// straight back out (nothing of body's frame is unwound, so body should own
// nothing that needs a destructor) and is returned; without one the result
// has faulted == false. After a fault the handlers stay: module code may have
// written over host memory, so any later fault ends the process at once with
// a fixed line on standard error and kExitModuleFault. Not reentrant.
Fault run_catching_faults(const std::function<void()> &body);

// For a process that runs module code and then has its own work to finish
// (the command line): from now on a fault outside run_catching_faults, in
// host code whose memory module code may have written over, ends the process
// with a fixed line on standard error and kExitModuleFault instead of a bare
// signal. Tests do not call it: their own crashes stay crashes.
void keep_fault_handlers();

// Names the module call running until the scope ends ("init_module",
// "tavrik_open"), for the fault report. The outermost one also runs the
// watchdog: with a call timeout set, a call still running after it is
// stopped and reported like a fault (Fault::timed_out).
// Its end puts back any segment register module code left changed and,
// inside a run, reports the change like a fault. Keep the scope to the call
// itself: host code in it may be stopped by the watchdog, unless it runs
// inside a HostScope.
class ModuleCall {
 public:
  explicit ModuleCall(const char *name);
  ~ModuleCall();
  ModuleCall(const ModuleCall &) = delete;
  ModuleCall &operator=(const ModuleCall &) = delete;

 private:
  const char *outer_;
};

// Host code the watchdog must not leave half done (it may hold a lock of the
// C library or be halfway through the heap): a service module code called, or
// host work inside a ModuleCall. The watchdog's stop waits for the outermost
// scope to end; a service (module_return set: where module code called it)
// then stops the call there, as if module code had been interrupted at that
// return address. Entering one first puts back the host's segment registers,
// so a service works whatever module code left in them.
class HostScope {
 public:
  explicit HostScope(void *module_return = nullptr);
  ~HostScope();
  HostScope(const HostScope &) = delete;
  HostScope &operator=(const HostScope &) = delete;

 private:
  bool outermost_;
};
// The first line of every service: module code called it.
// Through the binding table's stub, the module's return address is the
// one the stub kept; called directly, it is this function's own.
#define MODHOST_SERVICE_SCOPE                                                           \
  const ::modhost::HostScope modhost_service_scope_(::modhost_service_return != nullptr \
                                                        ? ::modhost_service_return      \
                                                        : __builtin_return_address(0))
// For a jump out of module code, from a fault or from a service (abort
// ending a load): forgets what the skipped frames would have undone on
// their way out, namely the host scopes, the call on the module stack and
// the module return address a service's stub kept, so the next call starts
// afresh.
void forget_skipped_frames();

// "PATH: init_module faulted: SIGSEGV at ...", or "PATH: host code faulted
// after module code ran: ..." outside a call: the one line a command prints
// after a fault.
std::string fault_line(const std::string &module, const Fault &fault);

// Exit status of a command whose module code faulted (beside 0, 1 and 2).
constexpr int kExitModuleFault = 3;
// Exit status of a command whose module call the watchdog stopped (4 is a
// refused printf conversion, contract::kExitConversionRefused).
constexpr int kExitModuleTimeout = 5;
// The status a command ends with after a caught fault or timeout.
int exit_status_of(const Fault &fault);

// Seconds a module call may run before the watchdog stops it; 0 (the
// default, which tests keep) means no watchdog. The command line sets
// kDefaultCallTimeout unless told otherwise.
void set_call_timeout(unsigned seconds);
constexpr unsigned kDefaultCallTimeout = 60;

// Implemented by the services: forgets the init_module call a fault jumped
// out of, so abort cannot unwind into its frame later.
void forget_init_call();

}  // namespace modhost
