/*
 * Takes an ELF object through parsing, support check, layout, placement, binding and relocation,
 * each step using the results of the ones before, and then protects the image's pages. Modules
 * live in a fixed array, and the lookups by address walk its first g_count entries. A load that
 * fails returns before g_count rises, so the next load reuses its slot, but pool pages already
 * taken are not given back.
 */
#include "module_loader.h"

#include "format.h"
#include "kprint.h"
#include "page_pool.h"
#include "paging.h"
#include "report_text.h"
#include "services.h"
#include "text_writer.h"

namespace module_loader {
namespace {

using elfcore::Report;

constexpr uint32_t kMaxModules = 16;
constexpr uint32_t kMaxImage = 16u << 20;
constexpr elfcore::Limits kLimits{page_pool::kPageSize, page_pool::kPageSize, kMaxImage};

Module g_modules[kMaxModules];
uint32_t g_count = 0;

// The core's own words for the refusal, as modhost prints them; names from
// the file escaped so they cannot break the console line.
void print_report(void *context, const Report &r) {
  const char *module = static_cast<const char *>(context);
  char text[256];
  char shown[256];
  elfcore::report_text(r, text, sizeof(text));
  fmt::printable(text, shown, sizeof(shown));
  kprintf("ring0: load %s: %s\n", module, shown);
}

uint32_t *words_from_pool(uint32_t count) {
  const uint32_t bytes = count * 4;
  // Rounds up to whole pages: 1025 words are 4100 bytes and take 2 pages. A count of 0 still takes
  // one page, so the pointer always has memory of its own behind it.
  return reinterpret_cast<uint32_t *>(
      page_pool::take((bytes + page_pool::kPageSize - 1) / page_pool::kPageSize + (bytes == 0)));
}

paging::Access access_of(elfcore::Group g) {
  switch (g) {
    case elfcore::kCode:
      return paging::Access::kCode;
    case elfcore::kConstants:
      return paging::Access::kConst;
    default:
      return paging::Access::kData;
  }
}

}  // namespace

Module *load(const char *name, const uint8_t *bytes, uint32_t size) {
  if (g_count == kMaxModules) {
    kprintf("ring0: load %s: more than %u modules\n", name, kMaxModules);
    return nullptr;
  }
  Module &m = g_modules[g_count];
  fmt::printable(name, m.name, sizeof(m.name));
  const elfcore::Sink sink{print_report, m.name};
  if (!elfcore::parse(bytes, size, &m.object, sink)) return nullptr;
  if (elfcore::check_support(m.object, kLimits, sink) != 0) return nullptr;
  m.offsets = words_from_pool(m.object.section_count);
  m.addresses = words_from_pool(m.object.symbol_count);
  if (!m.offsets || !m.addresses) {
    kprintf("ring0: load %s: no room for its tables\n", m.name);
    return nullptr;
  }
  if (!elfcore::layout(m.object, kLimits, m.offsets, &m.layout, sink)) return nullptr;
  // The division rounds down, so it relies on the layout size being a whole number of pages.
  m.image = page_pool::take(m.layout.size / page_pool::kPageSize);
  if (m.image == 0) {
    kprintf("ring0: load %s: no room for its %u-byte image\n", m.name, m.layout.size);
    return nullptr;
  }
  uint8_t *image = reinterpret_cast<uint8_t *>(m.image);
  elfcore::place(m.object, m.offsets, image, m.layout.size);
  if (!elfcore::bind(m.object, m.offsets, m.image, services::resolver(), m.addresses, sink))
    return nullptr;
  if (!elfcore::relocate(m.object, m.offsets, image, m.image, m.addresses, sink)) return nullptr;
  // Each group's pages up to the next group's start: padding stays with
  // the group before it, so no page is shared by two protections.
  for (uint32_t g = 0; g < elfcore::kGroupCount; ++g) {
    const uint32_t start = m.layout.group_start[g];
    const uint32_t end = g + 1 < elfcore::kGroupCount ? m.layout.group_start[g + 1] : m.layout.size;
    // This has to follow placement and relocation, which write into the image, code included; with
    // CR0.WP set, read-only pages stop the kernel's own writes too.
    paging::protect(m.image + start, end - start, access_of(static_cast<elfcore::Group>(g)));
  }
  // Only from here on do module_at and is_module_code see the module.
  ++g_count;
  return &m;
}

uint32_t find_export(const Module &m, const char *symbol) {
  // Symbol 0 is ELF's reserved null symbol, which leaves 0 free to mean "not found".
  for (uint32_t i = 1; i < m.object.symbol_count; ++i) {
    const elfcore::Symbol s = elfcore::symbol_at(m.object, i);
    if (klib::same_text(s.name, symbol) && elfcore::is_export(m.object, s))
      return m.addresses[i];
  }
  return 0;
}

const Module *module_at(uint32_t address) {
  // One unsigned comparison checks both bounds: an address below the image wraps to a huge offset
  // and fails.
  for (uint32_t k = 0; k < g_count; ++k)
    if (address - g_modules[k].image < g_modules[k].layout.size) return &g_modules[k];
  return nullptr;
}

bool is_module_code(uint32_t address) {
  for (uint32_t k = 0; k < g_count; ++k) {
    const Module &m = g_modules[k];
    const uint32_t start = m.image + m.layout.group_start[elfcore::kCode];
    // Measured to the group's end, not the next group's start, so padding after the code does not
    // count as code.
    if (address - start < m.layout.group_end[elfcore::kCode] - m.layout.group_start[elfcore::kCode])
      return true;
  }
  return false;
}

}  // namespace module_loader
