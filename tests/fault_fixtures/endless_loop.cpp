// init_module never returns: a jump to itself after a first instruction, so
// the place the watchdog stops it is .text+0x1 whatever the host.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  nop
.Lspin:
  jmp .Lspin            # .text+0x1
cleanup_module:
  ret
)");
