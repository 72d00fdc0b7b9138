// A validated view of an i386 ELF relocatable object. parse_elf checks the
// whole object before anything uses it, so the loader, inspect and the audit
// can index sections, symbols and relocations without further checks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace modhost {
namespace elf {

struct Section {
  std::string name;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint32_t align = 0;  // 0 or a power of two
  uint32_t entsize = 0;
};

struct Symbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  uint8_t bind = 0;  // STB_*
  uint8_t type = 0;  // STT_*
  uint8_t visibility = 0;
  uint16_t shndx = 0;  // a section index (< section count), SHN_UNDEF, SHN_ABS or SHN_COMMON
};

struct Rel {
  uint32_t offset = 0;  // inside the target section
  uint32_t type = 0;    // R_386_*
  uint32_t symbol = 0;  // index into symbols (checked)
};

// One SHT_REL or SHT_RELA section and the section it patches.
struct RelocationSection {
  uint32_t index = 0;       // of the relocation section itself
  uint32_t target = 0;      // section patched (checked)
  bool has_addend = false;  // SHT_RELA
  std::vector<Rel> entries;
};

struct Object {
  const uint8_t *bytes = nullptr;
  size_t size = 0;
  std::vector<Section> sections;  // index 0 is the null section
  std::vector<Symbol> symbols;    // index 0 is the null symbol; empty without a symbol table
  std::vector<RelocationSection> relocations;

  bool is_allocated(uint32_t section) const;
  // Name to show for a symbol: its own, or its section's for section symbols.
  std::string symbol_label(uint32_t symbol) const;
};

// Validates and indexes the object. On failure returns false with one line
// naming the cause in *error.
bool parse_elf(const uint8_t *data, size_t size, Object *out, std::string *error);

// "R_386_PC32" for a known i386 relocation kind, null for an unknown one.
const char *relocation_name(uint32_t type);
// "relocation kind R_386_GOTPC (10)" or "unknown relocation kind 200".
std::string describe_relocation_kind(uint32_t type);
// The kinds the host applies: R_386_32 and R_386_PC32.
bool is_host_relocation(uint32_t type);

// The text with control and non-ASCII bytes written as \xNN: names taken
// from a file must not break a one-line message.
std::string printable(const std::string &text);

// Sections whose contents the host would have to run as constructors.
bool is_constructor_section(const Section &section);

}  // namespace elf
}  // namespace modhost
