// The host's page size, asked of the system once, and the image bound.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

namespace modhost {

// Bound on a module's laid-out image (the loader's mapping, the audit's
// trial layout), so a NOBITS size taken from the file cannot ask for an
// unreasonable amount of memory.
constexpr uint32_t kMaxImageBytes = 64u << 20;

inline size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace modhost
