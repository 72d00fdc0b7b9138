// Validation of an i386 ELF relocatable object, done in full before any part
// of it is used. What is checked, in order:
//   header: size, magic, ELFCLASS32, little-endian, version, ET_REL, EM_386,
//           e_shentsize, a section table inside the file, e_shstrndx in range;
//   sections: bytes inside the file (unless NOBITS), alignment a power of two,
//           sh_link in range, the names table a NUL-terminated string table,
//           every name offset inside it, every string table NUL-terminated;
//   symbol table: at most one, entry size, linked string table, sh_info,
//           name offsets, section indices in range, values inside their section;
//   relocation sections: entry size, linked to the symbol table, patched
//           section (sh_info) in range, every symbol index in range.
// The first problem is reported and ends the parse.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace {

using detail::blank_report;
using detail::emit;
using detail::section_report;

// Each step checks one part of the file and stores what it learned in the Object, which the shared
// accessors then read while it is still being filled. The sink is held by reference and must
// outlive the parser.
class Parser {
 public:
  Parser(const uint8_t *bytes, size_t size, Object *out, const Sink &sink)
      : file_(bytes, size), out_(out), sink_(sink) {}

  // The order of the chain matters: each step reads through offsets and counts that the earlier
  // ones have checked. On failure the Object stays partly filled, so callers must go by the
  // result.
  bool run() {
    *out_ = Object();
    // The Object keeps a pointer to the file bytes, not a copy. It is set before the first step
    // because decode_section reads the file through the Object.
    out_->bytes = file_.data();
    out_->size = file_.size();
    return header() && section_table() && section_names() && string_tables() && symbols() &&
           relocations();
  }

 private:
  bool fail(const Report &report) {
    emit(sink_, report);
    return false;
  }

  bool fail_field(const char *field, uint64_t got, uint64_t expected) {
    Report r = blank_report(Problem::kHeaderField);
    r.field = field;
    r.got = got;
    r.expected = expected;
    return fail(r);
  }

  bool header() {
    const uint8_t *ident = file_.data();
    // The size test comes first so that the four magic bytes are read only when present. A 3-byte
    // file is reported as having no magic, a 10-byte file that starts with it as having a short
    // header.
    if (file_.size() < 4 || ident[0] != kElfMagic[0] || ident[1] != kElfMagic[1] ||
        ident[2] != kElfMagic[2] || ident[3] != kElfMagic[3]) {
      return fail(blank_report(Problem::kNoMagic));
    }
    if (!file_.has(0, kHeaderSize)) {
      Report r = blank_report(Problem::kHeaderShort);
      r.got = file_.size();
      r.expected = kHeaderSize;
      return fail(r);
    }
    // Class and byte order are settled before the wider fields are read, since they decide where
    // those fields lie and how their bytes combine.
    if (ident[kEiClass] != kElfClass32) return fail_field("EI_CLASS", ident[kEiClass], kElfClass32);
    if (ident[kEiData] != kElfData2Lsb) return fail_field("EI_DATA", ident[kEiData], kElfData2Lsb);
    if (ident[kEiVersion] != kEvCurrent) {
      return fail_field("EI_VERSION", ident[kEiVersion], kEvCurrent);
    }
    uint16_t type = 0, machine = 0, shentsize = 0, shnum = 0, shstrndx = 0;
    uint32_t version = 0, shoff = 0;
    file_.u16(kEType, &type);
    file_.u16(kEMachine, &machine);
    file_.u32(kEVersion, &version);
    file_.u32(kEShoff, &shoff);
    file_.u16(kEShentsize, &shentsize);
    file_.u16(kEShnum, &shnum);
    file_.u16(kEShstrndx, &shstrndx);
    if (type != kEtRel) return fail_field("e_type", type, kEtRel);
    if (machine != kEm386) return fail_field("e_machine", machine, kEm386);
    if (version != kEvCurrent) return fail_field("e_version", version, kEvCurrent);
    // decode_section steps through the table in units of kSectionHeaderSize; any other entry size
    // would misplace every header after the first.
    if (shentsize != kSectionHeaderSize) {
      return fail_field("e_shentsize", shentsize, kSectionHeaderSize);
    }
    // Extended section numbering (e_shnum 0 with a table) is not used by
    // module objects; an object without a section table has nothing to load.
    if (shnum == 0) return fail(blank_report(Problem::kNoSectionTable));
    // Index 0 means no names table. With 5 sections, 1 to 4 are accepted.
    if (shstrndx == kShnUndef || shstrndx >= shnum) {
      Report r = blank_report(Problem::kNamesIndex);
      r.got = shstrndx;
      r.expected = shnum;
      return fail(r);
    }
    out_->section_table = shoff;
    out_->section_count = shnum;
    out_->names_section = shstrndx;
    return true;
  }

