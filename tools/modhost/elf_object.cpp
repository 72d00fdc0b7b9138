// Validation of an i386 ELF relocatable object, done in full before any part
// of it is used. What is checked, in order:
//   header: size, magic, ELFCLASS32, little-endian, version, ET_REL, EM_386,
//           e_shentsize, a section table inside the file, e_shstrndx in range;
//   sections: bytes inside the file (unless NOBITS), alignment a power of two,
//           sh_link in range, the names table a NUL-terminated string table,
//           every name offset inside it, every string table NUL-terminated;
//   symbol table: at most one, entry size, linked string table, name offsets,
//           section indices in range, values inside their section;
//   relocation sections: entry size, linked to the symbol table, target
//           section (sh_info) in range, every symbol index in range.
#include "elf_object.h"

#include <elf.h>
#include <stdio.h>

#include "byte_reader.h"

namespace modhost {
namespace elf {

namespace {

constexpr uint32_t kHeaderSize = 52;         // sizeof(Elf32_Ehdr)
constexpr uint32_t kSectionHeaderSize = 40;  // sizeof(Elf32_Shdr)
constexpr uint32_t kSymbolSize = 16;         // sizeof(Elf32_Sym)
constexpr uint32_t kRelSize = 8;             // sizeof(Elf32_Rel)
constexpr uint32_t kRelaSize = 12;           // sizeof(Elf32_Rela)

// Header field offsets (Elf32_Ehdr).
constexpr uint32_t kEType = 16;
constexpr uint32_t kEMachine = 18;
constexpr uint32_t kEVersion = 20;
constexpr uint32_t kEShoff = 32;
constexpr uint32_t kEShentsize = 46;
constexpr uint32_t kEShnum = 48;
constexpr uint32_t kEShstrndx = 50;

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string got_expected(const char *field, uint32_t got, uint32_t expected, const char *what) {
  return std::string(field) + ": got " + std::to_string(got) + ", expected " +
         std::to_string(expected) + what;
}

// Reads a NUL-terminated name at offset inside a string table already known
// to end in NUL.
bool read_name(const ByteReader &table, uint32_t offset, std::string *out) {
  if (offset >= table.size()) return false;
  const char *start = reinterpret_cast<const char *>(table.data() + offset);
  *out = std::string(start);
  return true;
}

bool ends_in_nul(const ByteReader &table) {
  return table.size() > 0 && table.data()[table.size() - 1] == 0;
}

class Parser {
 public:
  Parser(const uint8_t *data, size_t size, Object *out, std::string *error)
      : file_(data, size), out_(out), error_(error) {}

  bool run() {
    out_->bytes = file_.data();
    out_->size = file_.size();
    out_->sections.clear();
    out_->symbols.clear();
    out_->relocations.clear();
    return header() && section_table() && section_names() && string_tables() && symbols() &&
           relocations();
  }

 private:
  bool fail(const std::string &message) {
    *error_ = message;
    return false;
  }

  bool header() {
    if (file_.size() < 4 || file_.data()[EI_MAG0] != ELFMAG0 || file_.data()[EI_MAG1] != ELFMAG1 ||
        file_.data()[EI_MAG2] != ELFMAG2 || file_.data()[EI_MAG3] != ELFMAG3) {
      return fail("not an ELF file (no ELF magic)");
    }
    if (!file_.has(0, kHeaderSize)) {
      return fail("not an ELF file: " + std::to_string(file_.size()) +
                  " bytes, shorter than the 52-byte header");
    }
    const uint8_t *ident = file_.data();
    if (ident[EI_CLASS] != ELFCLASS32) {
      return fail(got_expected("EI_CLASS", ident[EI_CLASS], ELFCLASS32, " (ELFCLASS32)"));
    }
    if (ident[EI_DATA] != ELFDATA2LSB) {
      return fail(got_expected("EI_DATA", ident[EI_DATA], ELFDATA2LSB, " (little-endian)"));
    }
    if (ident[EI_VERSION] != EV_CURRENT) {
      return fail(got_expected("EI_VERSION", ident[EI_VERSION], EV_CURRENT, ""));
    }
    uint16_t type = 0, machine = 0, shentsize = 0;
    uint32_t version = 0;
    file_.u16(kEType, &type);
    file_.u16(kEMachine, &machine);
    file_.u32(kEVersion, &version);
    file_.u32(kEShoff, &shoff_);
    file_.u16(kEShentsize, &shentsize);
    file_.u16(kEShnum, &shnum_);
    file_.u16(kEShstrndx, &shstrndx_);
    if (type != ET_REL) return fail(got_expected("e_type", type, ET_REL, " (ET_REL)"));
    if (machine != EM_386) return fail(got_expected("e_machine", machine, EM_386, ""));
    if (version != EV_CURRENT) return fail(got_expected("e_version", version, EV_CURRENT, ""));
    if (shentsize != kSectionHeaderSize) {
      return fail(got_expected("e_shentsize", shentsize, kSectionHeaderSize, ""));
    }
    // Extended section numbering (e_shnum 0 with a table) is not used by
    // module objects; an object without a section table has nothing to load.
    if (shnum_ == 0) return fail("no section table (e_shnum is 0)");
    if (shstrndx_ == SHN_UNDEF || shstrndx_ >= shnum_) {
      return fail("e_shstrndx: got " + std::to_string(shstrndx_) + ", " + std::to_string(shnum_) +
                  " sections");
    }
    return true;
  }

