// The ELF core: validation, section layout, symbol binding and relocation of
// an i386 ELF relocatable module object, shared by every host that loads
// modules (modhost in user space, the ring-0 test kernel).
//
// Freestanding: no allocation, no exceptions, no standard library; the core
// reads the caller's bytes through one bounds-checked reader and writes only
// into memory the caller hands it. Failures are data (a Report) passed to the
// caller's Sink; the host decides how to print them. It calls no library
// function, memcpy included: a kernel compiles its sources with the flags of
// ELFCORE_RING0_FLAGS in elfcore/CMakeLists.txt, and a test checks that the
// result needs no outside symbol.
//
// How a host loads a module, in this order:
//   1. parse(bytes, size, &object, sink)
//        validates the whole object; afterwards every accessor below is safe
//        and every name is a NUL-terminated string inside the file's bytes,
//        which must stay alive and unchanged while the Object is used.
//   2. check_support(object, limits, sink)
//        what a host applies: no SHT_RELA, no constructor, thread-local or
//        unwind sections, no writable code, alignment within
//        limits.max_align, no weak, absolute or thread-local symbols,
//        relocation kinds R_386_32 / R_386_PC32 only. Refuse the module if it
//        returns non-zero.
//   3. layout(object, limits, offsets, &layout, sink)
//        offsets: uint32_t[object.section_count], supplied by the host;
//        receives each allocated section's offset inside the image. The
//        image is three groups, each starting on limits.group_align:
//        code (r-x), constants (r--), data and NOBITS (rw-).
//   4. the host gets layout.size bytes aligned to limits.group_align, and
//      place(object, offsets, image, layout.size) zeroes it and copies every
//      section's contents into it.
//   5. bind(object, offsets, image_address, resolver, addresses, sink)
//        addresses: uint32_t[object.symbol_count], supplied by the host;
//        receives each symbol's run-time address. The resolver is asked once
//        for every undefined symbol, by exact name (contract/host_services.h
//        has the names a host offers). Every unknown name is reported, and so is
//        every undefined symbol that no applied relocation uses, and every
//        relocation against one that does not name its entry (addend 0 for
//        R_386_32, -4 for R_386_PC32: a call or jmp rel32).
//        image_address is the address the image runs at (it may differ from
//        the pointer the host writes through).
//   6. relocate(object, offsets, image, image_address, addresses, sink)
//        applies R_386_32 (S + A) and R_386_PC32 (S + A - P) to the image.
//   7. the host protects each group (layout.group_start/group_end) and looks
//      up exports (is_export, addresses[symbol]) such as init_module.
// Every step returns false (or a non-zero count) after reporting through the
// sink; the host stops at the first step that fails.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace elfcore {

