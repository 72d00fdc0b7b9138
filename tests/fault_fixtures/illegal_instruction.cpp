// init_module executes an undefined instruction after one byte of padding.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  nop
  ud2                   # .text+0x1
  ret
cleanup_module:
  ret
)");
