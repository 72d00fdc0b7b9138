/*
 * Prints a module's section addresses as one gdb command, then calls an empty function as a
 * breakpoint target.
 */
#include "debugger.h"

#include "format.h"
#include "kprint.h"

namespace debugger {

void announce(const module_loader::Module &m, const char *path, uint32_t path_length) {
  kprintf("add-symbol-file ");
  // The path comes with a length, so it is printed by count rather than with %s, which needs a
  // NUL.
  for (uint32_t i = 0; i < path_length; ++i) kprintf("%c", path[i]);
  // Entry 0 of an ELF section table is the reserved null section.
  for (uint32_t i = 1; i < m.object.section_count; ++i) {
    const elfcore::Section s = elfcore::section_at(m.object, i);
    if (!elfcore::is_allocated(s)) continue;
    char section[32];
    kprintf(" -s %s %p", fmt::printable(s.name, section, sizeof(section)),
            reinterpret_cast<void *>(m.image + m.offsets[i]));
  }
  kprintf("\n");
  ring0_module_placed();
}

}  // namespace debugger

// noinline and a side effect gdb cannot see through: the call stays.
extern "C" __attribute__((noinline)) void ring0_module_placed() { asm volatile(""); }
