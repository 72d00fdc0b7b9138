// Reading a parsed object: sections, symbols and relocation entries decoded
// on demand through the bounds-checked reader, and the predicates every host
// shares (what is loaded, what is an export).
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace detail {

// Both outputs are reset before any check, so a failed call still leaves a default section that
// carries the requested index and an empty name. section_at hands that result on as it is.
bool decode_section(const Object &object, uint32_t index, Section *out, uint32_t *name_offset) {
  *out = Section();
  out->index = index;
  out->name = "";
  *name_offset = 0;
  if (index >= object.section_count) return false;
  // The index is widened before the multiplication, so a large one cannot wrap in 32 bits and land
  // back inside the file.
  const ByteReader entry = file_of(object).sub(
      object.section_table + static_cast<uint64_t>(index) * kSectionHeaderSize, kSectionHeaderSize);
  if (entry.size() == 0) return false;
  entry.u32(0, name_offset);
  entry.u32(4, &out->type);
  entry.u32(8, &out->flags);
  entry.u32(16, &out->offset);
  entry.u32(20, &out->size);
  entry.u32(24, &out->link);
  entry.u32(28, &out->info);
  entry.u32(32, &out->align);
  entry.u32(36, &out->entsize);
  return true;
}

const char *string_at(const Object &object, uint32_t table, uint32_t offset) {
  Section s;
  uint32_t unused = 0;
  if (!decode_section(object, table, &s, &unused) || s.type != kShtStrtab) return nullptr;
  const ByteReader strings = file_of(object).sub(s.offset, s.size);
  if (strings.size() == 0 || offset >= strings.size()) return nullptr;
  // With a NUL as the table's last byte, a string that starts at any offset inside the table also
  // ends inside it, so callers can walk it without a length.
  if (strings.data()[strings.size() - 1] != 0) return nullptr;
  return reinterpret_cast<const char *>(strings.data() + offset);
}

}  // namespace detail

// The name stays "" when the header or its string cannot be read. It is never null, which the name
// comparisons below depend on.
Section section_at(const Object &object, uint32_t index) {
  Section s;
  uint32_t name = 0;
  if (detail::decode_section(object, index, &s, &name)) {
    const char *text = detail::string_at(object, object.names_section, name);
    if (text != nullptr) s.name = text;
  }
  return s;
}

// An index out of range, or an entry outside the file, gives a blank symbol with that index and an
// empty name, so callers need no error path.
Symbol symbol_at(const Object &object, uint32_t index) {
  Symbol sym = Symbol();
  sym.index = index;
  sym.name = "";
  if (index >= object.symbol_count) return sym;
  uint32_t offset = 0, size = 0, name = 0;
  uint32_t unused = 0;
  Section table;
  detail::decode_section(object, object.symbol_table, &table, &unused);
  offset = table.offset;
  size = table.size;
  // The second sub is relative to the table, so an entry has to lie inside the symbol table and
  // not merely inside the file.
  const ByteReader entry = detail::file_of(object)
                               .sub(offset, size)
                               .sub(static_cast<uint64_t>(index) * kSymbolSize, kSymbolSize);
  if (entry.size() == 0) return sym;
  uint8_t info = 0, other = 0;
  entry.u32(0, &name);
  entry.u32(4, &sym.value);
  entry.u32(8, &sym.size);
  entry.u8(12, &info);
  entry.u8(13, &other);
  entry.u16(14, &sym.shndx);
  // One byte packs both values: 0x12 gives bind 1 (global) and type 2 (function).
  sym.bind = static_cast<uint8_t>(info >> 4);
  sym.type = static_cast<uint8_t>(info & 0xF);
  sym.visibility = static_cast<uint8_t>(other & 0x3);
  const char *text = detail::string_at(object, object.string_table, name);
  if (text != nullptr) sym.name = text;
  return sym;
}

// A section symbol is shown under its section's name, as it normally has none of its own. The
// pointer leads into the object's bytes or to a literal, so it outlives the temporary Section.
const char *symbol_label(const Object &object, const Symbol &symbol) {
  if (symbol.type == kSttSection && symbol.shndx < object.section_count) {
    return section_at(object, symbol.shndx).name;
  }
  return symbol.name;
}

bool is_relocation_section(const Section &section) {
  return section.type == kShtRel || section.type == kShtRela;
}

