/*
 * Turns an address into text by trying the loaded modules first, then the kernel's own range, and
 * printing the bare pointer if neither holds it.
 */
#include "where.h"

#include "format.h"
#include "kprint.h"
#include "module_loader.h"

extern "C" char __kernel_start[], __kernel_end[];

void where::describe(uint32_t address, char *buf, uint32_t cap) {
  if (const module_loader::Module *m = module_loader::module_at(address)) {
    // Index 0 is ELF's reserved null section.
    for (uint32_t i = 1; i < m->object.section_count; ++i) {
      const elfcore::Section s = elfcore::section_at(m->object, i);
      if (!elfcore::is_allocated(s)) continue;
      const uint32_t base = m->image + m->offsets[i];
      // One unsigned compare checks both bounds: address 0xfff with base 0x1000 wraps to
      // 0xffffffff and fails. An empty section matches only its exact start.
      if (address - base < s.size || (s.size == 0 && address == base)) {
        char section[32];
        ksnprintf(buf, cap, "%s %s+0x%x", m->name, fmt::printable(s.name, section, sizeof(section)),
                  address - base);
        return;
      }
    }
    ksnprintf(buf, cap, "%s image+0x%x", m->name, address - m->image);  // padding
    return;
  }
  const uint32_t kstart = reinterpret_cast<uint32_t>(__kernel_start);
  // The same wraparound rejects addresses below the start; __kernel_end itself is excluded.
  if (address - kstart < reinterpret_cast<uint32_t>(__kernel_end) - kstart) {
    ksnprintf(buf, cap, "kernel+0x%x", address - kstart);
    return;
  }
  ksnprintf(buf, cap, "%p", reinterpret_cast<void *>(address));
}
