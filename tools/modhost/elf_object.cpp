// The loader's words for each problem the ELF core reports. Every line is a
// fixed text with the values that explain it.
#include "elf_object.h"

#include <stdio.h>

namespace modhost {
namespace elf {

namespace {

using elfcore::Problem;

// Twenty-four bytes hold the longest result: "0x", sixteen digits and the NUL. The cast matches
// %llx where uint64_t is a different type, such as unsigned long.
std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string num(uint64_t value) { return std::to_string(value); }

std::string quoted(const char *name) { return std::string("`") + name + "`"; }

// What a header value means, for the fields where the number alone says little.
const char *meaning_of(const std::string &field) {
  // The caller puts this text after the expected number, so it must explain that value and not the
  // one found: a 64-bit file yields "EI_CLASS: got 2, expected 1 (ELFCLASS32)". Other fields show
  // bare numbers.
  if (field == "EI_CLASS") return " (ELFCLASS32)";
  if (field == "EI_DATA") return " (little-endian)";
  if (field == "e_type") return " (ET_REL)";
  return "";
}

}  // namespace

std::string describe_relocation_kind(uint32_t type) {
  const char *name = elfcore::relocation_name(type);
  if (name == nullptr) return "unknown relocation kind " + num(type);
  return std::string("relocation kind ") + name + " (" + num(type) + ")";
}

// The meaning of got, expected, offset and size changes with r.what: expected is a byte count in
// one case and a section count in another, so a case has to match what the core stores for that
// problem. Null name and other become empty strings first, since a std::string cannot be built
// from null; r.field has no such test and must be set for kHeaderField.
std::string describe(const elfcore::Report &r) {
  const std::string name = r.name != nullptr ? r.name : "";
  const std::string other = r.other != nullptr ? r.other : "";
  const std::string section = "section " + num(r.section);
  const std::string symbol = "symbol " + num(r.symbol);
  switch (r.what) {
    case Problem::kNoMagic:
      return "not an ELF file (no ELF magic)";
    case Problem::kHeaderShort:
      return "not an ELF file: " + num(r.got) + " bytes, shorter than the " + num(r.expected) +
             "-byte header";
    case Problem::kHeaderField:
      return std::string(r.field) + ": got " + num(r.got) + ", expected " + num(r.expected) +
             meaning_of(r.field);
    case Problem::kNoSectionTable:
      return "no section table (e_shnum is 0)";
    case Problem::kNamesIndex:
      return "e_shstrndx: got " + num(r.got) + ", " + num(r.expected) + " sections";
    case Problem::kSectionTable:
      return "section table (offset " + hex(r.offset) + ", " + num(r.size) +
             " entries) outside the file (" + num(r.expected) + " bytes)";
    case Problem::kSectionOutside:
      return section + " (offset " + hex(r.offset) + ", size " + hex(r.size) +
             ") outside the file (" + num(r.expected) + " bytes)";
    case Problem::kAlignment:
      return section + ": alignment " + num(r.got) + " is not a power of two";
    case Problem::kLinkRange:
      return section + ": sh_link " + num(r.got) + " out of range (" + num(r.expected) +
             " sections)";
    case Problem::kNamesNotStrings:
      return "section names table is not a string table";
    case Problem::kNamesUnterminated:
      return "section names table does not end in NUL";
    case Problem::kSectionNameRange:
      return section + ": name offset " + hex(r.got) + " outside the section names table";
    case Problem::kStringsUnterminated:
      return "string table " + name + " does not end in NUL";
    case Problem::kTwoSymbolTables:
      return "more than one symbol table";
    case Problem::kSymbolEntrySize:
      return "symbol table " + name + ": entry size " + num(r.got) + ", expected " +
             num(r.expected);
    case Problem::kSymbolTableSize:
      return "symbol table " + name + ": size " + num(r.got) + " is not a multiple of " +
             num(r.expected);
    case Problem::kSymbolStrings:
      return "symbol table " + name + ": sh_link " + num(r.got) + " is not a string table";
    case Problem::kSymbolInfo:
      // sh_info is one past the last local symbol, so it may equal the symbol count when all
      // symbols are local; only a larger value is beyond the table.
      return "symbol table " + name + ": sh_info " + num(r.got) + " beyond its " + num(r.expected) +
             " symbols";
    case Problem::kSymbolNameRange:
      return symbol + ": name offset " + hex(r.got) + " outside " + other;
    case Problem::kSymbolSection:
      return symbol + " (" + quoted(name.c_str()) + "): section index " + num(r.got) +
             " out of range (" + num(r.expected) + " sections)";
    case Problem::kSymbolValue:
      return symbol + " (" + quoted(name.c_str()) + "): value " + hex(r.got) + " outside " + other +
             " (" + hex(r.expected) + " bytes)";
    case Problem::kRelEntrySize:
      // One text covers both a wrong entry size and a section size that is no multiple of it: with
      // 8-byte entries, a size of 20 gives "entry size 8 or size 20 does not fit entries of 8
      // bytes".
      return "relocation section " + name + ": entry size " + num(r.got) + " or size " +
             num(r.size) + " does not fit entries of " + num(r.expected) + " bytes";
    case Problem::kRelLink:
      return "relocation section " + name + ": sh_link " + num(r.got) + " is not the symbol table";
    case Problem::kRelTarget:
      return "relocation section " + name + ": target section (sh_info) " + num(r.got) +
             " out of range";
    case Problem::kRelSymbol:
      return "relocation " + num(r.entry) + " in " + name + ": symbol index " + num(r.got) +
             " out of range (" + num(r.expected) + " symbols)";
    case Problem::kRelaSection:
      return "SHT_RELA section " + name + " is not supported";
    case Problem::kConstructorSection:
      return "constructor section " + name + " is not supported";
    case Problem::kWritableCode:
      return "section " + name + " is writable and executable";
    case Problem::kAlignmentAbovePage:
      return "section " + name + ": alignment " + num(r.got) + " exceeds the page size";
    case Problem::kRelocationKind:
      return describe_relocation_kind(static_cast<uint32_t>(r.got)) + " in section " + name;
    case Problem::kImageTooLarge:
      // The shift turns bytes into MiB, rounding down: an expected of 67108864 prints as 64.
      return "sections need more than " + num(r.expected >> 20) + " MiB (at " + name + ")";
    case Problem::kNothingAllocated:
      return "no allocated sections";
    case Problem::kCommonSymbol:
      return "common symbol " + quoted(name.c_str()) + " (build modules with -fno-common)";
    case Problem::kUnknownSymbol:
      return "unknown symbol " + quoted(name.c_str());
    case Problem::kUnreferencedImport:
      return "undefined symbol " + quoted(name.c_str()) + " is used by no relocation";
    case Problem::kPatchesNobits:
      // A REL entry keeps its addend in the bytes it patches, and a section without contents has
      // no such bytes in the file.
      return name + " patches " + other + ", which has no contents";
    case Problem::kPlaceOutside:
      return "relocation at offset " + num(r.offset) + " outside section " + name + " (" +
             num(r.expected) + " bytes)";
    case Problem::kSymbolNotLoaded:
      return "relocation in section " + name + " against " + quoted(other.c_str()) +
             ", which is not loaded";
  }
  // Each case above returns, so only a value without a case gets here, and its number is all the
  // line can tell. Leaving out a default label lets compiler warnings point at an unhandled
  // enumerator.
  return "problem " + num(static_cast<uint32_t>(r.what));
}

bool parse(const std::vector<uint8_t> &image, elfcore::Object *object, std::string *error) {
  Reports reports;
  // Success leaves *error untouched. On failure only the first report becomes the message; the
  // fixed text covers a failure that reported nothing, where front() on the empty list would be
  // undefined.
  if (elfcore::parse(image.data(), image.size(), object, reports.sink())) return true;
  *error = reports.empty() ? "not a valid object" : describe(reports.list().front());
  return false;
}

// The loop variable is unsigned so that bytes from 0x80 up compare as large values and print as
// two digits, not as a sign-extended negative number. A name of "a" and a newline becomes a\x0A. A
// backslash in the input passes unchanged.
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

}  // namespace elf
}  // namespace modhost