// The division drops a partial entry at the end: 20 bytes of 8-byte SHT_REL entries count as 2.
// Other section types have no entries.
uint32_t relocation_count(const Section &relocations) {
  if (relocations.type == kShtRel) return relocations.size / kRelSize;
  if (relocations.type == kShtRela) return relocations.size / kRelaSize;
  return 0;
}

Rel relocation_at(const Object &object, const Section &relocations, uint32_t entry) {
  Rel rel = Rel();
  const uint32_t entry_size = relocations.type == kShtRela ? kRelaSize : kRelSize;
  const ByteReader at = detail::file_of(object)
                            .sub(relocations.offset, relocations.size)
                            .sub(static_cast<uint64_t>(entry) * entry_size, entry_size);
  uint32_t info = 0;
  // A failed read returns a fresh Rel, so a half-decoded entry never gets out.
  if (!at.u32(0, &rel.offset) || !at.u32(4, &info)) return Rel();
  // The low 8 bits are the kind and the rest is the symbol index: 0x502 is kind 2 against symbol
  // 5.
  rel.type = info & 0xFF;
  rel.symbol = info >> 8;
  return rel;
}

bool is_allocated(const Section &section) { return (section.flags & kShfAlloc) != 0; }

// For a relocation section, info is the index of the section it patches. Relocations for sections
// that are not loaded, such as debug data, are therefore left out.
bool is_applied(const Object &object, const Section &relocations) {
  return is_relocation_section(relocations) && is_allocated(section_at(object, relocations.info));
}

// The executable flag is tested first, so a section that is both writable and executable counts as
// code.
Group group_of(const Section &section) {
  if (section.flags & kShfExecinstr) return kCode;
  if (section.flags & kShfWrite) return kData;
  return kConstants;
}

namespace {
// True for `name` itself or `name` followed by "." and anything (a priority).
bool is_name_or_suffixed(const char *text, const char *name) {
  while (*name != 0 && *text == *name) {
    ++text;
    ++name;
  }
  // The whole name must have matched: ".ctors.100" passes for ".ctors", while ".ctorsx" does not.
  return *name == 0 && (*text == 0 || *text == '.');
}
}  // namespace

// The type alone is not enough, since .ctors and .dtors usually have the type of ordinary program
// data.
bool is_constructor_section(const Section &section) {
  if (section.type == kShtInitArray || section.type == kShtFiniArray ||
      section.type == kShtPreinitArray) {
    return true;
  }
  static const char *const kNames[] = {".ctors", ".dtors", ".init_array", ".fini_array",
                                       ".preinit_array"};
  for (const char *name : kNames) {
    if (is_name_or_suffixed(section.name, name)) return true;
  }
  return false;
}

bool is_unwind_section(const Section &section) {
  static const char *const kNames[] = {".eh_frame", ".eh_frame_hdr", ".gcc_except_table"};
  for (const char *name : kNames) {
    if (is_name_or_suffixed(section.name, name)) return true;
  }
  return false;
}

// Undefined and absolute symbols pass because they depend on no section of this object. A common
// symbol has no section yet, so it fails.
bool is_loaded(const Object &object, const Symbol &symbol) {
  if (symbol.shndx == kShnUndef || symbol.shndx == kShnAbs) return true;
  if (symbol.shndx == kShnCommon || symbol.shndx >= object.section_count) return false;
  return is_allocated(section_at(object, symbol.shndx));
}

// The first failing test decides the verdict: a static function is kNotGlobal, a global variable
// is kNotFunction.
ExportVerdict export_verdict(const Object &object, const Symbol &symbol) {
  if (symbol.index == 0 || symbol.shndx == kShnUndef || symbol.shndx == kShnCommon ||
      symbol.type == kSttSection || symbol.type == kSttFile || symbol.name[0] == 0) {
    return ExportVerdict::kUndefined;
  }
  if (symbol.bind != kStbGlobal || symbol.visibility == kStvHidden ||
      symbol.visibility == kStvInternal) {
    return ExportVerdict::kNotGlobal;
  }
  if (symbol.type != kSttFunc || symbol.shndx == kShnAbs) return ExportVerdict::kNotFunction;
  const Section home = section_at(object, symbol.shndx);
  if (!is_allocated(home) || (home.flags & kShfExecinstr) == 0) {
    return ExportVerdict::kNotFunction;
  }
  return ExportVerdict::kExport;
}

bool is_export(const Object &object, const Symbol &symbol) {
  return export_verdict(object, symbol) == ExportVerdict::kExport;
}

}  // namespace elfcore
