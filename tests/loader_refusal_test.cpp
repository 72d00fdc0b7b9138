// The loader refuses malformed and unsupported objects with one line naming
// the cause, and never crashes on them. Hand-made objects come from the ELF
// builder; compiled fixtures cover what GCC really emits.
#include <elf.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "elf_reports.h"
#include "le_bytes.h"
#include "loader_support/elf_builder.h"
#include "module_test.h"

namespace {

using testing_support::loader_fixture_path;

using elf_builder::ElfBuilder;
using elf_builder::Layout;
using elf_builder::put16;
using elf_builder::put32;

// mov eax, 1; ret. An R_386_PC32 relocation on the immediate against
// `bias`, the code's first byte, writes 1 - 1 there (S + A - P with P one
// byte past S), so init_module returns 0 only when it was applied.
const std::vector<uint8_t> kInitCode = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};
// The opcode byte 0xB8 sits at 0, so the immediate fills bytes 1 to 4 and ends right before the
// ret at 5.
constexpr uint32_t kImmediateOffset = 1;

// Indices make_object hands to the shape and corrupt steps: `text` is a section index, the other
// two are symbol indices. Index 0 is the null entry in both tables, so the values are 1, 1 and 2,
// and the table below spells them out in places, as in "section 1", "symbol 2" or ELF32_R_INFO(1,
// ...).
struct Ids {
  uint16_t text = 0;
  uint32_t bias = 0;
  uint32_t init = 0;
};

using Shape = std::function<void(ElfBuilder *, Ids *)>;
using Corrupt = std::function<void(std::vector<uint8_t> *, const Layout &, const Ids &)>;

// Builds the well-formed object that the cases start from, then lets a case alter it at one of two
// points: `shape` adds sections and symbols through the builder before the image exists, while
// `corrupt` overwrites bytes of the finished image. Either may be null and is then skipped.
std::vector<uint8_t> make_object(const Shape &shape, const Corrupt &corrupt,
                                 const char *init_name = "init_module") {
  ElfBuilder b;
  Ids ids;
  elf_builder::Section text;
  text.name = ".text";
  text.flags = SHF_ALLOC | SHF_EXECINSTR;
  text.bytes = kInitCode;
  text.align = 16;
  ids.text = b.add_section(text);
  ids.bias = b.add_symbol({"bias", 0, 0, STB_LOCAL, STT_NOTYPE, ids.text});
  // The size of 6 is the whole of kInitCode. Tests that need a missing entry point pass another
  // name here, so the code itself stays the same.
  ids.init = b.add_symbol({init_name, 0, 6, STB_GLOBAL, STT_FUNC, ids.text});
  b.add_rel(ids.text, kImmediateOffset, ids.bias, R_386_PC32);
  // Runs after the basic section and symbols are added, so whatever a shape adds comes behind them
  // and the ids it receives are already filled in.
  if (shape) shape(&b, &ids);
  Layout layout;
  std::vector<uint8_t> image = b.build(&layout);
  // Needs the layout that build has just filled in, since file offsets of headers, symbols and
  // relocations are known only from then on.
  if (corrupt) corrupt(&image, layout, ids);
  return image;
}

// One row of the table. `make` is a function rather than a finished image, so each object is built
// when its own test runs.
struct RefusalCase {
  // Also becomes the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  std::function<std::vector<uint8_t>()> make;
  const char *expected;  // part of the refusal line; empty: the object loads
};

// Writes two bytes, also where the field is a single byte of e_ident. A case for such a field must
// therefore pack the following byte into the high half: ELFCLASS64 | ELFDATA2LSB << 8 is 0x0102,
// stored as 02 01, which changes the class and keeps the data encoding valid.
Corrupt header16(uint32_t field, uint16_t value) {
  return
      [=](std::vector<uint8_t> *image, const Layout &, const Ids &) { put16(image, field, value); };
}

// Overwrites one 32-bit field in the section header of .text, leaving the section's contents as
// they are.
Corrupt text_field(uint32_t field, uint32_t value) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
    put32(image, l.section_field(ids.text, field), value);
  };
}

