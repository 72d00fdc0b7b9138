// Internal to the core: decoding of the object's records through the
// bounds-checked reader, shared by parse and the accessors.
#pragma once

#include "elf_core.h"
#include "byte_reader.h"

namespace elfcore {

// The one bounds-checked little-endian reader, klib's.
using klib::ByteReader;

namespace detail {

// Bytes of the place an R_386_32 or R_386_PC32 relocation patches.
constexpr uint32_t kPlaceSize = 4;

inline ByteReader file_of(const Object &object) { return ByteReader(object.bytes, object.size); }

// A report of `what` with every index set to "none".
inline Report blank_report(Problem what) {
  Report r = {};
  r.what = what;
  r.section = kNoIndex;
  r.symbol = kNoIndex;
  r.entry = kNoIndex;
  return r;
}

// A report of `what` about section s, by index and name.
inline Report section_report(Problem what, const Section &s) {
  Report r = blank_report(what);
  r.section = s.index;
  r.name = s.name;
  return r;
}

// A report of `what` about symbol sym, by index and name.
inline Report symbol_report(Problem what, const Symbol &sym) {
  Report r = blank_report(what);
  r.symbol = sym.index;
  r.name = sym.name;
  return r;
}

inline void emit(const Sink &sink, const Report &report) {
  if (sink.report != nullptr) sink.report(sink.context, report);
}

// The section header fields, without the name; false when the entry lies
// outside the file.
bool decode_section(const Object &object, uint32_t index, Section *out, uint32_t *name_offset);

// The NUL-terminated string at offset inside a string table section, or null
// when the offset is outside it or the table does not end in NUL.
const char *string_at(const Object &object, uint32_t table, uint32_t offset);

}  // namespace detail
}  // namespace elfcore
