// The host's page size, asked of the system once.
#pragma once

#include <stddef.h>
#include <unistd.h>

namespace modhost {

inline size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace modhost
