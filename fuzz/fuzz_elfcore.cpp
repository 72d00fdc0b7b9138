// Fuzz target over the ELF core, in a host's order: parse, check what a host
// supports, lay out into a scratch image, bind the service names to dummy
// addresses, relocate. Every step runs even when an earlier check refused the
// object, so the core is shown memory-safe on its own; a step that fails
// without a report, or a layout that breaks its promises, stops the run.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "elf_core.h"
#include "host_services.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kMaxImage = 1u << 20;  // keeps each run's scratch image small
constexpr uint32_t kImageAddress = 0x10000000u;
constexpr uint32_t kServiceBase = 0xC0000000u;

void count(void *reports, const elfcore::Report &) { ++*static_cast<uint32_t *>(reports); }

bool resolve(void *, const char *name, uint32_t *address) {
  const int index = contract::service_index(name);
  if (index < 0) return false;
  *address = kServiceBase + 16u * static_cast<uint32_t>(index);
  return true;
}

// Reads each name to its end: an unterminated name shows as an out-of-bounds
// read of the input.
uint32_t name_length(const char *name) {
  uint32_t n = 0;
  while (name[n] != 0) ++n;
  return n;
}

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_layout(const elfcore::Object &object, const std::vector<uint32_t> &offsets,
                  const elfcore::Layout &layout) {
  require(layout.size % kPage == 0 && layout.size <= kMaxImage);
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const elfcore::Section s = elfcore::section_at(object, i);
    if (!elfcore::is_allocated(s)) continue;
    const elfcore::Group g = elfcore::group_of(s);
    require(offsets[i] >= layout.group_start[g]);
    require(offsets[i] <= layout.group_end[g] && layout.group_end[g] - offsets[i] >= s.size);
    require(layout.group_end[g] <= layout.size);
    if (s.align > 1) require(offsets[i] % s.align == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint32_t reports = 0;
  const elfcore::Sink sink{&count, &reports};
  elfcore::Object object;
  if (!elfcore::parse(data, size, &object, sink)) {
    require(reports == 1);
    return 0;
  }
  require(reports == 0);

  uint32_t names = 0;
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const elfcore::Section s = elfcore::section_at(object, i);
    names += name_length(s.name);
    for (uint32_t k = 0; k < elfcore::relocation_count(s); ++k) {
      const elfcore::Rel r = elfcore::relocation_at(object, s, k);
      require(r.symbol < object.symbol_count);
      names += name_length(elfcore::symbol_label(object, elfcore::symbol_at(object, r.symbol)));
    }
  }
  for (uint32_t i = 0; i < object.symbol_count; ++i) {
    const elfcore::Symbol sym = elfcore::symbol_at(object, i);
    names += name_length(sym.name);
    (void)elfcore::export_verdict(object, sym);
  }
  (void)names;

  const elfcore::Limits limits{kPage, kPage, kMaxImage};
  const uint32_t unsupported = elfcore::check_support(object, limits, sink);
  require(reports == unsupported);

  std::vector<uint32_t> offsets(object.section_count);
  elfcore::Layout layout;
  reports = 0;
  if (!elfcore::layout(object, limits, offsets.data(), &layout, sink)) {
    require(reports == 1);
    return 0;
  }
  check_layout(object, offsets, layout);
  std::vector<uint8_t> image(layout.size);
  elfcore::place(object, offsets.data(), image.data(), layout.size);

  std::vector<uint32_t> addresses(object.symbol_count);
  reports = 0;
  const bool bound = elfcore::bind(object, offsets.data(), kImageAddress,
                                   elfcore::Resolver{&resolve, nullptr}, addresses.data(), sink);
  require(bound == (reports == 0));

  reports = 0;
  const bool relocated = elfcore::relocate(object, offsets.data(), image.data(), kImageAddress,
                                           addresses.data(), sink);
  require(relocated == (reports == 0));
  require(relocated || reports == 1);
  return 0;
}
