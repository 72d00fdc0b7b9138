// A small reader for PE32 images, enough to check how a program was linked:
// headers, data directories, sections, imports and base relocations. Every
// field is read through one bounds-checked reader, so a truncated or damaged
// file gives an error message, never a read past its end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace pe {

// COFF machine type of 32-bit x86.
constexpr uint16_t kMachineI386 = 0x14c;
// Optional-header magic of PE32 (PE32+ is 0x20b).
constexpr uint16_t kMagicPe32 = 0x10b;
// Windows character subsystem: a console program.
constexpr uint16_t kSubsystemConsole = 3;

// COFF Characteristics bits.
constexpr uint16_t kFileRelocsStripped = 0x0001;
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint16_t kFile32BitMachine = 0x0100;

// DllCharacteristics bits.
constexpr uint16_t kDllDynamicBase = 0x0040;
constexpr uint16_t kDllNxCompat = 0x0100;

// Section Characteristics bits.
constexpr uint32_t kSectionCode = 0x00000020;
constexpr uint32_t kSectionExecute = 0x20000000;

// Data directory slots.
constexpr unsigned kDirImport = 1;
constexpr unsigned kDirBaseReloc = 5;
constexpr unsigned kDirTls = 9;

// Base relocation types.
constexpr uint8_t kRelAbsolute = 0;  // padding, patches nothing
constexpr uint8_t kRelHighLow = 3;   // add the load delta to a 32-bit word

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct Section {
  std::string name;
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
  uint32_t characteristics = 0;
};

struct ImportedFunction {
  bool by_ordinal = false;
  uint16_t ordinal = 0;     // when by_ordinal
  uint16_t hint = 0;        // when by name
  std::string name;         // when by name
  uint32_t lookup_rva = 0;  // where its lookup entry lies
};

struct ImportedDll {
  std::string name;
  std::vector<ImportedFunction> functions;
};

struct BaseRelocation {
  uint32_t rva = 0;  // the place patched
  uint8_t type = 0;
};

struct Image {
  std::vector<uint8_t> bytes;

  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t magic = 0;
  uint32_t entry_rva = 0;
  uint32_t image_base = 0;
  uint16_t major_subsystem_version = 0;
  uint16_t minor_subsystem_version = 0;
  uint32_t size_of_image = 0;
  uint16_t subsystem = 0;
  uint16_t dll_characteristics = 0;

  std::vector<DataDirectory> directories;
  std::vector<Section> sections;
  std::vector<ImportedDll> imports;
  std::vector<BaseRelocation> relocations;  // padding entries left out

  // The section whose mapped range holds `rva`, or null.
  const Section *section_at(uint32_t rva) const;
  // The file offset of `n` bytes at `rva`; false when they have no file bytes
  // of one section behind them.
  bool offset_of(uint32_t rva, uint32_t n, size_t *offset) const;
  // Reads the little-endian dword stored at `rva` in the file.
  bool dword_at(uint32_t rva, uint32_t *value) const;
  // The directory in `slot`, or an empty one when the image has fewer slots.
  DataDirectory directory(unsigned slot) const;
};

// Bytes of a section that have file data behind them: the raw data, cut to
// the virtual size when that is smaller (the rest is alignment padding).
uint32_t file_backed_size(const Section &s);

// "0x1a2b", for messages.
std::string hex(uint32_t value);

// Parses `bytes` into `image`; on failure returns false and says why in `error`.
bool parse(std::vector<uint8_t> bytes, Image *image, std::string *error);
bool load_file(const std::string &path, Image *image, std::string *error);

}  // namespace pe