  bool section_table() {
    const uint32_t count = out_->section_count;
    // Once the whole table is known to fit, decode_section succeeds for every index below the
    // count, which is why its result is not tested in the loops that follow.
    if (!file_.has(out_->section_table, static_cast<uint64_t>(count) * kSectionHeaderSize)) {
      Report r = blank_report(Problem::kSectionTable);
      r.offset = out_->section_table;
      r.size = count;
      r.expected = file_.size();
      return fail(r);
    }
    for (uint32_t i = 0; i < count; ++i) {
      Section s;
      uint32_t name = 0;
      detail::decode_section(*out_, i, &s, &name);
      // A NOBITS section has a size but no bytes in the file, so its offset and size may point
      // past the end.
      if (s.type != kShtNobits && !file_.has(s.offset, s.size)) {
        Report r = blank_report(Problem::kSectionOutside);
        r.section = i;
        r.offset = s.offset;
        r.size = s.size;
        r.expected = file_.size();
        return fail(r);
      }
      // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8
      // and is refused. Zero passes and means no constraint. Layout rounds up with a bit mask,
      // which gives right results only for powers of two.
      if (s.align != 0 && (s.align & (s.align - 1)) != 0) {
        Report r = blank_report(Problem::kAlignment);
        r.section = i;
        r.got = s.align;
        return fail(r);
      }
      // Checked for every section, whatever its type, so symbols() can follow the symbol table's
      // link without a range test of its own.
      if (s.link >= count) {
        Report r = blank_report(Problem::kLinkRange);
        r.section = i;
        r.got = s.link;
        r.expected = count;
        return fail(r);
      }
    }
    return true;
  }

  // An empty table fails before its last byte is looked up.
  static bool ends_in_nul(const ByteReader &table) {
    return table.size() > 0 && table.data()[table.size() - 1] == 0;
  }

  // Reports from this step carry only section numbers, because no section name is known to be
  // readable until it has passed.
  bool section_names() {
    Section names;
    uint32_t unused = 0;
    detail::decode_section(*out_, out_->names_section, &names, &unused);
    if (names.type != kShtStrtab) {
      Report r = blank_report(Problem::kNamesNotStrings);
      r.section = names.index;
      return fail(r);
    }
    if (!ends_in_nul(file_.sub(names.offset, names.size))) {
      Report r = blank_report(Problem::kNamesUnterminated);
      r.section = names.index;
      return fail(r);
    }
    for (uint32_t i = 0; i < out_->section_count; ++i) {
      Section s;
      uint32_t name = 0;
      detail::decode_section(*out_, i, &s, &name);
      // The last usable offset is the size minus 1. After this loop section_at finds a name for
      // every section, and reports can quote it.
      if (name >= names.size) {
        Report r = blank_report(Problem::kSectionNameRange);
        r.section = i;
        r.got = name;
        return fail(r);
      }
    }
    return true;
  }

  // Runs before symbols(), so the string table the symbols link to is already known to end in NUL.
  bool string_tables() {
    for (uint32_t i = 0; i < out_->section_count; ++i) {
      const Section s = section_at(*out_, i);
      if (s.type == kShtStrtab && !ends_in_nul(file_.sub(s.offset, s.size))) {
        return fail(section_report(Problem::kStringsUnterminated, s));
      }
    }
    return true;
  }

