// Fixture module whose init_module calls abort and, when abort returns,
// says so; its cleanup_module is observable on the console.
#include "host.h"

int32_t init_module(void) {
  abort("fixture: stop here");
  printf("abort returned\n");
  return 0;
}

void cleanup_module(void) { printf("abort_in_init: cleanup\n"); }
