// What a host applies, checked before anything is laid out or bound: a kind
// the host cannot apply refuses the object before any symbol is bound (PIC
// code, for one, also imports the GOT).
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

uint32_t check_support(const Object &object, const Limits &limits, const Sink &sink) {
  uint32_t problems = 0;
  const auto emit = [&](const Report &r) {
    detail::emit(sink, r);
    ++problems;
  };
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section s = section_at(object, i);
    if (s.type == kShtRela) emit(detail::section_report(Problem::kRelaSection, s));
    if (is_constructor_section(s)) emit(detail::section_report(Problem::kConstructorSection, s));
    if (!is_allocated(s)) continue;
    if ((s.flags & kShfWrite) && (s.flags & kShfExecinstr)) {
      emit(detail::section_report(Problem::kWritableCode, s));
    }
    if (s.align > limits.max_align) {
      Report r = detail::section_report(Problem::kAlignmentAbovePage, s);
      r.got = s.align;
      r.expected = limits.max_align;
      emit(r);
    }
  }
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section rs = section_at(object, i);
    if (!is_applied(object, rs)) continue;
    const Section target = section_at(object, rs.info);
    const uint32_t count = relocation_count(rs);
    for (uint32_t k = 0; k < count; ++k) {
      const Rel rel = relocation_at(object, rs, k);
      if (is_host_relocation(rel.type)) continue;
      Report r = detail::section_report(Problem::kRelocationKind, target);
      r.entry = k;
      r.got = rel.type;
      r.symbol = rel.symbol;
      r.other = symbol_label(object, symbol_at(object, rel.symbol));
      emit(r);
    }
  }
  return problems;
}

}  // namespace elfcore
