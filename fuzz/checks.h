// The fuzz targets' view of the module: its functions and the shim's heap,
// for the shared invariants of record_checks.h. A broken invariant ends the run.
#pragma once

#include <stdint.h>

#include "record_checks.h"

namespace fuzz_checks {

// check_open on the bytes, then the same with the reader's kmalloc refused.
void open_and_convert(const uint8_t *data, uint32_t size);

// check_convert on a record made by the harness.
void convert(const tavrik_info &info);

}  // namespace fuzz_checks
