// A small builder of i386 ELF relocatable objects for the loader tests:
// sections, symbols and REL entries are added one call at a time; build()
// lays them out (null section, the added sections, one .rel section per
// patched section, .symtab, .strtab, .shstrtab, then the section table) and
// records where everything went, so a test can corrupt one field precisely.
#pragma once

#include <elf.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "le_bytes.h"

namespace elf_builder {

// Turns a list of sections, symbols and relocations into the bytes of a 32-bit ELF object, and
// reports where each part landed. Callers add sections first, because symbols and relocations
// refer to them by the index add_section returns, and those indexes stay valid in the finished
// image. ElfBuilder::build then writes the contents, the section table and the file header, and
// fills a Layout. A test combines a Layout helper with a field constant to get a file offset, and
// overwrites that field with put16 or put32.
struct Section {
  std::string name;
  uint32_t type = SHT_PROGBITS;
  uint32_t flags = 0;
  std::vector<uint8_t> bytes;  // contents; for SHT_NOBITS only the size counts
  uint32_t nobits_size = 0;
  // Goes into the section header only; in the file, contents start at the next multiple of 4
  // whatever this says.
  uint32_t align = 1;
};

struct Symbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  uint8_t bind = STB_GLOBAL;
  uint8_t type = STT_FUNC;
  // An index from add_section defines the symbol in that section; the default leaves it undefined,
  // to be resolved from outside.
  uint16_t shndx = SHN_UNDEF;
  uint8_t visibility = STV_DEFAULT;
};

// Filled by build and valid only for the image from that same call, as another section or a longer
// name moves what follows.
struct Layout {
  uint32_t shoff = 0;
  std::vector<uint32_t> offset;              // file offset of each section's contents
  std::map<uint16_t, uint16_t> rel_section;  // patched section -> its .rel section
  uint16_t symtab = 0, strtab = 0, shstrtab = 0;

  // Field offsets inside the structures (Elf32_Shdr, Elf32_Sym, Elf32_Rel).
  uint32_t section_field(uint16_t index, uint32_t field) const {
    // A section header takes 40 bytes, so the size field (20) of section 2 is at shoff + 100.
    return shoff + 40 * index + field;
  }
  uint32_t symbol_field(uint32_t index, uint32_t field) const {
    // An entry takes 16 bytes and entry 0 is the null symbol, so an index from add_symbol fits
    // without adjustment.
    return offset[symtab] + 16 * index + field;
  }
  uint32_t rel_field(uint16_t patched, uint32_t entry, uint32_t field) const {
    // An entry takes 8 bytes, counted from 0 in add_rel order; at() throws if the section has no
    // relocations.
    return offset[rel_section.at(patched)] + 8 * entry + field;
  }
};

// Offsets of the fields tests corrupt.
enum : uint32_t {
  kShName = 0,
  kShType = 4,
  kShFlags = 8,
  kShOffset = 16,
  kShSize = 20,
  kShLink = 24,
  kShInfo = 28,
  kShAlign = 32,
  kShEntsize = 36,
  kStName = 0,
  kStValue = 4,
  kStInfo = 12,
  kStShndx = 14,
  kRelOffset = 0,
  kRelInfo = 4,
  kEIClass = 4,
  kEIData = 5,
  kEType = 16,
  kEMachine = 18,
  kEShoff = 32,
  kEShentsize = 46,
  kEShnum = 48,
  kEShstrndx = 50,
};

// For two-byte fields such as kStShndx or kEShnum, where a four-byte write would spill into the
// next field.
inline void put16(std::vector<uint8_t> *image, uint32_t at, uint16_t value) {
  testing_support::put_le(image, at, value, 2);
}

inline void put32(std::vector<uint8_t> *image, uint32_t at, uint32_t value) {
  testing_support::put_le(image, at, value, 4);
}

class ElfBuilder {
 public:
  // Returns the section's index (the null section is 0).
  uint16_t add_section(const Section &section) {
    sections_.push_back(section);
    // The size after the push is the index, because the null section takes 0: the first section
    // added gets 1.
    return static_cast<uint16_t>(sections_.size());
  }
  // Returns the symbol's index (the null symbol is 0). Locals must come first.
  uint32_t add_symbol(const Symbol &symbol) {
    symbols_.push_back(symbol);
    return static_cast<uint32_t>(symbols_.size());
  }
  // A REL entry has no addend field, so an addend has to be in the patched section's own bytes.
  // The info word holds the symbol above the low 8 bits: symbol 3 with type 2 gives 0x302.
  void add_rel(uint16_t patched, uint32_t offset, uint32_t symbol, uint32_t type) {
    rels_[patched].push_back({offset, ELF32_R_INFO(symbol, type)});
  }

