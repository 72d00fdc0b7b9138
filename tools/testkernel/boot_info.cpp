/*
 * Turns the multiboot hand-over into a BootInfo: read() checks the loader's magic and flags,
 * parses the command line into Options, describes each boot module, then works out where RAM ends
 * and where free memory begins. Module bytes and paths are not copied; they stay where the loader
 * put them, so first_free has to lie above them all. Input that breaks a limit or lacks something
 * required ends in fatal().
 */
#include "boot_info.h"

#include "memory_functions.h"
#include "page_pool.h"
#include "verdict.h"

extern "C" char __kernel_end[];

namespace boot_info {
namespace {

constexpr uint32_t kLowMemoryEnd = 0x100000;  // mem_upper counts from here

// Stops at the first mismatch or the end of prefix; a match means prefix was used up, so text may
// go on after it.
bool starts_with(const char *text, const char *prefix) {
  while (*prefix && *text == *prefix) ++text, ++prefix;
  return *prefix == 0;
}

// The digits at text as a number no larger than cap.
uint32_t decimal(const char *text, uint32_t cap) {
  uint32_t value = 0;
  // The value <= cap test stops before the sum can overflow: with cap 86400, "999999" ends at
  // 99999 and returns 86400. Text without a digit gives 0.
  for (; *text >= '0' && *text <= '9' && value <= cap; ++text)
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value < cap ? value : cap;
}

// A day: far beyond any module call, and ticks of it fit 32 bits.
constexpr uint32_t kLongestWatchdog = 86400;

uint32_t end_of_string(uint32_t address) {
  return address + strlen(reinterpret_cast<const char *>(address)) + 1;
}

// Keeps the word at `symbol` as one more export to call.
void add_call(Options *o, const char *symbol) {
  if (o->call_count == kMaxCalls) fatal("more than %u call= options", kMaxCalls);
  char *out = o->calls[o->call_count++];
  uint32_t n = 0;
  for (; symbol[n] && symbol[n] != ' '; ++n) {
    // Leaves room for the terminating NUL, so a symbol has at most kMaxSymbol - 1 = 63 characters.
    if (n + 1 == kMaxSymbol) fatal("call=: a symbol of %u characters or more", kMaxSymbol);
    out[n] = symbol[n];
  }
  out[n] = 0;
}

Options parse_options(const char *cmdline) {
  Options o;
  // Each pass tests one space-separated word against every option, then skips to its end. Unknown
  // words are ignored, and a repeated setting takes its last value, while each call= adds an
  // entry. A null cmdline leaves the defaults.
  for (const char *p = cmdline; p && *p;) {
    while (*p == ' ') ++p;
    if (starts_with(p, "abort=halt")) o.abort = services::AbortMode::kHalt;
    if (starts_with(p, "abort=return")) o.abort = services::AbortMode::kReturn;
    if (starts_with(p, "timer=off")) o.timer = false;
    if (starts_with(p, "timer=on")) o.timer = true;
    if (starts_with(p, "play=ac97")) o.play = sound_card::Card::kAc97;
    if (starts_with(p, "play=sb16")) o.play = sound_card::Card::kSb16;
    if (starts_with(p, "play=hda")) o.play = sound_card::Card::kHda;
    if (starts_with(p, "call=")) add_call(&o, p + 5);
    if (starts_with(p, "gdb=on")) o.gdb = true;
    if (starts_with(p, "watchdog="))
      o.watchdog_seconds = decimal(p + sizeof("watchdog=") - 1, kLongestWatchdog);
    while (*p && *p != ' ') ++p;
  }
  return o;
}

// "dir/tavrik.o object": the file name, and the word after it as the kind.
BootModule describe(const multiboot::Module &m) {
  BootModule b;
  b.bytes = reinterpret_cast<const uint8_t *>(m.mod_start);
  b.size = m.mod_end - m.mod_start;
  const char *s = m.string ? reinterpret_cast<const char *>(m.string) : "";
  const char *path_end = s;
  while (*path_end && *path_end != ' ') ++path_end;
  // The path is not NUL-terminated at its end, since the kind follows in the same string;
  // path_length marks where it stops.
  b.path = s;
  b.path_length = static_cast<uint32_t>(path_end - s);
  const char *base = s;
  for (const char *p = s; p < path_end; ++p)
    if (*p == '/') base = p + 1;
  uint32_t n = 0;
  // Longer names are cut to sizeof(b.name) - 1 = 39 characters.
  for (; base + n < path_end && n + 1 < sizeof(b.name); ++n) b.name[n] = base[n];
  b.name[n] = 0;
  const char *kind = path_end;
  while (*kind == ' ') ++kind;
  // Compares the whole rest of the string, so anything after the kind, even a space, makes it
  // unknown.
  if (strcmp(kind, "object") == 0) {
    b.kind = Kind::kObject;
  } else if (strcmp(kind, "wav") == 0) {
    b.kind = Kind::kWav;
  } else if (strcmp(kind, "pack") == 0) {
    b.kind = Kind::kPack;
  } else {
    fatal("boot module %s has no kind (object, wav, pack)", b.name);
  }
  return b;
}

// QEMU puts the modules, then their strings, right after the kernel.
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
  // Rounds up to a page boundary: with 4 KiB pages 0x123001 becomes 0x124000, and 0x123000 stays.
  return (top + page_pool::kPageSize - 1) & ~(page_pool::kPageSize - 1);
}

}  // namespace

void read(uint32_t magic, const multiboot::Info *info, BootInfo *out) {
  // Comes first, because info can only be trusted to point at a multiboot structure when the magic
  // matches.
  if (magic != multiboot::kBootloaderMagic) fatal("not started by a multiboot loader");
  if (!(info->flags & multiboot::kInfoMemory)) fatal("the boot loader gave no memory size");
  out->options = parse_options((info->flags & multiboot::kInfoCmdline)
                                   ? reinterpret_cast<const char *>(info->cmdline)
                                   : nullptr);
  out->module_count = 0;
  if (info->flags & multiboot::kInfoModules) {
    // Checked before the loop, which fills the fixed modules array without a bound of its own.
    if (info->mods_count > kMaxModules) fatal("more than %u boot modules", kMaxModules);
    const auto *mods = reinterpret_cast<const multiboot::Module *>(info->mods_addr);
    for (uint32_t i = 0; i < info->mods_count; ++i)
      out->modules[out->module_count++] = describe(mods[i]);
  }
  // mem_upper counts KiB above 1 MiB: 1024 gives 0x200000.
  out->mem_end = kLowMemoryEnd + info->mem_upper * 1024;
  out->first_free = first_free_address(*info);
}

}  // namespace boot_info
