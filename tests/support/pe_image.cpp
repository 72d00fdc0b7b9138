/*
 * Decodes a PE32 file into headers, sections, imports and base relocations. load_file reads the
 * bytes and hands them to parse, which runs one stage for each of these in that order. The order
 * matters: the headers locate the section table and the directories, and the sections must be
 * known before the import and relocation stages can turn RVAs into file offsets. Fields are read
 * through Reader, which checks them against the end of the file. The first stage that fails ends
 * the run and leaves its message in the caller's error string.
 */
#include "pe_image.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "le_bytes.h"

namespace pe {

std::string hex(uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// Raw data is padded to the file alignment, so a smaller virtual size cuts the padding off:
// virtual 0x123 with raw 0x200 gives 0x123. With virtual 0x3000 and raw 0x200 the result is 0x200,
// as the rest has no bytes in the file. A virtual size of zero falls back to the raw size.
uint32_t file_backed_size(const Section &s) {
  return s.virtual_size != 0 && s.virtual_size < s.raw_size ? s.virtual_size : s.raw_size;
}

namespace {

// "MZ": the DOS stub every PE image starts with.
constexpr uint16_t kDosMagic = 0x5a4d;
// Where the DOS header keeps the file offset of the PE signature.
constexpr size_t kDosLfanewOffset = 0x3c;
// "PE\0\0".
constexpr uint32_t kPeSignature = 0x00004550;
constexpr size_t kPeSignatureSize = 4;
constexpr size_t kCoffHeaderSize = 20;
// Bytes of the PE32 optional header before its data directories.
constexpr size_t kOptionalFixedSize = 96;
constexpr size_t kDataDirectorySize = 8;
// The format defines 16 directory slots; more are ignored.
constexpr uint32_t kMaxDirectories = 16;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSectionNameSize = 8;
constexpr uint32_t kImportDescriptorSize = 20;
// Set in an import lookup entry that names its function by ordinal.
constexpr uint32_t kImportByOrdinal = 0x80000000u;
constexpr uint32_t kRelocBlockHeaderSize = 8;
constexpr uint32_t kRelocEntrySize = 2;
// An entry is a 4-bit type over a 12-bit offset into the block's page.
constexpr unsigned kRelocTypeShift = 12;
constexpr uint16_t kRelocOffsetMask = 0x0fff;
// Limits that keep a damaged table from being walked for ever.
constexpr size_t kMaxNameLength = 256;
constexpr size_t kMaxImportedDlls = 64;
constexpr size_t kMaxImportsPerDll = 4096;

// Little-endian fields of a byte range, each read checked against its end.
class Reader {
 public:
  // Borrows the vector's storage, so the vector must outlive the reader and must not be resized
  // meanwhile.
  explicit Reader(const std::vector<uint8_t> &bytes) : data_(bytes.data()), size_(bytes.size()) {}

  // The offset is compared first so that the subtraction cannot wrap, and offset + n, which could
  // overflow, is never formed. With 10 bytes, offset 8 has room for 2 but not for 3.
  bool has(size_t offset, size_t n) const { return !(offset > size_ || size_ - offset < n); }

  bool u8(size_t offset, uint8_t *value) const {
    if (!has(offset, 1)) return false;
    *value = data_[offset];
    return true;
  }
  bool u16(size_t offset, uint16_t *value) const {
    if (!has(offset, 2)) return false;
    *value = static_cast<uint16_t>(testing_support::get_le(data_, size_, offset, 2));
    return true;
  }
  bool u32(size_t offset, uint32_t *value) const {
    if (!has(offset, 4)) return false;
    *value = testing_support::get_le(data_, size_, offset, 4);
    return true;
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

// Returns false so that a parser can store its message and give up in a single return statement.
bool fail(std::string *error, const std::string &message) {
  *error = message;
  return false;
}

// Maps `n` bytes at `rva` to a file offset, when they lie in one section's
// file-backed bytes.
bool file_offset(const Image &image, uint32_t rva, uint32_t n, size_t *offset) {
  for (const Section &s : image.sections) {
    uint32_t backed = file_backed_size(s);
    if (rva < s.virtual_address) continue;
    uint32_t inside = rva - s.virtual_address;
    // For a section at 0x1000 with 0x200 backed bytes, RVA 0x11FE is 0x1FE inside; 2 bytes remain,
    // so a 4-byte request is passed over. Testing inside > backed first keeps the subtraction from
    // wrapping.
    if (inside > backed || backed - inside < n) continue;
    *offset = size_t{s.raw_offset} + inside;
    // The first section that holds the whole range decides, even if a later one overlaps it.
    return Reader(image.bytes).has(*offset, n);
  }
  return false;
}

// `base + delta` as an RVA, refused when it leaves the 32-bit address space.
bool rva_plus(uint32_t base, uint64_t delta, uint32_t *rva) {
  // The 64-bit delta is compared with the room left above base, so nothing wraps: base 0xFFFFFFFE
  // accepts a delta of 1 and refuses 2.
  if (delta > UINT32_MAX - base) return false;
  *rva = static_cast<uint32_t>(base + delta);
  return true;
}

bool u16_at(const Image &image, uint32_t base, uint64_t delta, uint16_t *value) {
  uint32_t rva;
  size_t offset;
  return rva_plus(base, delta, &rva) && file_offset(image, rva, 2, &offset) &&
         Reader(image.bytes).u16(offset, value);
}

bool u32_at(const Image &image, uint32_t base, uint64_t delta, uint32_t *value) {
  uint32_t rva;
  size_t offset;
  return rva_plus(base, delta, &rva) && file_offset(image, rva, 4, &offset) &&
         Reader(image.bytes).u32(offset, value);
}

// Each byte is mapped on its own, so a name may end exactly at the last backed byte of its
// section. The terminator must be among the first kMaxNameLength bytes, which allows 255
// characters at most. On failure, out keeps the characters read so far.
bool string_at(const Image &image, uint32_t rva, std::string *out) {
  out->clear();
  for (size_t i = 0; i < kMaxNameLength; ++i) {
    uint32_t at;
    size_t offset;
    uint8_t c;
    if (!rva_plus(rva, i, &at) || !file_offset(image, at, 1, &offset) ||
        !Reader(image.bytes).u8(offset, &c)) {
      return false;
    }
    if (c == 0) return true;
    out->push_back(static_cast<char>(c));
  }
  return false;
}

// section_table and section_count are meaningful only when this returns true. The table is placed
// after the optional header's declared size, not after the last directory read.
bool parse_headers(Image *image, size_t *section_table, uint16_t *section_count,
                   std::string *error) {
  Reader r(image->bytes);
  uint16_t dos_magic;
  if (!r.u16(0, &dos_magic) || dos_magic != kDosMagic) return fail(error, "DOS header: no MZ");
  uint32_t pe_offset;
  if (!r.u32(kDosLfanewOffset, &pe_offset)) return fail(error, "DOS header: truncated");
  uint32_t signature;
  if (!r.u32(pe_offset, &signature) || signature != kPeSignature) {
    return fail(error, "PE signature missing at " + hex(pe_offset));
  }
  size_t coff = size_t{pe_offset} + kPeSignatureSize;
  uint16_t optional_size;
  if (!r.has(coff, kCoffHeaderSize) || !r.u16(coff + 0, &image->machine) ||
      !r.u16(coff + 2, section_count) || !r.u16(coff + 16, &optional_size) ||
      !r.u16(coff + 18, &image->characteristics)) {
    return fail(error, "COFF header: truncated");
  }

  size_t opt = coff + kCoffHeaderSize;
  if (!r.has(opt, optional_size) || !r.u16(opt, &image->magic)) {
    return fail(error, "optional header: truncated");
  }
  if (image->magic != kMagicPe32) {
    return fail(
        error, "optional header magic: got " + hex(image->magic) + ", expected " + hex(kMagicPe32));
  }
  uint32_t directory_count;
  // The size test keeps these reads inside the optional header: the last field, at 92, ends at
  // byte 96. Without it, a short header would have section table bytes read as its fields.
  if (optional_size < kOptionalFixedSize || !r.u32(opt + 16, &image->entry_rva) ||
      !r.u32(opt + 28, &image->image_base) || !r.u16(opt + 48, &image->major_subsystem_version) ||
      !r.u16(opt + 50, &image->minor_subsystem_version) ||
      !r.u32(opt + 56, &image->size_of_image) || !r.u16(opt + 68, &image->subsystem) ||
      !r.u16(opt + 70, &image->dll_characteristics) || !r.u32(opt + 92, &directory_count)) {
    return fail(error, "optional header: shorter than PE32 needs");
  }
  if (directory_count > kMaxDirectories) directory_count = kMaxDirectories;
  // The subtraction relies on the minimum size tested above. A 224-byte optional header leaves 128
  // bytes, room for 16 directories of 8.
  if ((optional_size - kOptionalFixedSize) / kDataDirectorySize < directory_count) {
    return fail(error, "optional header: " + std::to_string(directory_count) +
                           " data directories do not fit");
  }
  for (uint32_t i = 0; i < directory_count; ++i) {
    DataDirectory d;
    size_t at = opt + kOptionalFixedSize + i * kDataDirectorySize;
    if (!r.u32(at, &d.rva) || !r.u32(at + 4, &d.size)) {
      return fail(error, "data directories: truncated");
    }
    image->directories.push_back(d);
  }
  *section_table = opt + optional_size;
  return true;
}

bool parse_sections(Image *image, size_t table, uint16_t count, std::string *error) {
  Reader r(image->bytes);
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = table + size_t{i} * kSectionHeaderSize;
    if (!r.has(at, kSectionHeaderSize)) return fail(error, "section table: truncated");
    Section s;
    // A name that fills all eight bytes has no terminator, so the loop stops at a zero or at the
    // field's end.
    for (size_t k = 0; k < kSectionNameSize; ++k) {
      uint8_t c;
      if (!r.u8(at + k, &c) || c == 0) break;
      s.name.push_back(static_cast<char>(c));
    }
    if (!r.u32(at + 8, &s.virtual_size) || !r.u32(at + 12, &s.virtual_address) ||
        !r.u32(at + 16, &s.raw_size) || !r.u32(at + 20, &s.raw_offset) ||
        !r.u32(at + 36, &s.characteristics)) {
      return fail(error, "section table: truncated");
    }
    // Refuses the whole image if a section's raw range leaves the file, even when an empty range
    // starts beyond its end.
    if (!r.has(s.raw_offset, s.raw_size)) {
      return fail(error, "section " + s.name + ": raw data outside the file");
    }
    image->sections.push_back(s);
  }
  return true;
}

// Walks 32-bit entries up to a zero one and appends them to dll. The limit is tested before the
// read, so the zero must be among the first 4096 entries, which allows 4095 functions.
bool parse_import_functions(Image *image, uint32_t table, ImportedDll *dll, std::string *error) {
  for (size_t i = 0;; ++i) {
    if (i == kMaxImportsPerDll) return fail(error, "imports of " + dll->name + ": no end");
    uint32_t entry;
    if (!u32_at(*image, table, uint64_t{i} * 4, &entry)) {
      return fail(error, "imports of " + dll->name + ": lookup table outside the image");
    }
    if (entry == 0) return true;
    ImportedFunction f;
    // The result can be ignored because u32_at has just formed the same sum successfully.
    rva_plus(table, uint64_t{i} * 4, &f.lookup_rva);
    if (entry & kImportByOrdinal) {
      f.by_ordinal = true;
      // The ordinal is the low 16 bits: 0x80000011 gives 17.
      f.ordinal = static_cast<uint16_t>(entry);
    } else {
      uint32_t name_rva;
      // The entry is the RVA of a 2-byte hint followed by the name, so for 0x2050 the name starts
      // at 0x2052.
      if (!u16_at(*image, entry, 0, &f.hint) || !rva_plus(entry, 2, &name_rva) ||
          !string_at(*image, name_rva, &f.name)) {
        return fail(error, "imports of " + dll->name + ": bad hint/name entry at " + hex(entry));
      }
    }
    dll->functions.push_back(f);
  }
}

// An RVA of zero means no imports and is a success. The directory's size is not consulted: the
// walk ends at a descriptor whose lookup, name and first thunk fields are all zero.
bool parse_imports(Image *image, std::string *error) {
  DataDirectory dir = image->directory(kDirImport);
  if (dir.rva == 0) return true;
  for (size_t i = 0;; ++i) {
    if (i == kMaxImportedDlls) return fail(error, "import directory: no end");
    uint32_t at;
    uint32_t lookup, name_rva, first_thunk;
    if (!rva_plus(dir.rva, uint64_t{i} * kImportDescriptorSize, &at) ||
        !u32_at(*image, at, 0, &lookup) || !u32_at(*image, at, 12, &name_rva) ||
        !u32_at(*image, at, 16, &first_thunk)) {
      return fail(error, "import directory: descriptor outside the image");
    }
    if (lookup == 0 && name_rva == 0 && first_thunk == 0) return true;
    ImportedDll dll;
    if (!string_at(*image, name_rva, &dll.name)) {
      return fail(error, "import directory: bad DLL name at " + hex(name_rva));
    }
    // Linkers may leave the lookup table out and keep only the address table.
    if (!parse_import_functions(image, lookup != 0 ? lookup : first_thunk, &dll, error)) {
      return false;
    }
    image->imports.push_back(dll);
  }
}

// Walks the blocks by their own sizes until the directory's size is used up; a size of zero yields
// no relocations and succeeds.
bool parse_relocations(Image *image, std::string *error) {
  DataDirectory dir = image->directory(kDirBaseReloc);
  uint32_t pos = 0;
  while (pos < dir.size) {
    uint32_t at, page, block_size;
    if (dir.size - pos < kRelocBlockHeaderSize || !rva_plus(dir.rva, pos, &at) ||
        !u32_at(*image, at, 0, &page) || !u32_at(*image, at, 4, &block_size)) {
      return fail(error, "base relocations: block header outside the directory");
    }
    // The lower bound makes every pass advance, since a block size of zero would loop for ever,
    // and keeps the entry count below from wrapping. The upper bound keeps pos from passing
    // dir.size.
    if (block_size < kRelocBlockHeaderSize || block_size > dir.size - pos) {
      return fail(error,
                  "base relocations: block size " + std::to_string(block_size) + " at " + hex(at));
    }
    uint32_t entries = (block_size - kRelocBlockHeaderSize) / kRelocEntrySize;
    for (uint32_t k = 0; k < entries; ++k) {
      uint16_t entry;
      if (!u16_at(*image, at, kRelocBlockHeaderSize + uint64_t{k} * kRelocEntrySize, &entry)) {
        return fail(error, "base relocations: entry outside the image");
      }
      BaseRelocation rel;
      // Entry 0x3004 in a block for page 0x1000 has type 3 and offset 4, giving RVA 0x1004.
      rel.type = static_cast<uint8_t>(entry >> kRelocTypeShift);
      // Absolute entries only pad a block and relocate nothing, so they are left out of the list.
      if (rel.type == kRelAbsolute) continue;
      if (!rva_plus(page, entry & kRelocOffsetMask, &rel.rva)) {
        return fail(error, "base relocations: place beyond 4 GiB");
      }
      image->relocations.push_back(rel);
    }
    pos += block_size;
  }
  return true;
}

}  // namespace

// Uses the larger of the two sizes, unlike file_backed_size, so an address in a section's
// zero-filled tail is found here although offset_of refuses it. The pointer refers into sections
// and lasts only while that vector is unchanged.
const Section *Image::section_at(uint32_t rva) const {
  for (const Section &s : sections) {
    uint32_t extent = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
    if (rva >= s.virtual_address && rva - s.virtual_address < extent) return &s;
  }
  return nullptr;
}

bool Image::offset_of(uint32_t rva, uint32_t n, size_t *offset) const {
  return file_offset(*this, rva, n, offset);
}

bool Image::dword_at(uint32_t rva, uint32_t *value) const { return u32_at(*this, rva, 0, value); }

// A slot the header did not supply gives a value-initialised directory, so callers need not check
// the count.
DataDirectory Image::directory(unsigned slot) const {
  return slot < directories.size() ? directories[slot] : DataDirectory{};
}

bool parse(std::vector<uint8_t> bytes, Image *image, std::string *error) {
  *image = Image{};
  // The image was cleared first, so nothing from an earlier parse remains. After a failure it
  // still holds whatever was decoded up to that point.
  image->bytes = std::move(bytes);
  size_t section_table;
  uint16_t section_count;
  return parse_headers(image, &section_table, &section_count, error) &&
         parse_sections(image, section_table, section_count, error) &&
         parse_imports(image, error) && parse_relocations(image, error);
}

// An empty file opens normally and is then refused by parse for lacking the DOS magic. Parse
// errors get the path put in front.
bool load_file(const std::string &path, Image *image, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(error, path + ": cannot open");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (!parse(std::move(bytes), image, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace pe