  bool symbols() {
    for (uint32_t i = 0; i < out_->section_count; ++i) {
      const Section s = section_at(*out_, i);
      if (s.type != kShtSymtab) continue;
      // Relocation entries give a bare symbol index, which has one meaning only while there is a
      // single table.
      if (out_->symbol_table != 0) return fail(section_report(Problem::kTwoSymbolTables, s));
      out_->symbol_table = i;
    }
    // No symbol table is accepted here, but relocations() then refuses any relocation section.
    if (out_->symbol_table == 0) return true;
    const Section table = section_at(*out_, out_->symbol_table);
    if (table.entsize != kSymbolSize) {
      Report r = section_report(Problem::kSymbolEntrySize, table);
      r.got = table.entsize;
      r.expected = kSymbolSize;
      return fail(r);
    }
    if (table.size % kSymbolSize != 0) {
      Report r = section_report(Problem::kSymbolTableSize, table);
      r.got = table.size;
      r.expected = kSymbolSize;
      return fail(r);
    }
    const Section strings = section_at(*out_, table.link);
    if (strings.type != kShtStrtab) {
      Report r = section_report(Problem::kSymbolStrings, table);
      r.got = table.link;
      return fail(r);
    }
    const uint32_t count = table.size / kSymbolSize;
    // sh_info is one past the last local symbol, so it may equal the count when every symbol is
    // local.
    if (table.info > count) {
      Report r = section_report(Problem::kSymbolInfo, table);
      r.got = table.info;
      r.expected = count;
      return fail(r);
    }
    // Both fields must be set before the loop: symbol_at reads them from the Object and would
    // return blank symbols without them.
    out_->string_table = table.link;
    out_->symbol_count = count;
    const ByteReader entries = file_.sub(table.offset, table.size);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t name = 0;
      // Read directly because symbol_at replaces a bad name offset with "", which would hide the
      // error.
      entries.u32(static_cast<uint64_t>(i) * kSymbolSize, &name);
      if (name >= strings.size) {
        Report r = blank_report(Problem::kSymbolNameRange);
        r.symbol = i;
        r.got = name;
        r.other = strings.name;
        return fail(r);
      }
      const Symbol sym = symbol_at(*out_, i);
      // These indices name no section, so the range and value tests do not apply. For a common
      // symbol the value is an alignment, not an offset.
      if (sym.shndx == kShnUndef || sym.shndx == kShnAbs || sym.shndx == kShnCommon) continue;
      if (sym.shndx >= out_->section_count) {
        Report r = blank_report(Problem::kSymbolSection);
        r.symbol = i;
        r.name = sym.name;
        r.got = sym.shndx;
        r.expected = out_->section_count;
        return fail(r);
      }
      const Section home = section_at(*out_, sym.shndx);
      // A value equal to the size is allowed, as for a label at the very end of a section. With
      // size 0x40, 0x40 passes and 0x41 fails.
      if (sym.value > home.size) {
        Report r = blank_report(Problem::kSymbolValue);
        r.symbol = i;
        r.name = sym.name;
        r.section = home.index;
        r.other = home.name;
        r.got = sym.value;
        r.expected = home.size;
        return fail(r);
      }
    }
    return true;
  }

  bool relocations() {
    for (uint32_t i = 0; i < out_->section_count; ++i) {
      const Section s = section_at(*out_, i);
      if (!is_relocation_section(s)) continue;
      const uint32_t entry_size = s.type == kShtRela ? kRelaSize : kRelSize;
      // relocation_at steps by the fixed entry size, so both the declared size and the total must
      // agree with it. A 20-byte REL section with 8-byte entries leaves 4 bytes over and is
      // refused.
      if (s.entsize != entry_size || s.size % entry_size != 0) {
        Report r = section_report(Problem::kRelEntrySize, s);
        r.got = s.entsize;
        r.size = s.size;
        r.expected = entry_size;
        return fail(r);
      }
      // The test for 0 is needed on its own: without a symbol table, a link of 0 would equal
      // symbol_table and pass.
      if (out_->symbol_table == 0 || s.link != out_->symbol_table) {
        Report r = section_report(Problem::kRelLink, s);
        r.got = s.link;
        return fail(r);
      }
      if (s.info == 0 || s.info >= out_->section_count) {
        Report r = section_report(Problem::kRelTarget, s);
        r.got = s.info;
        return fail(r);
      }
      const uint32_t count = relocation_count(s);
      // Only symbol indices are checked here. The patched place and the relocation kind are left
      // to relocate(), which looks at applied sections alone.
      for (uint32_t k = 0; k < count; ++k) {
        const Rel rel = relocation_at(*out_, s, k);
        if (rel.symbol >= out_->symbol_count) {
          Report r = section_report(Problem::kRelSymbol, s);
          r.entry = k;
          r.got = rel.symbol;
          r.expected = out_->symbol_count;
          return fail(r);
        }
      }
    }
    return true;
  }

  ByteReader file_;
  Object *out_;
  const Sink &sink_;
};

}  // namespace

bool parse(const uint8_t *bytes, size_t size, Object *out, const Sink &sink) {
  return Parser(bytes, size, out, sink).run();
}

}  // namespace elfcore