// Overwrites `width` bytes (1, 2 or 4) of a field of the init_module symbol.
Corrupt init_symbol(uint32_t field, uint32_t value, int width = 4) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
    const uint32_t at = l.symbol_field(ids.init, field);
    // The width matters because st_info is one byte and st_shndx two: a 4-byte write at st_info
    // would also replace st_other and st_shndx, and the loader could then refuse the object for a
    // different reason.
    testing_support::put_le(image, at, value, width);
  };
}

// Alters entry 0 of .rel.text, the single relocation make_object adds for the immediate.
Corrupt rel_entry(uint32_t field, uint32_t value) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
    put32(image, l.rel_field(ids.text, 0, field), value);
  };
}

Corrupt rel_section(uint32_t field, uint32_t value) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
    // rel_section is looked up by the section being patched, so this reaches the header of
    // .rel.text and not that of .text.
    put32(image, l.section_field(l.rel_section.at(ids.text), field), value);
  };
}

// Overwrites the closing NUL of a string table.
Corrupt unterminate(uint16_t Layout::*table) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &) {
    // Reads only the low two bytes of the little-endian sh_size, which is enough as long as the
    // builder's string tables stay below 64 KiB.
    const uint32_t size_at = l.section_field(l.*table, elf_builder::kShSize);
    const uint32_t size = testing_support::get_le(*image, size_at, 2);
    (*image)[l.offset[l.*table] + size - 1] = 'x';
  };
}

// Shape that appends one section nothing refers to, so a refusal can rest only on its name, type,
// flags or size. `nobits_size` counts for SHT_NOBITS; callers with other types pass 0.
Shape add_section(const char *name, uint32_t type, uint32_t flags, uint32_t nobits_size) {
  return [=](ElfBuilder *b, Ids *) {
    elf_builder::Section s;
    s.name = name;
    s.type = type;
    s.flags = flags;
    s.nobits_size = nobits_size;
    // A SHT_NOBITS section occupies no bytes in the file, so only the other types get contents.
    if (type != SHT_NOBITS) s.bytes.assign(8, 0);
    s.align = 4;
    b->add_section(s);
  };
}

// Takes a pointer to member because the table of cases is set up before any Layout exists; the
// section index is read from the layout once the image has been built.
Corrupt section_of(uint16_t Layout::*section, uint32_t field, uint32_t value) {
  return [=](std::vector<uint8_t> *image, const Layout &l, const Ids &) {
    put32(image, l.section_field(l.*section, field), value);
  };
}