// An index that names nothing (in Report).
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// What went wrong. The comment says which Report fields are filled.
enum class Problem : uint8_t {
  // parse: header
  kNoMagic,         // -
  kHeaderShort,     // got = file size, expected = header size
  kHeaderField,     // field, got, expected
  kNoSectionTable,  // - (e_shnum is 0)
  kNamesIndex,      // got = e_shstrndx, expected = section count
  kSectionTable,    // offset = e_shoff, size = entries, expected = file size
  // parse: sections
  kSectionOutside,       // section, offset, size, expected = file size
  kAlignment,            // section, got = sh_addralign (not a power of two)
  kLinkRange,            // section, got = sh_link, expected = section count
  kNamesNotStrings,      // section (the names table is not SHT_STRTAB)
  kNamesUnterminated,    // section
  kSectionNameRange,     // section, got = name offset
  kStringsUnterminated,  // section, name
  // parse: symbol table
  kTwoSymbolTables,  // section (the second)
  kSymbolEntrySize,  // section, name, got = sh_entsize, expected = 16
  kSymbolTableSize,  // section, name, got = sh_size, expected = 16
  kSymbolStrings,    // section, name, got = sh_link
  kSymbolInfo,       // section, name, got = sh_info, expected = symbol count
  kSymbolNameRange,  // symbol, got = name offset, other = string table name
  kSymbolSection,    // symbol, name, got = st_shndx, expected = section count
  kSymbolValue,      // symbol, name, got = st_value, expected = section size,
                     // other = section name
  // parse: relocation sections
  kRelEntrySize,  // section, name, got = sh_entsize, size = sh_size, expected = entry size
  kRelLink,       // section, name, got = sh_link
  kRelTarget,     // section, name, got = sh_info
  kRelSymbol,     // section, name, entry, got = symbol index, expected = symbol count
  // check_support
  kRelaSection,         // section, name
  kConstructorSection,  // section, name
  kWritableCode,        // section, name
  kAlignmentAbovePage,  // section, name, got = alignment, expected = limit
  kTlsSection,          // section, name
  kUnwindSection,       // section, name
  kWeakSymbol,          // symbol, name
  kAbsoluteSymbol,      // symbol, name, got = value
  kTlsSymbol,           // symbol, name
  kRelocationKind,      // section = patched section, name = its name, entry,
                        // got = kind, symbol, other = symbol label
  // layout
  kImageTooLarge,     // section, name, expected = limit in bytes
  kNothingAllocated,  // -
  // bind (and check_imports)
  kCommonSymbol,        // symbol, name
  kUnknownSymbol,       // symbol, name
  kUnreferencedImport,  // symbol, name
  kServiceAddend,       // section = patched section, name = its name, entry,
                        // offset = place, symbol, other = symbol name,
                        // size = kind, got = addend, expected = the entry's
  // relocate
  kPatchesNobits,    // section = relocation section, name, other = patched section
  kPlaceOutside,     // section = patched, name, entry, offset, expected = section size
  kSymbolNotLoaded,  // section = patched, name, entry, symbol, other = symbol label
};

// One failure, as data. Unused fields are 0, kNoIndex or null.
struct Report {
  Problem what;
  const char *field;  // header field ("e_machine"), a static text
  const char *name;   // the section or symbol named by the problem (from the file)
  const char *other;  // a second name (see Problem), from the file
  uint64_t got;
  uint64_t expected;
  uint64_t offset;
  uint64_t size;
  uint32_t section;
  uint32_t symbol;
  uint32_t entry;  // relocation entry inside its section
};

// Receives every Report. The core goes on after a problem where the checks
// that follow stay meaningful (check_support, check_imports, bind); parse,
// layout and relocate stop at the first.
struct Sink {
  void (*report)(void *context, const Report &report);
  void *context;
};

// The three groups of the image, in image order.
enum Group : uint8_t { kCode, kConstants, kData, kGroupCount };

// A validated object: the caller's bytes and where its tables are.
struct Object {
  const uint8_t *bytes;
  size_t size;
  uint32_t section_count;  // including the null section 0
  uint32_t section_table;  // file offset
  uint32_t names_section;  // e_shstrndx
  uint32_t symbol_table;   // section index, 0 when there is none
  uint32_t symbol_count;   // including the null symbol 0; 0 without a table
  uint32_t string_table;   // the symbol table's string table
};

struct Section {
  uint32_t index;
  const char *name;
  uint32_t type;
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
  uint32_t link;
  uint32_t info;
  uint32_t align;  // 0 or a power of two
  uint32_t entsize;
};

struct Symbol {
  uint32_t index;
  const char *name;
  uint32_t value;
  uint32_t size;
  uint8_t bind;        // STB_*
  uint8_t type;        // STT_*
  uint8_t visibility;  // STV_*
  uint16_t shndx;      // a section index, SHN_UNDEF, SHN_ABS or SHN_COMMON
};

struct Rel {
  uint32_t offset;  // inside the patched section
  uint32_t type;    // R_386_*
  uint32_t symbol;  // a valid symbol index
};

// ---- 1. validation and reading ----------------------------------------------

bool parse(const uint8_t *bytes, size_t size, Object *out, const Sink &sink);

// Accessors of a parsed object; an index out of range gives a zeroed entry
// whose name is "".
Section section_at(const Object &object, uint32_t index);
Symbol symbol_at(const Object &object, uint32_t index);
// The symbol's name, or its section's for a section symbol.
const char *symbol_label(const Object &object, const Symbol &symbol);

