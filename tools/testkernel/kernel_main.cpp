// The test kernel's run: set up what a real kernel imposes (paging with NX,
// the FPU off, guarded call stacks, task-gate fault handlers), load each
// module object handed over by the boot loader, call init_module, run the
// case packs, the user's WAV files (or, with play=, the play case on a sound
// card) and the timer case against an audio parser module, call the exports
// named by --call, call cleanup_module, check the heap, print the stack marks
// and leave QEMU with a verdict.
#include <stdint.h>

#include "boot_info.h"
#include "boot_only.h"
#include "call_stack.h"
#include "case_host.h"
#include "case_runner.h"
#include "cpu.h"
#include "debugger.h"
#include "descriptors.h"
#include "guarded_exports.h"
#include "heap.h"
#include "kprint.h"
#include "module_loader.h"
#include "page_pool.h"
#include "paging.h"
#include "pit.h"
#include "play_case.h"
#include "serial.h"
#include "services.h"
#include "timer_case.h"
#include "user_calls.h"
#include "verdict.h"
#include "watchdog.h"

namespace {

using boot_info::BootInfo;
using boot_info::BootModule;
using boot_info::Kind;

// Page tables (a 2 MiB table each, up to 1 GiB), module images and call
// stacks; the heap gets everything above.
constexpr uint32_t kPoolBytes = 8u << 20;

BootInfo g_boot;

BOOT_ONLY void switch_fpu_off() {
  cpu::set_cr0(cpu::cr0() | cpu::kCr0Em | cpu::kCr0Ts | cpu::kCr0Mp);
  cpu::set_cr4(cpu::cr4() & ~cpu::kCr4Osfxsr);
}

BOOT_ONLY void set_up_machine(const BootInfo &boot) {
  if (boot.mem_end < boot.first_free || boot.mem_end - boot.first_free < 2 * kPoolBytes)
    fatal("too little memory");
  page_pool::init(boot.first_free, boot.first_free + kPoolBytes);
  paging::init(boot.mem_end);
  // What the boot loader handed over stays readable, never writable.
  for (uint32_t i = 0; i < boot.module_count; ++i)
    paging::protect(reinterpret_cast<uint32_t>(boot.modules[i].bytes), boot.modules[i].size,
                    paging::Access::kConst);
  descriptors::init(paging::root());
  pit::init();
  switch_fpu_off();
  call_stack::init();
  heap::init(boot.first_free + kPoolBytes, boot.mem_end);
  kprintf(
      "ring0: up: PAE paging with NX, CR0.WP, page 0 unmapped, FPU off (CR0.EM TS MP), "
      "%u-byte call stacks over guard pages, #PF and #DF on task gates; abort %s\n",
      call_stack::kStackBytes,
      boot.options.abort == services::AbortMode::kHalt ? "halts" : "returns");
}

uint32_t call_entry(const module_loader::Module &m, const char *symbol) {
  const uint32_t fn = module_loader::find_export(m, symbol);
  if (fn == 0) return 0;
  return call_stack::call(m.name, symbol, reinterpret_cast<const void *>(fn), nullptr, 0);
}

uint32_t group_bytes(const module_loader::Module &m, elfcore::Group g) {
  return m.layout.group_end[g] - m.layout.group_start[g];
}

// Loads the object and calls its init_module; null when either fails. An
// object the loader refuses, or one without init_module, breaks the host
// contract (a failure); an init_module that returns an error is the module
// declining to run (a refusal).
module_loader::Module *load_and_init(const BootModule &b) {
  module_loader::Module *m = module_loader::load(b.name, b.bytes, b.size);
  if (m == nullptr) {
    kprintf("ring0: %s refused\n", b.name);
    note_failure();
    return nullptr;
  }
  kprintf("ring0: loaded %s: code %u, constants %u, data %u bytes\n", m->name,
          group_bytes(*m, elfcore::kCode), group_bytes(*m, elfcore::kConstants),
          group_bytes(*m, elfcore::kData));
  if (g_boot.options.gdb) debugger::announce(*m, b.path, b.path_length);
  if (module_loader::find_export(*m, "init_module") == 0) {
    kprintf("ring0: %s has no init_module\n", m->name);
    note_failure();
    return nullptr;
  }
  const int32_t result = static_cast<int32_t>(call_entry(*m, "init_module"));
  kprintf("ring0: init_module of %s returned %d\n", m->name, result);
  if (result != 0) note_refusal();
  return result == 0 ? m : nullptr;
}

// The runner's transcript of every pack and WAV file, between two marks.
void run_cases(const BootInfo &boot, bool have_parser) {
  bool begun = false;
  for (uint32_t i = 0; i < boot.module_count; ++i) {
    const BootModule &b = boot.modules[i];
    if (b.kind == Kind::kObject) continue;
    if (b.kind == Kind::kWav && boot.options.play != sound_card::Card::kNone) continue;
    if (!have_parser) fatal("%s needs a loaded audio parser module", b.name);
    if (!begun) kprintf("ring0: transcript begins\n");
    begun = true;
    case_host::Session session;
    if (b.kind == Kind::kPack) {
      if (cases::run_pack(b.bytes, b.size, guarded_exports::calls(), session.hooks()) < 0)
        note_failure();
    } else {
      cases::run_wav_file(b.name, b.bytes, b.size, guarded_exports::calls(), session.hooks());
    }
  }
  if (begun) kprintf("ring0: transcript ends\n");
}

}  // namespace

extern "C" void kernel_main(uint32_t magic, const multiboot::Info *info) {
  serial::init();
  boot_info::read(magic, info, &g_boot);
  services::set_abort_mode(g_boot.options.abort);
  watchdog::set_limit(g_boot.options.watchdog_seconds);
  set_up_machine(g_boot);
  boot_only::retire();

  module_loader::Module *loaded[boot_info::kMaxModules];
  uint32_t loaded_count = 0;
  for (uint32_t i = 0; i < g_boot.module_count; ++i) {
    if (g_boot.modules[i].kind != Kind::kObject) continue;
    module_loader::Module *m = load_and_init(g_boot.modules[i]);
    if (m != nullptr) loaded[loaded_count++] = m;
  }

  bool have_parser = false;
  for (uint32_t i = 0; i < loaded_count && !have_parser; ++i)
    have_parser = guarded_exports::bind(*loaded[i]);
  run_cases(g_boot, have_parser);
  if (g_boot.options.play != sound_card::Card::kNone)
    play_case::run(g_boot, have_parser, g_boot.options.play);
  if (have_parser && g_boot.options.timer) timer_case::run(guarded_exports::calls());
  user_calls::run(g_boot.options, loaded, loaded_count);

  for (uint32_t i = loaded_count; i > 0; --i) {
    const module_loader::Module &m = *loaded[i - 1];
    call_entry(m, "cleanup_module");
    kprintf("ring0: unloaded %s\n", m.name);
  }
  const uint32_t leaks = heap::report_leaks();
  kprintf("ring0: heap: %u blocks left\n", leaks);
  if (leaks != 0) note_failure();
  call_stack::print_marks();
  finish(run_verdict());
}