// An 8-byte .data holding the address of kfree at `from_end` bytes before
// its end: a 4-byte place fits only from 4 on.
Shape service_address_from_end(uint32_t from_end) {
  return [=](ElfBuilder *b, Ids *) {
    elf_builder::Section data;
    data.name = ".data";
    data.flags = SHF_ALLOC | SHF_WRITE;
    data.bytes.assign(8, 0);
    data.align = 4;
    const uint16_t index = b->add_section(data);
    // kfree is a service the host provides and the relocation below uses it, so the import gives
    // no ground for refusal and the place alone decides.
    const uint32_t kfree = b->add_symbol({"kfree", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
    // With from_end 4 the place covers bytes 4 to 7 and fits. With 3 it starts at 5 and would need
    // byte 8, one past the end.
    b->add_rel(index, 8 - from_end, kfree, R_386_32);
  };
}

// A .data whose one relocation names a symbol of .comment, which is not
// loaded.
Shape address_of_unloaded_symbol() {
  return [](ElfBuilder *b, Ids *) {
    elf_builder::Section comment;
    // No SHF_ALLOC is set on this section, which is what keeps it out of memory.
    comment.name = ".comment";
    comment.bytes.assign(8, 0);
    const uint16_t unloaded = b->add_section(comment);
    elf_builder::Section data;
    data.name = ".data";
    data.flags = SHF_ALLOC | SHF_WRITE;
    data.bytes.assign(4, 0);
    const uint16_t index = b->add_section(data);
    const uint32_t note = b->add_symbol({"note", 0, 4, STB_GLOBAL, STT_OBJECT, unloaded});
    // The patched section is loaded and the place fits, but the symbol's section gets no address,
    // so there is no value to store.
    b->add_rel(index, 0, note, R_386_32);
  };
}

// A .bss with a relocation of its own: there are no contents to patch.
Shape relocated_bss() {
  return [](ElfBuilder *b, Ids *ids) {
    elf_builder::Section bss;
    bss.name = ".bss";
    bss.type = SHT_NOBITS;
    bss.flags = SHF_ALLOC | SHF_WRITE;
    bss.nobits_size = 8;
    bss.align = 4;
    // `bias` lies in the loaded .text, so the symbol is in order and only the section to be
    // patched is the cause.
    b->add_rel(b->add_section(bss), 0, ids->bias, R_386_32);
  };
}

// Case made from the unshaped object with its bytes altered. A null Corrupt yields the untouched
// object, the control case that shows the starting point itself loads.
std::function<std::vector<uint8_t>()> with(Corrupt corrupt) {
  return [=] { return make_object(nullptr, corrupt); };
}
// Case whose object differs through the builder alone, so its headers and offsets stay consistent
// with each other.
std::function<std::vector<uint8_t>()> shaped(Shape shape) {
  return [=] { return make_object(shape, nullptr); };
}

// Each row changes as little as it can from an object that loads, so that the expected text points
// at that change. The text is matched as a part of the error, which leaves room for other reports
// beside it.
const RefusalCase kCases[] = {
    {"WellFormedLoads", with(nullptr), ""},
    {"EmptyFile", [] { return std::vector<uint8_t>(); }, "not an ELF file"},
    {"TextFile",
     [] {
       // These 25 bytes are also fewer than an ELF header, yet the expected cause is the missing
       // magic, so the magic has to be checked before the length.
       const std::string text = "int main() { return 0; }\n";
       return std::vector<uint8_t>(text.begin(), text.end());
     },
     "not an ELF file"},
    {"HeaderCut",
     [] {
       std::vector<uint8_t> image = make_object(nullptr, nullptr);
       // Forty bytes keep the magic intact, so the object gets past that check and is refused for
       // its length.
       image.resize(40);
       return image;
     },
     "shorter than the 52-byte header"},
    {"Class64", with(header16(elf_builder::kEIClass, ELFCLASS64 | ELFDATA2LSB << 8)),
     "EI_CLASS: got 2, expected 1"},
    {"BigEndian", with(header16(elf_builder::kEIData, ELFDATA2MSB | EV_CURRENT << 8)),
     "EI_DATA: got 2, expected 1"},
    {"Executable", with(header16(elf_builder::kEType, ET_EXEC)), "e_type: got 2, expected 1"},
    {"WrongMachine", with(header16(elf_builder::kEMachine, EM_X86_64)),
     "e_machine: got 62, expected 3"},
    {"SectionHeaderSize", with(header16(elf_builder::kEShentsize, 32)),
     "e_shentsize: got 32, expected 40"},
    {"NoSectionTable", with(header16(elf_builder::kEShnum, 0)), "no section table"},
    {"NamesIndexOutOfRange", with(header16(elf_builder::kEShstrndx, 40)), "e_shstrndx: got 40"},
    {"SectionTablePastEnd", with([](std::vector<uint8_t> *image, const Layout &, const Ids &) {
       // The offset itself lies inside the file, but only 8 bytes follow it, less than a single
       // 40-byte section header.
       put32(image, elf_builder::kEShoff, static_cast<uint32_t>(image->size()) - 8);
     }),
     "section table"},
    {"SectionTableOffsetWraps", with([](std::vector<uint8_t> *image, const Layout &, const Ids &) {
       // An end computed in 32 bits would wrap: 0xFFFFFFF0 + 40 gives 0x18, which looks as if it
       // were inside the file. The bounds check must not add that way.
       put32(image, elf_builder::kEShoff, 0xFFFFFFF0u);
     }),
     "section table"},
    {"SectionOffsetWraps", with(text_field(elf_builder::kShOffset, 0xFFFFFFF0u)),
     "section 1 (offset 0xfffffff0, size 0x6) outside the file"},
    {"NullTypeSectionOutsideFile",
     with([](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
       // ELF gives the other fields of a SHT_NULL header no meaning, so a parser might skip them.
       // The loader is expected to check the bounds of such a section all the same.
       put32(image, l.section_field(ids.text, elf_builder::kShType), SHT_NULL);
       put32(image, l.section_field(ids.text, elf_builder::kShOffset), 0xFFFFFFF0u);
     }),
     "outside the file"},
    {"SectionSizePastEnd", with(text_field(elf_builder::kShSize, 0x10000)), "outside the file"},
    {"SectionNameOutOfRange", with(text_field(elf_builder::kShName, 0x1000)),
     "section 1: name offset 0x1000"},
    {"SectionLinkOutOfRange", with(text_field(elf_builder::kShLink, 99)),
     "sh_link 99 out of range"},
    {"AlignmentNotPowerOfTwo", with(text_field(elf_builder::kShAlign, 3)),
     "alignment 3 is not a power of two"},
    {"AlignmentAbovePage", with(text_field(elf_builder::kShAlign, 1u << 20)),
     "exceeds the page size"},
    {"WritableCode", with(text_field(elf_builder::kShFlags, SHF_ALLOC | SHF_EXECINSTR | SHF_WRITE)),
     "writable and executable"},
    {"NamesNotStrings", with(section_of(&Layout::shstrtab, elf_builder::kShType, SHT_PROGBITS)),
     "section names table is not a string table"},
    {"NamesNotTerminated", with(unterminate(&Layout::shstrtab)),
     "section names table does not end in NUL"},
    {"StringsNotTerminated", with(unterminate(&Layout::strtab)),
     "string table .strtab does not end in NUL"},
    {"TwoSymbolTables", with(text_field(elf_builder::kShType, SHT_SYMTAB)),
     "more than one symbol table"},
    {"SymbolEntrySize", with(section_of(&Layout::symtab, elf_builder::kShEntsize, 20)),
     "entry size 20, expected 16"},
    {"SymbolTableSizeNotWholeEntries",
     with(section_of(&Layout::symtab, elf_builder::kShSize, 3 * 16 - 4)),
     "symbol table .symtab: size 44 is not a multiple of 16"},
    {"SymbolFirstGlobalPastTheTable", with(section_of(&Layout::symtab, elf_builder::kShInfo, 4)),
     "symbol table .symtab: sh_info 4 beyond its 3 symbols"},
    {"SymbolStringsNotStrings",
     with([](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
       // .text is an existing section, so the link passes a range check and has to be caught by
       // the type of the section it names.
       put32(image, l.section_field(l.symtab, elf_builder::kShLink), ids.text);
     }),
     "is not a string table"},
    {"SymbolNameOutOfRange", with(init_symbol(elf_builder::kStName, 0x1000)),
     "symbol 2: name offset 0x1000"},
    {"SymbolSectionOutOfRange", with(init_symbol(elf_builder::kStShndx, 50, 2)),
     "section index 50 out of range"},
    {"SymbolValuePastSection", with(init_symbol(elf_builder::kStValue, 0x100)),
     "value 0x100 outside .text"},
    {"CommonSymbol", with(init_symbol(elf_builder::kStShndx, SHN_COMMON, 2)),
     "common symbol `init_module`"},
    {"RelTargetOutOfRange", with(rel_section(elf_builder::kShInfo, 99)),
     "target section (sh_info) 99 out of range"},
    {"RelNotLinkedToSymbols",
     [] {
       return make_object(nullptr, [](std::vector<uint8_t> *image, const Layout &l,
                                      const Ids &ids) {
         // The index of .text is in range, so this reaches the check that the link names the
         // symbol table itself. The value comes from the ids, which is why the case is written out
         // rather than made with rel_section.
         put32(image, l.section_field(l.rel_section.at(ids.text), elf_builder::kShLink), ids.text);
       });
     },
     "is not the symbol table"},
    {"RelEntrySize", with(rel_section(elf_builder::kShEntsize, 12)),
     "relocation section .rel.text: entry size 12 or size 8 does not fit entries of 8 bytes"},
    {"RelSizeNotWholeEntries", with(rel_section(elf_builder::kShSize, 4)),
     "relocation section .rel.text: entry size 8 or size 4 does not fit entries of 8 bytes"},
    {"RelSymbolOutOfRange", with(rel_entry(elf_builder::kRelInfo, ELF32_R_INFO(99, R_386_32))),
     "symbol index 99 out of range"},
    {"RelPlaceStraddlesEnd", with(rel_entry(elf_builder::kRelOffset, 4)),
     "relocation at offset 4 outside section .text"},
    {"RelPlaceAtSizeMinus4Loads", shaped(service_address_from_end(4)), ""},
    {"RelPlaceAtSizeMinus3", shaped(service_address_from_end(3)),
     "relocation at offset 5 outside section .data (8 bytes)"},
    {"RelPlaceAtSizeMinus2", shaped(service_address_from_end(2)),
     "relocation at offset 6 outside section .data (8 bytes)"},
    {"RelPlaceAtSizeMinus1", shaped(service_address_from_end(1)),
     "relocation at offset 7 outside section .data (8 bytes)"},
    {"RelPlaceOffsetWraps", with(rel_entry(elf_builder::kRelOffset, 0xFFFFFFFEu)),
     "outside section .text"},
    {"RelKindGotpc", with(rel_entry(elf_builder::kRelInfo, ELF32_R_INFO(1, R_386_GOTPC))),
     "relocation kind R_386_GOTPC (10) in section .text"},
    {"RelKindUnknown", with(rel_entry(elf_builder::kRelInfo, ELF32_R_INFO(1, 200))),
     "unknown relocation kind 200 in section .text"},
    {"RelPatchesNobits", shaped(relocated_bss()), ".rel.bss patches .bss, which has no contents"},
    {"RelAgainstNullSymbol", with(rel_entry(elf_builder::kRelInfo, ELF32_R_INFO(0, R_386_32))),
     "relocation in section .text against no symbol (a fixed address)"},
    {"RelAgainstUnloadedSymbol", shaped(address_of_unloaded_symbol()),
     "relocation in section .data against `note`, which is not loaded"},
    {"RelaSection", with([](std::vector<uint8_t> *image, const Layout &l, const Ids &ids) {
       const uint16_t rel = l.rel_section.at(ids.text);
       put32(image, l.section_field(rel, elf_builder::kShType), SHT_RELA);
       // A SHT_RELA entry is 12 bytes and a size of 0 is a whole number of them, so the header is
       // consistent and the section type is the only cause left.
       put32(image, l.section_field(rel, elf_builder::kShEntsize), 12);
       put32(image, l.section_field(rel, elf_builder::kShSize), 0);
     }),
     "SHT_RELA section .rel.text is not supported"},
    {"NothingAllocated", with(text_field(elf_builder::kShFlags, SHF_EXECINSTR)),
     "no allocated sections"},
    {"HugeBss", shaped(add_section(".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE, 0xFFFFFFF0u)), "MiB"},
    {"ConstructorSection",
     shaped(add_section(".init_array", SHT_INIT_ARRAY, SHF_ALLOC | SHF_WRITE, 0)),
     "constructor section .init_array is not supported"},
    {"ConstructorSectionByName",
     shaped(add_section(".ctors", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, 0)),
     "constructor section .ctors is not supported"},
    // What the contract rules out beside instructions, refused before anything is laid out.
    {"ThreadLocalSection",
     shaped(add_section(".tbss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE | SHF_TLS, 4)),
     "thread-local section .tbss (a host has no thread-local storage"},
    {"UnwindTable", shaped(add_section(".eh_frame", SHT_PROGBITS, SHF_ALLOC, 0)),
     "unwind table .eh_frame (a host never unwinds"},
    {"WeakSymbol", shaped([](ElfBuilder *b, Ids *ids) {
       // Value 5 and size 1 cover the final ret, inside the 6 bytes of .text, so the symbol passes
       // the range check and is refused for its binding.
       b->add_symbol({"fallback", 5, 1, STB_WEAK, STT_FUNC, ids->text});
     }),
     "weak symbol `fallback` (a host binds one definition by name"},
    {"AbsoluteSymbol", shaped([](ElfBuilder *b, Ids *) {
       // No relocation refers to this symbol; its presence in the table is enough for the refusal.
       b->add_symbol({"port_base", 0x3F8, 0, STB_LOCAL, STT_NOTYPE, SHN_ABS});
     }),
     "absolute symbol `port_base` = 0x3f8 (a module has no fixed addresses"},
    {"FileSymbolIsNoAbsoluteAddress", shaped([](ElfBuilder *b, Ids *) {
       // Compilers put such a symbol into ordinary objects to name the source. It shares SHN_ABS
       // with the case above, so the check must look at the symbol type too or it would refuse
       // normal modules.
       b->add_symbol({"module.cpp", 0, 0, STB_LOCAL, STT_FILE, SHN_ABS});
     }),
     ""},
    {"ThreadLocalSymbol", shaped([](ElfBuilder *b, Ids *ids) {
       // The symbol lies in plain .text, without any SHF_TLS section, so its type alone must lead
       // to the refusal.
       b->add_symbol({"counter", 0, 4, STB_LOCAL, STT_TLS, ids->text});
     }),
     "thread-local symbol `counter` (a host has no thread-local storage"},
    {"InitNotAFunction",
     with(init_symbol(elf_builder::kStInfo, ELF32_ST_INFO(STB_GLOBAL, STT_OBJECT), 1)),
     "missing `init_module`"},
    {"InitNotGlobal",
     with(init_symbol(elf_builder::kStInfo, ELF32_ST_INFO(STB_LOCAL, STT_FUNC), 1)),
     "missing `init_module`"},
    {"InitNameLongerThanInitModule", [] { return make_object(nullptr, nullptr, "init_module2"); },
     "missing `init_module`"},
    {"UnknownSymbolsAllNamed", shaped([](ElfBuilder *b, Ids *) {
       // Near misses of service names must not bind: names match exactly.
       b->add_symbol({"memcpy", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
       b->add_symbol({"print", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
       // A real service among the near misses. The expected text goes straight from `print` to
       // `kmalloc2`, so it must not be listed as unknown between them.
       b->add_symbol({"printf", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
       b->add_symbol({"kmalloc2", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
     }),
     "unknown symbol `memcpy`; unknown symbol `print`; unknown symbol `kmalloc2`"},
    {"ServiceImportNoRelocationUses", shaped([](ElfBuilder *b, Ids *) {
       // A host binds every undefined symbol, so one that nothing calls is
       // refused even when it names a service.
       b->add_symbol({"printf", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
     }),
     "undefined symbol `printf` is used by no relocation"},
    {"ServiceImportUsedOnlyByUnloadedSection", shaped([](ElfBuilder *b, Ids *) {
       elf_builder::Section note;
       note.name = ".comment";
       note.bytes.assign(8, 0);
       const uint16_t comment = b->add_section(note);
       const uint32_t kfree = b->add_symbol({"kfree", 0, 0, STB_GLOBAL, STT_NOTYPE, SHN_UNDEF});
       // A relocation does name kfree here, but it patches a section that is not loaded, so it
       // must not count as a use.
       b->add_rel(comment, 0, kfree, R_386_32);
     }),
     "undefined symbol `kfree` is used by no relocation"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class LoaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Loads each case's image and, for a refusal, checks that the loader gave one line with the
// expected cause and that the audit of the same bytes reports something too.
TEST_P(LoaderRefusal, RefusesWithOneLineNamingTheCause) {
  const RefusalCase &c = GetParam();
  // Clears what earlier tests left in the services, so that the console check at the end concerns
  // this load only.
  modhost::reset_services();
  std::string error;
  const std::vector<uint8_t> image = c.make();
  auto module = modhost::Module::load_image(image, c.name, &error);
  // The empty text needs its own branch, because a search for an empty string succeeds on any
  // error and would prove nothing.
  if (c.expected[0] == '\0') {
    // Loading includes running init_module, so success here also shows that the relocation on the
    // immediate was applied.
    EXPECT_TRUE(module) << error;
    return;
  }
  EXPECT_FALSE(module);
  // A host that links the object with other tools relies on the audit for
  // every check the loader makes.
  EXPECT_FALSE(modhost::audit(image, {"init_module"}).empty()) << "the audit passes it";
  EXPECT_NE(error.find(c.expected), std::string::npos) << "error: " << error;
  // Several causes may be reported at once; they are joined with "; " and must not be split over
  // lines.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_TRUE(modhost::console_lines().empty());
}

// The generator turns the case name into the last part of the test name, so a single case can be
// picked with a filter instead of by its index.
INSTANTIATE_TEST_SUITE_P(HandMade, LoaderRefusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                           return std::string(info.param.name);
                         });

// Loads a fixture that must be refused and returns the error for the caller to compare. The
// services are reset first, so a caller may look at the console afterwards and see only what this
// load printed.
std::string load_error(const std::string &path) {
  modhost::reset_services();
  std::string error;
  auto module = modhost::Module::load_file(path, &error);
  EXPECT_FALSE(module) << path << " loaded";
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  return error;
}

TEST(LoaderRefusalCompiled, NamesEveryUnknownImportAndBindsTheKnownOne) {
  const std::string error = load_error(loader_fixture_path("unknown_imports.o"));
  EXPECT_NE(error.find("unknown symbol `memcpy`"), std::string::npos) << error;
  EXPECT_NE(error.find("unknown symbol `printk`"), std::string::npos) << error;
  // printf is provided by the host, so naming it among the unknown symbols would mislead the
  // reader of the error.
  EXPECT_EQ(error.find("`printf`"), std::string::npos) << error;
}

// Imports outside the host contract: the loader and the contract audit both
// refuse them, naming the symbol.
struct ImportCase {
  const char *fixture;
  // Compared with the whole error, unlike the partial texts of the hand-made cases, so any
  // additional report fails the test.
  const char *load_error;
  // The only breach the audit may list. Its wording differs from the loader's, so both are kept.
  const char *audit_breach;
};

const ImportCase kImportCases[] = {
    {"signed_division.o", "unknown symbol `__divdi3`",
     "imports `__divdi3`, which the host does not provide: the host divides 64-bit numbers "
     "unsigned only (__udivdi3, __umoddi3)"},
    {"unused_import.o", "undefined symbol `kfree` is used by no relocation",
     "imports `kfree`, which no relocation uses"},
};

TEST(LoaderRefusalCompiled, ImportsOutsideTheContractAreRefusedByLoaderAndAudit) {
  for (const ImportCase &c : kImportCases) {
    const std::string path = loader_fixture_path(c.fixture);
    EXPECT_EQ(load_error(path), c.load_error) << c.fixture;
    std::vector<uint8_t> image;
    std::string error;
    // The audit works on the bytes of the object, not on a loaded module, so the file is read a
    // second time. A failed read ends the whole test, not just this round of the loop.
    ASSERT_TRUE(modhost::read_file(path, &image, &error)) << error;
    EXPECT_EQ(modhost::audit(image, {"init_module"}), std::vector<std::string>{c.audit_breach})
        << c.fixture;
  }
}

// A module calls a service only at its entry: an address or a jump that
// points elsewhere in it is refused by the loader and the audit alike, each
// place named.
TEST(LoaderRefusalCompiled, ServiceReferencesOffTheEntryAreRefusedByLoaderAndAudit) {
  // R_386_PC32 stores S + A - P, and the processor counts a call's distance from the end of the
  // 4-byte field. An addend of -4 makes up for that and lands on the entry; -3 lands one byte into
  // the service.
  const std::string into_kfree =
      "relocation against service `kfree` at .text+0x1 does not point at its entry: "
      "R_386_PC32 addend -3, expected -4";
  // R_386_32 stores S + A, so an addend of 0 is the entry and 8 is an address eight bytes into the
  // service.
  const std::string past_printf =
      "relocation against service `printf` at .data+0x0 does not point at its entry: "
      "R_386_32 addend 8, expected 0";
  const std::string path = loader_fixture_path("service_off_entry.o");
  // The loader joins both places into one line in this order, while the audit further down returns
  // the same two texts as separate entries.
  EXPECT_EQ(load_error(path), into_kfree + "; " + past_printf);
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(modhost::read_file(path, &image, &error)) << error;
  EXPECT_EQ(modhost::audit(image, {"init_module"}),
            (std::vector<std::string>{into_kfree, past_printf}));
}

TEST(LoaderRefusalCompiled, PositionIndependentCodeIsRefusedByRelocationKind) {
  const std::string error = load_error(loader_fixture_path("pic_code.o"));
  // Which position-independent relocation is met first depends on the compiler, so any of these
  // kinds is accepted and the number is left open. regex_match must cover the whole error, hence
  // the trailing `.*` for whatever follows.
  EXPECT_TRUE(
      std::regex_match(error, std::regex("relocation kind R_386_(GOTPC|GOTOFF|PLT32|GOT32X?) "
                                         "\\([0-9]+\\) in section \\.text.*")))
      << error;
}

TEST(LoaderRefusalCompiled, LookAlikeEntryPointIsNotInitModule) {
  EXPECT_EQ(load_error(loader_fixture_path("no_init.o")), "missing `init_module`");
}

TEST(LoaderRefusalCompiled, FailingInitModuleFailsTheLoadWithoutCleanup) {
  EXPECT_EQ(load_error(loader_fixture_path("init_fails.o")), "init_module returned 7");
  // The fixture's cleanup_module would show itself by printing. A module whose init failed was not
  // set up, so its cleanup must not run.
  EXPECT_TRUE(modhost::console_lines().empty()) << "cleanup_module ran";
}

// The reason alone: the caller names the path, once.
TEST(LoaderRefusalCompiled, MissingFileIsUnreadableNotRefused) {
  // load_error is not used here, because this test also needs the third argument, which tells a
  // file that could not be read from one that was read and refused.
  std::string error;
  bool unreadable = false;
  EXPECT_EQ(
      modhost::Module::load_file(loader_fixture_path("no_such_module.o"), &error, &unreadable),
      nullptr);
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(unreadable);
}

// The core refuses a relocation kind it does not apply by name even when a
// host calls relocate without check_support first: no kind falls through
// to another kind's arithmetic.
TEST(LoaderRefusalCore, RelocateRefusesAnUnknownKindByItself) {
  // Two kinds the ELF headers define but relocate does not apply, and one number outside those.
  // The casts give the list a single element type.
  for (const uint32_t kind : {uint32_t{R_386_GOTPC}, uint32_t{R_386_16}, uint32_t{200}}) {
    // Symbol 1 is `bias`, defined in .text, so the symbol resolves and the kind is the only thing
    // relocate can object to.
    const std::vector<uint8_t> image =
        make_object(nullptr, rel_entry(elf_builder::kRelInfo, ELF32_R_INFO(1, kind)));
    modhost::elf::Reports reports;
    elfcore::Object object;
    ASSERT_TRUE(elfcore::parse(image.data(), image.size(), &object, reports.sink()));
    std::vector<uint32_t> offsets(object.section_count);
    elfcore::Layout layout;
    // Fills in the section offsets and the total size, which the steps below depend on: the memory
    // is sized from it, and place, bind and relocate all take the same offsets.
    ASSERT_TRUE(
        elfcore::layout(object, {4096, 4096, 1u << 20}, offsets.data(), &layout, reports.sink()));
    std::vector<uint8_t> memory(layout.size);
    elfcore::place(object, offsets.data(), memory.data(), layout.size);
    std::vector<uint32_t> addresses(object.symbol_count);
    // The object imports nothing, so binding has to succeed without any way to look up a service.
    const elfcore::Resolver none{nullptr, nullptr};
    // 0x10000 is only a number for the address arithmetic, since nothing is executed here. bind
    // and relocate must get the same base for their results to agree.
    ASSERT_TRUE(
        elfcore::bind(object, offsets.data(), 0x10000, none, addresses.data(), reports.sink()));
    // Taken after place has filled the memory and before relocate may touch it, so the comparison
    // at the end shows any write to the image.
    const std::vector<uint8_t> before = memory;
    EXPECT_FALSE(elfcore::relocate(object, offsets.data(), memory.data(), 0x10000, addresses.data(),
                                   reports.sink()));
    // The same reports collect from every step, so a count of one also shows that parse, layout
    // and bind reported nothing. It has to be an ASSERT, as the next lines read the first entry.
    ASSERT_EQ(reports.list().size(), 1u) << kind;
    EXPECT_EQ(reports.list()[0].what, elfcore::Problem::kRelocationKind);
    EXPECT_EQ(reports.list()[0].got, kind);
    EXPECT_EQ(memory, before) << "the place was patched";
  }
}

}  // namespace
