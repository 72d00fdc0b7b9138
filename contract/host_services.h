// The services a host offers a module, by the names it binds, made from the
// rows of host_service_list.h. A module may import these and nothing else.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host_service_list.h"

namespace contract {

// One value per row, in the rows' order: a host keeps its addresses in an
// array of this order (index = service_index(name)).
enum class Service : uint32_t {
#define HOSTCONTRACT_ENUM(id, ...) id,
  HOST_SERVICE_LIST(HOSTCONTRACT_ENUM)
#undef HOSTCONTRACT_ENUM
};

constexpr const char *kServiceNames[] = {
#define HOSTCONTRACT_NAME(id, symbol, ...) #symbol,
    HOST_SERVICE_LIST(HOSTCONTRACT_NAME)
#undef HOSTCONTRACT_NAME
};
constexpr uint32_t kServiceCount = sizeof(kServiceNames) / sizeof(kServiceNames[0]);

constexpr const char *service_name(Service s) { return kServiceNames[static_cast<uint32_t>(s)]; }

// Index of the service with exactly this name, or -1.
int service_index(const char *name);

}  // namespace contract
