// Fixture module whose symbol table declares `kfree` without any relocation
// using it, as a compiler leaves a helper it declared and then optimised away.
// A host binds every undefined symbol by name, so it refuses the module even
// though kfree is one of its services.
#include "host.h"

asm(".globl kfree");

HOST_EXPORT void fixture_print(void) { printf("y"); }

int32_t init_module(void) { return 0; }