  bool section_table() {
    const uint64_t table_size = static_cast<uint64_t>(shnum_) * kSectionHeaderSize;
    if (!file_.has(shoff_, table_size)) {
      return fail("section table (offset " + hex(shoff_) + ", " + std::to_string(shnum_) +
                  " entries) outside the file (" + std::to_string(file_.size()) + " bytes)");
    }
    out_->sections.resize(shnum_);
    for (uint32_t i = 0; i < shnum_; ++i) {
      const ByteReader entry =
          file_.sub(shoff_ + static_cast<uint64_t>(i) * kSectionHeaderSize, kSectionHeaderSize);
      Section &s = out_->sections[i];
      uint32_t name = 0, addr = 0;
      entry.u32(0, &name);
      entry.u32(4, &s.type);
      entry.u32(8, &s.flags);
      entry.u32(12, &addr);
      entry.u32(16, &s.offset);
      entry.u32(20, &s.size);
      entry.u32(24, &s.link);
      entry.u32(28, &s.info);
      entry.u32(32, &s.align);
      entry.u32(36, &s.entsize);
      name_offsets_.push_back(name);
      const std::string where = "section " + std::to_string(i);
      if (s.type != SHT_NOBITS && !file_.has(s.offset, s.size)) {
        return fail(where + " (offset " + hex(s.offset) + ", size " + hex(s.size) +
                    ") outside the file (" + std::to_string(file_.size()) + " bytes)");
      }
      if (s.align != 0 && (s.align & (s.align - 1)) != 0) {
        return fail(where + ": alignment " + std::to_string(s.align) + " is not a power of two");
      }
      if (s.link >= shnum_) {
        return fail(where + ": sh_link " + std::to_string(s.link) + " out of range (" +
                    std::to_string(shnum_) + " sections)");
      }
    }
    return true;
  }

  bool section_names() {
    const Section &names = out_->sections[shstrndx_];
    if (names.type != SHT_STRTAB) return fail("section names table is not a string table");
    const ByteReader table = file_.sub(names.offset, names.size);
    if (!ends_in_nul(table)) return fail("section names table does not end in NUL");
    for (uint32_t i = 0; i < shnum_; ++i) {
      if (!read_name(table, name_offsets_[i], &out_->sections[i].name)) {
        return fail("section " + std::to_string(i) + ": name offset " + hex(name_offsets_[i]) +
                    " outside the section names table");
      }
    }
    return true;
  }

  bool string_tables() {
    for (const Section &s : out_->sections) {
      if (s.type == SHT_STRTAB && !ends_in_nul(file_.sub(s.offset, s.size))) {
        return fail("string table " + s.name + " does not end in NUL");
      }
    }
    return true;
  }

  bool symbols() {
    for (uint32_t i = 0; i < shnum_; ++i) {
      if (out_->sections[i].type != SHT_SYMTAB) continue;
      if (symtab_ != 0) return fail("more than one symbol table");
      symtab_ = i;
    }
    if (symtab_ == 0) return true;
    const Section &table = out_->sections[symtab_];
    if (table.entsize != kSymbolSize) {
      return fail("symbol table " + table.name + ": entry size " + std::to_string(table.entsize) +
                  ", expected 16");
    }
    if (table.size % kSymbolSize != 0) {
      return fail("symbol table " + table.name + ": size " + std::to_string(table.size) +
                  " is not a multiple of 16");
    }
    const Section &strings = out_->sections[table.link];
    if (strings.type != SHT_STRTAB) {
      return fail("symbol table " + table.name + ": sh_link " + std::to_string(table.link) +
                  " is not a string table");
    }
    const uint32_t count = table.size / kSymbolSize;
    if (table.info > count) {
      return fail("symbol table " + table.name + ": sh_info " + std::to_string(table.info) +
                  " beyond its " + std::to_string(count) + " symbols");
    }
    const ByteReader names = file_.sub(strings.offset, strings.size);
    const ByteReader entries = file_.sub(table.offset, table.size);
    out_->symbols.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const ByteReader entry = entries.sub(static_cast<uint64_t>(i) * kSymbolSize, kSymbolSize);
      Symbol &sym = out_->symbols[i];
      uint32_t name = 0;
      uint8_t info = 0, other = 0;
      entry.u32(0, &name);
      entry.u32(4, &sym.value);
      entry.u32(8, &sym.size);
      entry.u8(12, &info);
      entry.u8(13, &other);
      entry.u16(14, &sym.shndx);
      sym.bind = ELF32_ST_BIND(info);
      sym.type = ELF32_ST_TYPE(info);
      sym.visibility = ELF32_ST_VISIBILITY(other);
      const std::string where = "symbol " + std::to_string(i);
      if (!read_name(names, name, &sym.name)) {
        return fail(where + ": name offset " + hex(name) + " outside " + strings.name);
      }
      if (sym.shndx == SHN_UNDEF || sym.shndx == SHN_ABS || sym.shndx == SHN_COMMON) continue;
      if (sym.shndx >= shnum_) {
        return fail(where + " (`" + sym.name + "`): section index " + std::to_string(sym.shndx) +
                    " out of range (" + std::to_string(shnum_) + " sections)");
      }
      const Section &home = out_->sections[sym.shndx];
      if (sym.value > home.size) {
        return fail(where + " (`" + sym.name + "`): value " + hex(sym.value) + " outside " +
                    home.name + " (" + hex(home.size) + " bytes)");
      }
    }
    return true;
  }

