#include "fault_places.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "elf_reports.h"
#include "page_size.h"

namespace modhost {

namespace {

struct NotedModule {
  const void *key;
  ModulePlaces places;
};

// Never destroyed: modules may be unmapped while statics are torn down.
std::vector<NotedModule> &modules() {
  static auto *list = new std::vector<NotedModule>();
  return *list;
}
struct Region {
  uint64_t id;
  std::string name;
  uintptr_t start, mapping;
  size_t size, mapping_size;
};
std::vector<Region> &regions() {
  static auto *list = new std::vector<Region>();
  return *list;
}
uint64_t g_last_region = 0;
// The number of every region named for good: below every mark, and never a
// NamedRegion's, whose numbers start at 1.
constexpr uint64_t kLastingRegion = 0;

// The sections of every noted module as plain ranges, for signal handlers.
struct Range {
  const void *key;
  uintptr_t start, end;
};
constexpr size_t kMaxRanges = 256;
Range g_ranges[kMaxRanges];
volatile size_t g_range_count = 0;

// Its name for an address in or beside the region; false when it is neither.
bool region_place(const Region &r, uintptr_t address, std::string *name) {
  // Subtracting after the lower-bound test avoids computing start + size, which could wrap at the
  // top of the address space.
  if (address >= r.start && address - r.start < r.size) {
    *name = with_offset(r.name, address - r.start);
    return true;
  }
  // A region without a mapping has mapping_size 0, so this returns false for it and only guarded
  // buffers get "beside" names.
  if (address < r.mapping || address - r.mapping >= r.mapping_size) return false;
  *name = beside_text(r.name, r.start, r.size, address);
  // With 4096-byte pages and a 12288-byte mapping, offsets 0 to 4095 and 8192 to 12287 are guard
  // pages; offsets between them outside the buffer get no suffix. The subtraction needs a mapping
  // of at least one page.
  const uintptr_t offset = address - r.mapping;
  if (offset < page_size() || offset >= r.mapping_size - page_size()) *name += ", its guard page";
  return true;
}

std::string hex(uintptr_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// "tavrik_internal::wav::kFmtId" for a mangled name; printable either way.
std::string symbol_text(const std::string &name) {
  // A plain C name such as init_module does not demangle, so status is not 0 and the name is kept.
  // The result comes from malloc, hence free, which accepts null.
  int status = -1;
  char *plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  const std::string text = status == 0 && plain != nullptr ? plain : name;
  free(plain);
  return elf::printable(text);
}

// The nearest symbol at or below address inside [start, start + size).
const ModuleSymbol *nearest_symbol(const ModulePlaces &m, uintptr_t start, uintptr_t address) {
  // Symbol sizes are not checked here, so the address may lie beyond the end of the symbol
  // returned.
  const ModuleSymbol *best = nullptr;
  for (const ModuleSymbol &symbol : *m.symbols) {
    if (symbol.address < start || symbol.address > address) continue;
    // Among symbols at one address the first (in symbol-table order) wins.
    if (best == nullptr || symbol.address > best->address) best = &symbol;
  }
  return best;
}

// ".text+0x1a (init_module+0x1a)" for an address inside a module's section;
// with symbol_first, "init_module+0x1a" alone when a sized symbol covers it
// (which moves less when unrelated code or constants change).
bool module_place(uintptr_t address, std::string *name, bool symbol_first = false) {
  for (const NotedModule &noted : modules()) {
    for (const MappedSection &section : *noted.places.sections) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(section.address);
      if (address < start || address - start >= section.size) continue;
      const std::string module =
          modules().size() > 1 ? elf::printable(*noted.places.name) + ":" : "";
      const ModuleSymbol *symbol = nearest_symbol(noted.places, start, address);
      const std::string symbol_part =
          symbol == nullptr ? ""
                            : with_offset(symbol_text(symbol->name), address - symbol->address);
      // A symbol of size 0 covers nothing and falls through to the section form. For a 16-byte
      // kTable at .rodata+0xc, address .rodata+0x10 is 4 bytes in and gives "kTable+0x4".
      if (symbol_first && symbol != nullptr && address - symbol->address < symbol->size) {
        *name = module + symbol_part;
        return true;
      }
      *name = module + with_offset(elf::printable(section.name), address - start);
      if (symbol != nullptr) *name += " (" + symbol_part + ")";
      return true;
    }
  }
  return false;
}

bool region_place(uintptr_t address, std::string *name) {
  // The newest first: a stale entry may cover reused memory.
  for (auto it = regions().rbegin(); it != regions().rend(); ++it) {
    if (region_place(*it, address, name)) return true;
  }
  return false;
}

}  // namespace

void note_module(const void *key, const ModulePlaces &places) {
  modules().push_back(NotedModule{key, places});
  for (const MappedSection &section : *places.sections) {
    if (g_range_count == kMaxRanges) break;
    const uintptr_t start = reinterpret_cast<uintptr_t>(section.address);
    g_ranges[g_range_count] = Range{key, start, start + section.size};
    g_range_count = g_range_count + 1;  // only once the entry is whole
  }
}

bool in_module_signal_safe(uintptr_t address) {
  for (size_t i = 0; i < g_range_count; ++i) {
    if (address >= g_ranges[i].start && address < g_ranges[i].end) return true;
  }
  return false;
}

void forget_module(const void *key) {
  // Kept in place until the count shrinks past them: a handler may be reading.
  size_t kept = 0;
  for (size_t i = 0; i < g_range_count; ++i) {
    if (g_ranges[i].key != key) g_ranges[kept++] = g_ranges[i];
  }
  g_range_count = kept;
  auto &list = modules();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [key](const NotedModule &m) { return m.key == key; }),
             list.end());
}

