// init_module hits a breakpoint instruction.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  nop
  nop
  int3                  # .text+0x2
  ret
cleanup_module:
  ret
)");
