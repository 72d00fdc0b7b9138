/*
 * Turns a Report into one line of English in a buffer the caller provides. Both public functions
 * wrap that buffer in a Text, let a helper append the pieces and return what finish() gives. The
 * wording is chosen by the report's problem, and so is the meaning of its numbers: got, expected,
 * size and offset stand for different things from one problem to the next. Code that fills in a
 * report and the case that prints it must therefore agree on each field.
 */
#include "report_text.h"

#include "text_writer.h"

namespace elfcore {
namespace {

using klib::same_text;

// The writer with the pieces every report repeats.
class Text : public klib::TextWriter {
 public:
  using TextWriter::TextWriter;
  // The base method returns a plain TextWriter reference. Casting it back to Text keeps quoted(),
  // section() and symbol() usable further along the chain, and relies on the base returning the
  // object it was called on.
  Text &put(const char *s) { return static_cast<Text &>(TextWriter::put(s)); }
  Text &dec(uint64_t value) { return static_cast<Text &>(TextWriter::dec(value)); }
  Text &hex(uint64_t value) { return static_cast<Text &>(TextWriter::hex(value)); }
  Text &quoted(const char *name) { return put("`").put(name).put("`"); }
  Text &section(const Report &r) { return put("section ").dec(r.section); }
  Text &symbol(const Report &r) { return put("symbol ").dec(r.symbol); }
};

// What a header value means, for the fields where the number alone says little.
const char *meaning_of(const char *field) {
  // The note explains the expected value, because it is printed right after it: "e_type: got 2,
  // expected 1 (ET_REL)".
  if (same_text(field, "EI_CLASS")) return " (ELFCLASS32)";
  if (same_text(field, "EI_DATA")) return " (little-endian)";
  if (same_text(field, "e_type")) return " (ET_REL)";
  // Other fields get an empty string and not null, so the caller can append the result unchecked.
  return "";
}

// The advice for a thread-local section or symbol.
constexpr char kNoThreadLocal[] =
    " (a host has no thread-local storage: keep state in the caller's record)";

// The name is null both for kinds past the end of the name table and for the gaps in it, so kind
// 12 reads "unknown relocation kind 12".
void relocation_kind(Text &t, uint32_t type) {
  const char *name = relocation_name(type);
  if (name == nullptr) {
    t.put("unknown relocation kind ").dec(type);
  } else {
    t.put("relocation kind ").put(name).put(" (").dec(type).put(")");
  }
}

// Each case writes its whole line and returns. A new problem needs a case here, or it gets only
// the numbered text at the end.
void describe(Text &t, const Report &r) {
  // A report starts with null strings and its emitter sets just the ones it needs, so the unset
  // ones become empty here before anything is appended.
  const char *name = r.name != nullptr ? r.name : "";
  const char *other = r.other != nullptr ? r.other : "";
  const char *field = r.field != nullptr ? r.field : "";
  switch (r.what) {
    case Problem::kNoMagic:
      t.put("not an ELF file (no ELF magic)");
      return;
    case Problem::kHeaderShort:
      // Here got is the file's length and expected the header's, both in bytes.
      t.put("not an ELF file: ").dec(r.got).put(" bytes, shorter than the ").dec(r.expected);
      t.put("-byte header");
      return;
    case Problem::kHeaderField:
      t.put(field).put(": got ").dec(r.got).put(", expected ").dec(r.expected);
      t.put(meaning_of(field));
      return;
    case Problem::kNoSectionTable:
      t.put("no section table (e_shnum is 0)");
      return;
    case Problem::kNamesIndex:
      t.put("e_shstrndx: got ").dec(r.got).put(", ").dec(r.expected).put(" sections");
      return;
    case Problem::kSectionTable:
      // In this problem size counts table entries and expected is the file's length. The next case
      // prints size as a byte count in hex.
      t.put("section table (offset ").hex(r.offset).put(", ").dec(r.size);
      t.put(" entries) outside the file (").dec(r.expected).put(" bytes)");
      return;
    case Problem::kSectionOutside:
      t.section(r).put(" (offset ").hex(r.offset).put(", size ").hex(r.size);
      t.put(") outside the file (").dec(r.expected).put(" bytes)");
      return;
    case Problem::kAlignment:
      t.section(r).put(": alignment ").dec(r.got).put(" is not a power of two");
      return;
    case Problem::kLinkRange:
      t.section(r).put(": sh_link ").dec(r.got).put(" out of range (").dec(r.expected);
      t.put(" sections)");
      return;
    case Problem::kNamesNotStrings:
      t.put("section names table is not a string table");
      return;
    case Problem::kNamesUnterminated:
      t.put("section names table does not end in NUL");
      return;
    case Problem::kSectionNameRange:
      t.section(r).put(": name offset ").hex(r.got).put(" outside the section names table");
      return;
    case Problem::kStringsUnterminated:
      t.put("string table ").put(name).put(" does not end in NUL");
      return;
    case Problem::kTwoSymbolTables:
      t.put("more than one symbol table");
      return;
    case Problem::kSymbolEntrySize:
      t.put("symbol table ").put(name).put(": entry size ").dec(r.got).put(", expected ");
      t.dec(r.expected);
      return;
    case Problem::kSymbolTableSize:
      t.put("symbol table ").put(name).put(": size ").dec(r.got).put(" is not a multiple of ");
      t.dec(r.expected);
      return;
    case Problem::kSymbolStrings:
      t.put("symbol table ").put(name).put(": sh_link ").dec(r.got).put(" is not a string table");
      return;
    case Problem::kSymbolInfo:
      t.put("symbol table ").put(name).put(": sh_info ").dec(r.got).put(" beyond its ");
      t.dec(r.expected).put(" symbols");
      return;
    case Problem::kSymbolNameRange:
      t.symbol(r).put(": name offset ").hex(r.got).put(" outside ").put(other);
      return;
    case Problem::kSymbolSection:
      t.symbol(r).put(" (").quoted(name).put("): section index ").dec(r.got);
      t.put(" out of range (").dec(r.expected).put(" sections)");
      return;
    case Problem::kSymbolValue:
      // The value is an offset into the section named by other, and expected is that section's
      // size.
      t.symbol(r).put(" (").quoted(name).put("): value ").hex(r.got).put(" outside ").put(other);
      t.put(" (").hex(r.expected).put(" bytes)");
      return;
    case Problem::kRelEntrySize:
      // One text covers two faults, a wrong entry size (got) and a section size that is not a
      // whole number of entries (size), so both numbers are shown.
      t.put("relocation section ").put(name).put(": entry size ").dec(r.got).put(" or size ");
      t.dec(r.size).put(" does not fit entries of ").dec(r.expected).put(" bytes");
      return;
    case Problem::kRelLink:
      t.put("relocation section ").put(name).put(": sh_link ").dec(r.got);
      t.put(" is not the symbol table");
      return;
    case Problem::kRelTarget:
      t.put("relocation section ").put(name).put(": target section (sh_info) ").dec(r.got);
      t.put(" out of range");
      return;
    case Problem::kRelSymbol:
      // The entry is the relocation's position within its section, while got is the symbol index
      // it asks for.
      t.put("relocation ").dec(r.entry).put(" in ").put(name).put(": symbol index ").dec(r.got);
      t.put(" out of range (").dec(r.expected).put(" symbols)");
      return;
    case Problem::kRelaSection:
      t.put("SHT_RELA section ").put(name).put(" is not supported");
      return;
    case Problem::kConstructorSection:
      t.put("constructor section ").put(name).put(" is not supported");
      return;
    case Problem::kWritableCode:
      t.put("section ").put(name).put(" is writable and executable");
      return;
    case Problem::kAlignmentAbovePage:
      t.put("section ").put(name).put(": alignment ").dec(r.got).put(" exceeds the page size");
      return;
    case Problem::kTlsSection:
      t.put("thread-local section ").put(name).put(kNoThreadLocal);
      return;
    case Problem::kUnwindSection:
      t.put("unwind table ").put(name);
      t.put(" (a host never unwinds: build with -fno-exceptions -fno-asynchronous-unwind-tables)");
      return;
    case Problem::kWeakSymbol:
      t.put("weak symbol ").quoted(name);
      t.put(" (a host binds one definition by name: define it once, without weak)");
      return;
    case Problem::kAbsoluteSymbol:
      t.put("absolute symbol ").quoted(name).put(" = ").hex(r.got);
      t.put(
          " (a module has no fixed addresses: name constants .L... or define the symbol in a "
          "section)");
      return;
    case Problem::kTlsSymbol:
      t.put("thread-local symbol ").quoted(name).put(kNoThreadLocal);
      return;
    case Problem::kRelocationKind:
      // The kind travels in got. check_support sets name to the section being patched, not to the
      // relocation section, so the line ends in, say, "in section .text".
      relocation_kind(t, static_cast<uint32_t>(r.got));
      t.put(" in section ").put(name);
      return;
    case Problem::kImageTooLarge:
      // The limit arrives in bytes and the shift drops any fraction of a MiB: 16777216 prints as
      // 16.
      t.put("sections need more than ").dec(r.expected >> 20).put(" MiB (at ").put(name);
      t.put(")");
      return;
    case Problem::kNothingAllocated:
      t.put("no allocated sections");
      return;
    case Problem::kCommonSymbol:
      t.put("common symbol ").quoted(name).put(" (build modules with -fno-common)");
      return;
    case Problem::kUnknownSymbol:
      t.put("unknown symbol ").quoted(name);
      return;
    case Problem::kUnreferencedImport:
      t.put("undefined symbol ").quoted(name).put(" is used by no relocation");
      return;
    case Problem::kServiceAddend:
      t.put("relocation against service ").quoted(other).put(" at ").put(name).put("+");
      t.hex(r.offset).put(" does not point at its entry: ");
      // The size field carries the relocation kind here. Both addends are signed values held in
      // the report's number fields, and the casts bring the sign back: 0xFFFFFFFC prints as -4.
      t.put(relocation_name(static_cast<uint32_t>(r.size))).put(" addend ");
      t.sdec(static_cast<int32_t>(r.got)).put(", expected ").sdec(static_cast<int32_t>(r.expected));
      return;
    case Problem::kPatchesNobits:
      t.put(name).put(" patches ").put(other).put(", which has no contents");
      return;
    case Problem::kPlaceOutside:
      t.put("relocation at offset ").dec(r.offset).put(" outside section ").put(name);
      t.put(" (").dec(r.expected).put(" bytes)");
      return;
    case Problem::kSymbolNotLoaded:
      t.put("relocation in section ").put(name).put(" against ");
      // Symbol 0 is no symbol: what an instruction aimed at a fixed address
      // (`call 0x12345678`) is relocated against.
      if (r.symbol == 0) {
        t.put("no symbol (a fixed address)");
      } else {
        t.quoted(other).put(", which is not loaded");
      }
      return;
  }
  // Reached only when the problem has no case above, since every case returns. The number at least
  // identifies it.
  t.put("problem ").dec(static_cast<uint32_t>(r.what));
}

}  // namespace

// The length must come from finish() after describe has appended everything, since it counts the
// whole text and not just the part that fitted.
uint32_t report_text(const Report &report, char *buf, uint32_t cap) {
  Text t(buf, cap);
  describe(t, report);
  return t.finish();
}

// Shares its helper with the kRelocationKind report, so a kind is worded the same in both.
uint32_t relocation_kind_text(uint32_t type, char *buf, uint32_t cap) {
  Text t(buf, cap);
  relocation_kind(t, type);
  return t.finish();
}

}  // namespace elfcore