NamedRegion::NamedRegion(const char *name, const void *start, size_t size, const void *mapping,
                         size_t mapping_size)
    : id_(++g_last_region) {
  // The values follow the order of the struct's fields, both addresses before both sizes, unlike
  // the parameters.
  regions().push_back(Region{id_, name, reinterpret_cast<uintptr_t>(start),
                             reinterpret_cast<uintptr_t>(mapping), size, mapping_size});
}

NamedRegion::~NamedRegion() {
  auto &list = regions();
  list.erase(
      std::remove_if(list.begin(), list.end(), [this](const Region &r) { return r.id == id_; }),
      list.end());
}

uint64_t region_mark() { return g_last_region; }

void name_region_for_good(const char *name, const void *start, size_t size, const void *mapping,
                          size_t mapping_size) {
  regions().push_back(Region{kLastingRegion, name, reinterpret_cast<uintptr_t>(start),
                             reinterpret_cast<uintptr_t>(mapping), size, mapping_size});
}

// With a mark of 5, regions 6 and up go. A destructor that still runs later finds no entry with
// its id and changes nothing.
void drop_regions_after(uint64_t mark) {
  auto &list = regions();
  list.erase(
      std::remove_if(list.begin(), list.end(), [mark](const Region &r) { return r.id > mark; }),
      list.end());
}

std::string with_offset(const std::string &base, uintptr_t offset) {
  return offset == 0 ? base : base + "+" + hex(offset);
}

// The address must lie outside the buffer, or the second subtraction wraps. For start 0x1000 and
// size 10, 0x100c gives 12 - 10 = 2 bytes past the end.
std::string beside_text(const std::string &name, uintptr_t start, size_t size, uintptr_t address) {
  if (address < start) return std::to_string(start - address) + " bytes before " + name;
  return std::to_string(address - start - size) + " bytes past the end of " + name + " (" +
         std::to_string(size) + " bytes)";
}

std::string name_of_address(uintptr_t address, bool symbol_first) {
  std::string name;
  if (address < page_size()) return with_offset("null", address);
  if (module_place(address, &name, symbol_first) || heap_place(address, &name) ||
      region_place(address, &name)) {
    return name;
  }
  return "";
}

bool in_module(uintptr_t address) {
  std::string name;
  return module_place(address, &name);
}

std::string address_hex(uintptr_t address) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(address));
  return text;
}

std::string address_text(uintptr_t address) {
  const std::string name = name_of_address(address);
  return name.empty() ? address_hex(address) : address_hex(address) + " (" + name + ")";
}

std::string code_place(uintptr_t address) {
  std::string name;
  if (module_place(address, &name)) return name;
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void *>(address), &info) == 0 || info.dli_fname == nullptr) {
    return address_text(address);  // a jump to nowhere: null, a heap block, ...
  }
  std::string place = address_hex(address) + " in host code";
  std::string file = info.dli_fname;
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is kept.
  file = file.substr(file.find_last_of('/') + 1);
  if (info.dli_sname != nullptr) {
    const uintptr_t symbol = reinterpret_cast<uintptr_t>(info.dli_saddr);
    place +=
        " (" + with_offset(symbol_text(info.dli_sname), address - symbol) + " in " + file + ")";
  } else {
    place += " (in " + file + ")";
  }
  return place;
}

}  // namespace modhost
