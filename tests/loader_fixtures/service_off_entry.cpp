// Fixture module whose references to services do not name a service's entry:
// a word holding printf's address plus 8 (R_386_32, addend 8) and a jump to
// kfree's second byte (R_386_PC32, addend -3 where a call or jmp has -4). A
// module calls a service only at its entry, so the hosts refuse it and name
// each place.
#include "host.h"

asm(".pushsection .data\n"
    ".globl fixture_past_printf\n"
    "fixture_past_printf: .long printf + 8\n"
    ".popsection\n"
    ".pushsection .text\n"
    ".globl fixture_into_kfree\n"
    ".type fixture_into_kfree, @function\n"
    "fixture_into_kfree: jmp kfree + 1\n"
    ".popsection");

int32_t init_module(void) { return 0; }
