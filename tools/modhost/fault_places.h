// Names for addresses in this process, for fault reports and the service
// trace: a place in a loaded module (section+offset, nearest symbol), a heap
// block, a guard page, a host buffer the caller named, or null. Names never
// hold raw addresses where a stable one exists, so two runs compare.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "loaded_module.h"

namespace modhost {

// What the loader tells about a mapped module; the vectors stay owned by it
// and must outlive the note.
struct ModulePlaces {
  const std::string *name = nullptr;
  const std::vector<MappedSection> *sections = nullptr;
  const std::vector<ModuleSymbol> *symbols = nullptr;
};
// From mapping until unmapping, addresses inside the module get its names.
void note_module(const void *key, const ModulePlaces &places);
void forget_module(const void *key);

// A host buffer named while it lives, e.g. "input" for the bytes a module
// parses. A guarded one lies inside a mapping whose first and last pages are
// inaccessible (a GuardedBuffer). The registry keeps its own copy, so a fault
// that jumps past the destructor leaves a stale entry, never a dangling one.
class NamedRegion {
 public:
  NamedRegion(const char *name, const void *start, size_t size, const void *mapping = nullptr,
              size_t mapping_size = 0);
  ~NamedRegion();
  NamedRegion(const NamedRegion &) = delete;
  NamedRegion &operator=(const NamedRegion &) = delete;

 private:
  uint64_t id_;
};
// Regions named from now on are numbered above the mark; dropping them
// forgets those a fault left behind once the fault is described.
uint64_t region_mark();
void drop_regions_after(uint64_t mark);

// Names a buffer that lives as long as the process (the module stack): no
// mark drops it, whichever run it was first made in.
void name_region_for_good(const char *name, const void *start, size_t size, const void *mapping,
                          size_t mapping_size);

// "null", "block#3+0x10", "2 bytes past the end of block#3 (10 bytes), its guard
// page", ".rodata+0x10 (kTable+0x4)", "input+0x2c"; empty when unknown. With
// symbol_first a place inside a sized module symbol is "kTable+0x4" alone.
std::string name_of_address(uintptr_t address, bool symbol_first = false);
// True when address lies in a section of a loaded module.
bool in_module(uintptr_t address);
// The same from a signal handler: no allocation, no locks (false for the
// sections of modules past the first few dozen).
bool in_module_signal_safe(uintptr_t address);
// The address alone, as eight hex digits ("0x0804a010").
std::string address_hex(uintptr_t address);
// The address followed by its name in parentheses when it has one.
std::string address_text(uintptr_t address);
// Where an instruction lies: ".text+0x1a (init_module+0x1a)" in a module,
// "0x... in host code (in libc.so.6)" in the host, else as address_text.
std::string code_place(uintptr_t address);
// "base+0x10", or base alone for offset 0.
std::string with_offset(const std::string &base, uintptr_t offset);
// The "N bytes past the end of NAME (SIZE bytes)" / "N bytes before NAME"
// wording of an address beside a buffer, shared by the heap and regions.
std::string beside_text(const std::string &name, uintptr_t start, size_t size, uintptr_t address);

}  // namespace modhost

namespace modhost {
// Implemented by the heap: the name of an address inside a live block or in
// a guarded block's guard page; false when the heap knows nothing of it.
bool heap_place(uintptr_t address, std::string *name);
}  // namespace modhost
