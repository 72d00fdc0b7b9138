// libFuzzer target: whole files through tavrik_open, then tavrik_to_stereo16
// on what it parsed (see checks.h for the invariants).
#include <stddef.h>
#include <stdint.h>

#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX) return 0;
  fuzz_checks::open_and_convert(data, static_cast<uint32_t>(size));
  return 0;
}
