// The host's page size, asked of the system once, the image bound, and the
// limits the loader and the audit hold an object to.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include "elf_core.h"

namespace modhost {

// Bound on a module's laid-out image (the loader's mapping, the audit's
// trial layout), so a NOBITS size taken from the file cannot ask for an
// unreasonable amount of memory.
constexpr uint32_t kMaxImageBytes = 64u << 20;

inline size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Sections aligned at most to a page, each group of the image on a page of
// its own, the image within kMaxImageBytes.
inline elfcore::Limits host_limits() {
  elfcore::Limits limits;
  limits.max_align = static_cast<uint32_t>(page_size());
  limits.group_align = limits.max_align;
  limits.max_image = kMaxImageBytes;
  return limits;
}

}  // namespace modhost