  bool relocations() {
    for (uint32_t i = 0; i < shnum_; ++i) {
      const Section &s = out_->sections[i];
      if (s.type != SHT_REL && s.type != SHT_RELA) continue;
      const bool rela = s.type == SHT_RELA;
      const uint32_t entry_size = rela ? kRelaSize : kRelSize;
      if (s.entsize != entry_size || s.size % entry_size != 0) {
        return fail("relocation section " + s.name + ": entry size " + std::to_string(s.entsize) +
                    " or size " + std::to_string(s.size) + " does not fit entries of " +
                    std::to_string(entry_size) + " bytes");
      }
      if (symtab_ == 0 || s.link != symtab_) {
        return fail("relocation section " + s.name + ": sh_link " + std::to_string(s.link) +
                    " is not the symbol table");
      }
      if (s.info == 0 || s.info >= shnum_) {
        return fail("relocation section " + s.name + ": target section (sh_info) " +
                    std::to_string(s.info) + " out of range");
      }
      RelocationSection rs;
      rs.index = i;
      rs.target = s.info;
      rs.has_addend = rela;
      const ByteReader entries = file_.sub(s.offset, s.size);
      const uint32_t count = s.size / entry_size;
      rs.entries.resize(count);
      for (uint32_t k = 0; k < count; ++k) {
        const uint64_t at = static_cast<uint64_t>(k) * entry_size;
        uint32_t info = 0;
        entries.u32(at, &rs.entries[k].offset);
        entries.u32(at + 4, &info);
        rs.entries[k].type = ELF32_R_TYPE(info);
        rs.entries[k].symbol = ELF32_R_SYM(info);
        if (rs.entries[k].symbol >= out_->symbols.size()) {
          return fail("relocation " + std::to_string(k) + " in " + s.name + ": symbol index " +
                      std::to_string(rs.entries[k].symbol) + " out of range (" +
                      std::to_string(out_->symbols.size()) + " symbols)");
        }
      }
      out_->relocations.push_back(std::move(rs));
    }
    return true;
  }

  ByteReader file_;
  Object *out_;
  std::string *error_;
  uint32_t shoff_ = 0;
  uint16_t shnum_ = 0;
  uint16_t shstrndx_ = 0;
  uint32_t symtab_ = 0;
  std::vector<uint32_t> name_offsets_;
};

}  // namespace

bool Object::is_allocated(uint32_t section) const {
  return section < sections.size() && (sections[section].flags & SHF_ALLOC) != 0;
}

std::string Object::symbol_label(uint32_t symbol) const {
  if (symbol >= symbols.size()) return "";
  const Symbol &sym = symbols[symbol];
  if (sym.type == STT_SECTION && sym.shndx < sections.size()) return sections[sym.shndx].name;
  return sym.name;
}

bool parse_elf(const uint8_t *data, size_t size, Object *out, std::string *error) {
  return Parser(data, size, out, error).run();
}

std::string printable(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

bool is_constructor_section(const Section &section) {
  if (section.type == SHT_INIT_ARRAY || section.type == SHT_FINI_ARRAY ||
      section.type == SHT_PREINIT_ARRAY) {
    return true;
  }
  static const char *const kNames[] = {".ctors", ".dtors", ".init_array", ".fini_array",
                                       ".preinit_array"};
  for (const char *name : kNames) {
    const std::string prefix(name);
    // ".init_array.00100" and the like are the same sections with a priority.
    if (section.name == prefix || section.name.compare(0, prefix.size() + 1, prefix + ".") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace elf
}  // namespace modhost
