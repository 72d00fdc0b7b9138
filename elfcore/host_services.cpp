/*
 * Finds a service's position by comparing names in list order, first match wins.
 */
#include "host_services.h"

#include "elf_core.h"

namespace elfcore {

int host_service_index(const char *name) {
  for (uint32_t i = 0; i < kHostServiceCount; ++i) {
    if (same_name(name, kHostServices[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace elfcore