  // Leaves the builder unchanged, so it can be called again after more additions; layout may be
  // null.
  std::vector<uint8_t> build(Layout *layout) const {
    std::vector<Section> all(1);  // the null section
    all.insert(all.end(), sections_.begin(), sections_.end());
    Layout l;
    // The map is sorted, so .rel sections follow the index of the section they patch, not the
    // order of the add_rel calls.
    for (const auto &entry : rels_) {
      Section rel;
      rel.name = ".rel" + all[entry.first].name;
      rel.type = SHT_REL;
      rel.align = 4;
      for (const Elf32_Rel &r : entry.second) append(&rel.bytes, &r, sizeof r);
      l.rel_section[entry.first] = static_cast<uint16_t>(all.size());
      all.push_back(rel);
    }
    // String tables start with a zero byte, so that offset 0 means the empty name.
    std::string strings(1, '\0');
    Section symtab;
    symtab.name = ".symtab";
    symtab.type = SHT_SYMTAB;
    symtab.align = 4;
    Elf32_Sym null_symbol = {};
    append(&symtab.bytes, &null_symbol, sizeof null_symbol);
    // Becomes the symbol table's sh_info, one past the last local. The null symbol counts as
    // local, so two locals give 3; this holds only while locals come first.
    uint32_t first_global = 1;
    for (const Symbol &s : symbols_) {
      Elf32_Sym sym = {};
      // Taken before the name is appended, so it points at the name's first character: "a" and
      // "bc" get 1 and 3.
      sym.st_name = static_cast<uint32_t>(strings.size());
      strings += s.name + '\0';
      sym.st_value = s.value;
      sym.st_size = s.size;
      sym.st_info = ELF32_ST_INFO(s.bind, s.type);
      sym.st_shndx = s.shndx;
      sym.st_other = s.visibility;
      append(&symtab.bytes, &sym, sizeof sym);
      if (s.bind == STB_LOCAL) ++first_global;
    }
    l.symtab = static_cast<uint16_t>(all.size());
    all.push_back(symtab);
    Section strtab;
    strtab.name = ".strtab";
    strtab.type = SHT_STRTAB;
    strtab.bytes.assign(strings.begin(), strings.end());
    l.strtab = static_cast<uint16_t>(all.size());
    all.push_back(strtab);
    Section shstrtab;
    shstrtab.name = ".shstrtab";
    shstrtab.type = SHT_STRTAB;
    l.shstrtab = static_cast<uint16_t>(all.size());
    // Added while still empty, because its own name must be in the table it holds; the bytes are
    // filled in once the names are collected.
    all.push_back(shstrtab);

    std::string names(1, '\0');
    std::vector<uint32_t> name_offsets;
    for (const Section &s : all) {
      name_offsets.push_back(s.name.empty() ? 0 : static_cast<uint32_t>(names.size()));
      if (!s.name.empty()) names += s.name + '\0';
    }
    all[l.shstrtab].bytes.assign(names.begin(), names.end());

    // Reserves room for the file header, which is written last because it needs the section
    // table's offset.
    std::vector<uint8_t> image(sizeof(Elf32_Ehdr), 0);
    l.offset.assign(all.size(), 0);
    for (size_t i = 1; i < all.size(); ++i) {
      while (image.size() % 4 != 0) image.push_back(0);
      // A SHT_NOBITS section gets an offset but adds no bytes, so the section after it can have
      // the same offset.
      l.offset[i] = static_cast<uint32_t>(image.size());
      if (all[i].type != SHT_NOBITS)
        image.insert(image.end(), all[i].bytes.begin(), all[i].bytes.end());
    }
    while (image.size() % 4 != 0) image.push_back(0);
    l.shoff = static_cast<uint32_t>(image.size());
    for (size_t i = 0; i < all.size(); ++i) {
      const Section &s = all[i];
      Elf32_Shdr sh = {};
      // The null section's header must stay all zero, although its Section object carries the
      // default type and alignment.
      if (i != 0) {
        sh.sh_name = name_offsets[i];
        sh.sh_type = s.type;
        sh.sh_flags = s.flags;
        sh.sh_offset = l.offset[i];
        sh.sh_size = s.type == SHT_NOBITS ? s.nobits_size : static_cast<uint32_t>(s.bytes.size());
        sh.sh_addralign = s.align;
      }
      if (s.type == SHT_SYMTAB) {
        sh.sh_link = l.strtab;
        sh.sh_info = first_global;
        sh.sh_entsize = sizeof(Elf32_Sym);
      } else if (s.type == SHT_REL) {
        sh.sh_link = l.symtab;
        // rel_section maps from patched section to .rel section, so finding what section i patches
        // means searching by value.
        for (const auto &entry : l.rel_section) {
          if (entry.second == i) sh.sh_info = entry.first;
        }
        sh.sh_entsize = sizeof(Elf32_Rel);
      }
      append(&image, &sh, sizeof sh);
    }
    Elf32_Ehdr eh = {};
    memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS32;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_REL;
    eh.e_machine = EM_386;
    eh.e_version = EV_CURRENT;
    eh.e_shoff = l.shoff;
    eh.e_ehsize = sizeof(Elf32_Ehdr);
    eh.e_shentsize = sizeof(Elf32_Shdr);
    eh.e_shnum = static_cast<uint16_t>(all.size());
    eh.e_shstrndx = l.shstrtab;
    memcpy(image.data(), &eh, sizeof eh);
    if (layout != nullptr) *layout = l;
    return image;
  }

 private:
  // Copies structures as they lie in memory, so the image is little-endian only when the host is.
  static void append(std::vector<uint8_t> *out, const void *data, size_t size) {
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
  }

  std::vector<Section> sections_;
  std::vector<Symbol> symbols_;
  std::map<uint16_t, std::vector<Elf32_Rel>> rels_;
};

}  // namespace elf_builder
