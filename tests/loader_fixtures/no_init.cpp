// Fixture module without init_module; a look-alike name must not stand in.
#include "host.h"

HOST_EXPORT int32_t init_module_early(void) { return 0; }
HOST_EXPORT int32_t initmodule(void) { return 0; }
