// Fixture module whose init_module refuses to load.
#include "host.h"

int32_t init_module(void) { return 7; }

void cleanup_module(void) { printf("init_fails: cleanup\n"); }
