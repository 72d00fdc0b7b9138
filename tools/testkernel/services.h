// The host services a module may import (printf, kmalloc, kfree, memcmp,
// memset, abort and the 64-bit unsigned division helpers), as the resolver
// the ELF core binds undefined symbols with. Nothing else is offered.
#pragma once

#include <stdint.h>

#include "elf_core.h"

namespace services {

enum class AbortMode { kReturn, kHalt };
void set_abort_mode(AbortMode mode);

// Resolves exactly the names of the host contract's service list.
elfcore::Resolver resolver();

}  // namespace services