// SHT_REL or SHT_RELA, and how many entries it holds.
bool is_relocation_section(const Section &section);
uint32_t relocation_count(const Section &relocations);
Rel relocation_at(const Object &object, const Section &relocations, uint32_t entry);
// A relocation section whose patched section (sh_info) is loaded: only these
// are applied (debug sections, for one, are not loaded).
bool is_applied(const Object &object, const Section &relocations);

bool is_allocated(const Section &section);
Group group_of(const Section &section);
// Sections whose contents a host would have to run as constructors.
bool is_constructor_section(const Section &section);
// Unwind tables (.eh_frame, .eh_frame_hdr, .gcc_except_table): nothing in a
// host unwinds a module's stack.
bool is_unwind_section(const Section &section);
// A symbol with an address once the image is bound: undefined (bound by
// name), absolute, or defined in an allocated section.
bool is_loaded(const Object &object, const Symbol &symbol);

// "R_386_PC32" for a known i386 kind, null for an unknown one.
const char *relocation_name(uint32_t type);
// The kinds a host applies: R_386_32 and R_386_PC32.
bool is_host_relocation(uint32_t type);

// What a module exports: a named global function, defined in a loaded code
// section, not hidden or internal. The one definition of an export, used by
// loaders, inspection and the contract audit alike.
enum class ExportVerdict : uint8_t {
  kExport,
  kUndefined,    // no definition in this object
  kNotGlobal,    // local or weak binding, or hidden/internal visibility
  kNotFunction,  // not STT_FUNC, or not in an allocated executable section
};
ExportVerdict export_verdict(const Object &object, const Symbol &symbol);
bool is_export(const Object &object, const Symbol &symbol);

// ---- 2. what a host supports ------------------------------------------------

struct Limits {
  uint32_t max_align;    // largest section alignment accepted (a page)
  uint32_t group_align;  // alignment of each group's start (a page)
  uint32_t max_image;    // largest image in bytes
};

// Reports every section, symbol and relocation a host cannot honour; returns
// how many.
uint32_t check_support(const Object &object, const Limits &limits, const Sink &sink);

// ---- 3./4. layout and placing -----------------------------------------------

struct Layout {
  uint32_t group_start[kGroupCount];  // offsets in the image, group_align aligned
  uint32_t group_end[kGroupCount];    // end of the group's last section
  uint32_t size;                      // whole image, a multiple of group_align
};

// offsets: section_count entries; non-allocated sections get 0.
bool layout(const Object &object, const Limits &limits, uint32_t *offsets, Layout *out,
            const Sink &sink);
// Zeroes image_size bytes of image and copies each allocated section's
// contents to its offset (NOBITS stays zero).
void place(const Object &object, const uint32_t *offsets, uint8_t *image, uint32_t image_size);

// ---- 5. binding ----------------------------------------------------------------

// Answers the address of a service by its exact name, or false.
struct Resolver {
  bool (*resolve)(void *context, const char *name, uint32_t *address);
  void *context;
};

// The import checks alone, without an image: reports common symbols,
// undefined names the resolver does not know, and undefined symbols no
// applied relocation uses (an unknown name is reported once, as unknown),
// and relocations against undefined symbols that do not name the entry.
// scratch: symbol_count entries, overwritten. Returns the number of problems.
uint32_t check_imports(const Object &object, const Resolver &resolver, uint32_t *scratch,
                       const Sink &sink);

// check_imports, then every symbol's address into addresses (symbol_count
// entries): bound services, absolute values, image_address + section offset
// + value for symbols in allocated sections, 0 for symbols not loaded.
bool bind(const Object &object, const uint32_t *offsets, uint32_t image_address,
          const Resolver &resolver, uint32_t *addresses, const Sink &sink);

// ---- 6. relocation -------------------------------------------------------------

// Applies every applied relocation section to the placed image; checks that
// each patched place lies inside its section and that the symbol is loaded.
bool relocate(const Object &object, const uint32_t *offsets, uint8_t *image, uint32_t image_address,
              const uint32_t *addresses, const Sink &sink);

}  // namespace elfcore
