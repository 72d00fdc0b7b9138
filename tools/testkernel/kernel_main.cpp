// The test kernel's run: set up what a real kernel imposes (paging with NX,
// the FPU off, guarded call stacks, task-gate fault handlers), load each
// module object handed over by the boot loader, call init_module, run the
// case pack, the user's WAV files and the timer case against an audio parser
// module, call cleanup_module, check the heap, print the stack marks and
// leave QEMU with a verdict.
//
// Boot loader modules are "PATH KIND", KIND one of: object, wav, pack.
// Kernel command line: abort=return|halt, timer=on|off.
#include <stdint.h>

#include "call_stack.h"
#include "case_host.h"
#include "case_runner.h"
#include "cpu.h"
#include "descriptors.h"
#include "heap.h"
#include "kprint.h"
#include "module_loader.h"
#include "multiboot.h"
#include "page_pool.h"
#include "paging.h"
#include "pit.h"
#include "serial.h"
#include "services.h"
#include "tavrik_calls.h"
#include "timer_case.h"
#include "verdict.h"

extern "C" char __kernel_end[];

namespace {

// Page tables (a 2 MiB table each, up to 1 GiB), module images and call
// stacks; the heap gets everything above.
constexpr uint32_t kPoolBytes = 8u << 20;
constexpr uint32_t kMaxBootModules = 32;

enum class Kind { kObject, kWav, kPack, kUnknown };

struct BootModule {
  const uint8_t *bytes;
  uint32_t size;
  char name[40];
  Kind kind;
};

struct Options {
  services::AbortMode abort = services::AbortMode::kReturn;
  bool timer = true;
};

bool starts_with(const char *text, const char *prefix) {
  while (*prefix && *text == *prefix) ++text, ++prefix;
  return *prefix == 0;
}

bool same(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

uint32_t end_of_string(uint32_t address) {
  const char *s = reinterpret_cast<const char *>(address);
  uint32_t n = 0;
  while (s[n]) ++n;
  return address + n + 1;
}

uint32_t page_up(uint32_t address) {
  return (address + page_pool::kPageSize - 1) & ~(page_pool::kPageSize - 1);
}

Options parse_options(const char *cmdline) {
  Options o;
  for (const char *p = cmdline; p && *p;) {
    while (*p == ' ') ++p;
    if (starts_with(p, "abort=halt")) o.abort = services::AbortMode::kHalt;
    if (starts_with(p, "abort=return")) o.abort = services::AbortMode::kReturn;
    if (starts_with(p, "timer=off")) o.timer = false;
    if (starts_with(p, "timer=on")) o.timer = true;
    while (*p && *p != ' ') ++p;
  }
  return o;
}

// "dir/tavrik.o object": the file name, and the last word as the kind.
BootModule describe(const multiboot::Module &m) {
  BootModule b;
  b.bytes = reinterpret_cast<const uint8_t *>(m.mod_start);
  b.size = m.mod_end - m.mod_start;
  const char *s = m.string ? reinterpret_cast<const char *>(m.string) : "";
  const char *path_end = s;
  while (*path_end && *path_end != ' ') ++path_end;
  const char *base = s;
  for (const char *p = s; p < path_end; ++p)
    if (*p == '/') base = p + 1;
  uint32_t n = 0;
  for (; base + n < path_end && n + 1 < sizeof(b.name); ++n) b.name[n] = base[n];
  b.name[n] = 0;
  const char *kind = path_end;
  while (*kind == ' ') ++kind;
  b.kind = same(kind, "object") ? Kind::kObject
           : same(kind, "wav")  ? Kind::kWav
           : same(kind, "pack") ? Kind::kPack
                                : Kind::kUnknown;
  return b;
}

// Above the kernel, the boot information, every module and its string.
uint32_t first_free_address(const multiboot::Info &info) {
  uint32_t top = reinterpret_cast<uint32_t>(__kernel_end);
  auto above = [&top](uint32_t end) {
    if (end > top) top = end;
  };
  above(reinterpret_cast<uint32_t>(&info) + sizeof(info));
  if ((info.flags & multiboot::kInfoCmdline) && info.cmdline) above(end_of_string(info.cmdline));
  if (info.flags & multiboot::kInfoModules) {
    const auto *mods = reinterpret_cast<const multiboot::Module *>(info.mods_addr);
    above(info.mods_addr + info.mods_count * sizeof(multiboot::Module));
    for (uint32_t i = 0; i < info.mods_count; ++i) {
      above(mods[i].mod_end);
      if (mods[i].string) above(end_of_string(mods[i].string));
    }
  }
  return page_up(top);
}

void switch_fpu_off() {
  cpu::set_cr0(cpu::cr0() | cpu::kCr0Em | cpu::kCr0Ts | cpu::kCr0Mp);
  cpu::set_cr4(cpu::cr4() & ~cpu::kCr4Osfxsr);
}

uint32_t call_entry(const module_loader::Module &m, const char *symbol) {
  const uint32_t fn = module_loader::find_export(m, symbol);
  if (fn == 0) return 0;
  return call_stack::call(m.name, symbol, reinterpret_cast<const void *>(fn), nullptr, 0);
}

}  // namespace

extern "C" void kernel_main(uint32_t magic, const multiboot::Info *info) {
  serial::init();
  if (magic != multiboot::kBootloaderMagic) fatal("not started by a multiboot loader");
  if (!(info->flags & multiboot::kInfoMemory)) fatal("the boot loader gave no memory size");
  const Options options = parse_options((info->flags & multiboot::kInfoCmdline)
                                            ? reinterpret_cast<const char *>(info->cmdline)
                                            : nullptr);
  services::set_abort_mode(options.abort);

  BootModule boot[kMaxBootModules];
  uint32_t boot_count = 0;
  if (info->flags & multiboot::kInfoModules) {
    const auto *mods = reinterpret_cast<const multiboot::Module *>(info->mods_addr);
    if (info->mods_count > kMaxBootModules) fatal("more than %u boot modules", kMaxBootModules);
    for (uint32_t i = 0; i < info->mods_count; ++i) boot[boot_count++] = describe(mods[i]);
  }

  const uint32_t mem_end = 0x100000 + info->mem_upper * 1024;
  const uint32_t pool = first_free_address(*info);
  if (mem_end < pool || mem_end - pool < 2 * kPoolBytes) fatal("too little memory");
  page_pool::init(pool, pool + kPoolBytes);
  paging::init(mem_end);
  // What the boot loader handed over stays readable, never writable.
  for (uint32_t i = 0; i < boot_count; ++i)
    paging::protect(reinterpret_cast<uint32_t>(boot[i].bytes), boot[i].size,
                    paging::Access::kConst);
  descriptors::init(paging::root());
  pit::init();
  switch_fpu_off();
  call_stack::init();
  heap::init(pool + kPoolBytes, mem_end);
  kprintf(
      "ring0: up: PAE paging with NX, CR0.WP, page 0 unmapped, FPU off (CR0.EM TS MP), "
      "%u-byte call stacks over guard pages, #PF and #DF on task gates; abort %s\n",
      call_stack::kStackBytes, options.abort == services::AbortMode::kHalt ? "halts" : "returns");

  module_loader::Module *loaded[kMaxBootModules];
  uint32_t loaded_count = 0;
  for (uint32_t i = 0; i < boot_count; ++i) {
    const BootModule &b = boot[i];
    if (b.kind == Kind::kUnknown) fatal("boot module %s has no kind (object, wav, pack)", b.name);
    if (b.kind != Kind::kObject) continue;
    module_loader::Module *m = module_loader::load(b.name, b.bytes, b.size);
    if (m == nullptr) {
      kprintf("ring0: %s refused\n", b.name);
      note_failure();
      continue;
    }
    kprintf("ring0: loaded %s: code %u, constants %u, data %u bytes\n", m->name,
            m->layout.group_end[elfcore::kCode] - m->layout.group_start[elfcore::kCode],
            m->layout.group_end[elfcore::kConstants] - m->layout.group_start[elfcore::kConstants],
            m->layout.group_end[elfcore::kData] - m->layout.group_start[elfcore::kData]);
    if (module_loader::find_export(*m, "init_module") == 0) {
      kprintf("ring0: %s has no init_module\n", m->name);
      note_failure();
      continue;
    }
    const int32_t result = static_cast<int32_t>(call_entry(*m, "init_module"));
    kprintf("ring0: init_module of %s returned %d\n", m->name, result);
    if (result != 0) {
      note_failure();
      continue;
    }
    loaded[loaded_count++] = m;
  }

  const module_loader::Module *parser = nullptr;
  for (uint32_t i = 0; i < loaded_count && parser == nullptr; ++i)
    if (tavrik_calls::bind(*loaded[i])) parser = loaded[i];

  // The runner's transcript of packs and WAV files, between two marks.
  bool transcript = false;
  for (uint32_t i = 0; i < boot_count; ++i) {
    const BootModule &b = boot[i];
    if (b.kind == Kind::kObject) continue;
    if (!transcript) kprintf("ring0: transcript begins\n");
    transcript = true;
    if (parser == nullptr) fatal("%s needs a loaded audio parser module", b.name);
    case_host::Session session;
    if (b.kind == Kind::kPack) {
      if (cases::run_pack(b.bytes, b.size, tavrik_calls::calls(), session.hooks()) < 0)
        note_failure();
    } else {
      cases::run_wav_file(b.name, b.bytes, b.size, tavrik_calls::calls(), session.hooks());
    }
  }
  if (transcript) kprintf("ring0: transcript ends\n");
  if (parser != nullptr && options.timer) timer_case::run(tavrik_calls::calls());

  for (uint32_t i = loaded_count; i > 0; --i) {
    const module_loader::Module &m = *loaded[i - 1];
    call_entry(m, "cleanup_module");
    kprintf("ring0: unloaded %s\n", m.name);
  }
  const uint32_t leaks = heap::report_leaks();
  kprintf("ring0: heap: %u blocks left\n", leaks);
  if (leaks != 0) note_failure();
  call_stack::print_marks();
  finish(failed() ? Verdict::kFail : Verdict::kPass);
}
