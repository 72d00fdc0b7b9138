// The debug module: loading it drives the host into its abort path with a
// fixed message. It exports nothing else and holds no state.
#include "host.h"

namespace {
// Handed to abort as is: no newline, the host shows it verbatim.
constexpr char kAbortMessage[] = "HE_TRYNA_HOLD_TEARS";
}  // namespace

int32_t init_module(void) {
  abort(kAbortMessage);
  return 0;  // reached only when the host's abort returns
}

void cleanup_module(void) {}
