// Relocation: each applied entry patches a 4-byte place inside its section,
// read and written byte by byte (no unaligned or aliasing casts). The place
// and the symbol are checked before the place is touched.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace {

using detail::kPlaceSize;

// Each byte is widened before its shift, since shifting a byte of 0x80 or more left by 24 would
// overflow an int. Bytes FC FF FF FF give 0xFFFFFFFC, an addend of -4.
uint32_t load32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void store32(uint8_t *p, uint32_t value) {
  for (uint32_t i = 0; i < kPlaceSize; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

Report entry_problem(Problem what, const Section &target, uint32_t entry) {
  Report r = detail::section_report(what, target);
  r.entry = entry;
  return r;
}

}  // namespace

// Needs the image already filled by place(), because the addends are read from it. Patches made
// before a failure stay in the image, so it must not be used after a false result.
bool relocate(const Object &object, const uint32_t *offsets, uint8_t *image, uint32_t image_address,
              const uint32_t *addresses, const Sink &sink) {
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section rs = section_at(object, i);
    if (!is_applied(object, rs)) continue;
    const Section target = section_at(object, rs.info);
    const uint32_t count = relocation_count(rs);
    if (rs.type == kShtRela && count > 0) {
      // The addend would come from the entry; check_support refuses these.
      detail::emit(sink, detail::section_report(Problem::kRelaSection, rs));
      return false;
    }
    if (target.type == kShtNobits && count > 0) {
      Report r = detail::section_report(Problem::kPatchesNobits, rs);
      r.other = target.name;
      detail::emit(sink, r);
      return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
      const Rel rel = relocation_at(object, rs, k);
      // Subtracting avoids the wrap that offset + 4 could suffer. In a 16-byte section, offset 12
      // leaves exactly 4 bytes and passes; 13 leaves 3 and fails.
      if (rel.offset > target.size || target.size - rel.offset < kPlaceSize) {
        Report r = entry_problem(Problem::kPlaceOutside, target, k);
        r.offset = rel.offset;
        r.expected = target.size;
        detail::emit(sink, r);
        return false;
      }
      const Symbol sym = symbol_at(object, rel.symbol);
      // Symbol 0 is undefined, which is_loaded accepts, so it is refused separately.
      if (rel.symbol == 0 || !is_loaded(object, sym)) {
        Report r = entry_problem(Problem::kSymbolNotLoaded, target, k);
        r.symbol = rel.symbol;
        r.other = symbol_label(object, sym);
        detail::emit(sink, r);
        return false;
      }
      const uint32_t at = offsets[target.index] + rel.offset;
      uint8_t *place = image + at;
      const uint32_t P = image_address + at;
      const uint32_t S = addresses[rel.symbol];
      // The addend sits in the place itself and is overwritten below, so a second run over the
      // same image would add the addresses again.
      const uint32_t A = load32(place);
      uint32_t value = 0;
      switch (rel.type) {
        case kR386_32:
          value = S + A;
          break;
        case kR386_PC32:
          // With S 0x2000, A -4 and P 0x1010 the result is 0xFEC; a call adds it to the next
          // instruction's address, 0x1014, and reaches 0x2000.
          value = S + A - P;
          break;
        default: {
          Report r = entry_problem(Problem::kRelocationKind, target, k);
          r.got = rel.type;
          r.symbol = rel.symbol;
          r.other = symbol_label(object, sym);
          detail::emit(sink, r);
          return false;
        }
      }
      store32(place, value);
    }
  }
  return true;
}

}  // namespace elfcore
