/*
 * Finds a service's row number by comparing the name with each in order.
 */
#include "host_services.h"

#include "text_writer.h"

namespace contract {

int service_index(const char *name) {
  for (uint32_t i = 0; i < kServiceCount; ++i) {
    if (klib::same_text(name, kServiceNames[i])) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace contract
