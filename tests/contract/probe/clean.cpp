// A module that keeps to the host contract: it must build.
#include "host.h"

int32_t init_module(void) {
  printf("probe: loaded\n");
  return 0;
}

void cleanup_module(void) {}
