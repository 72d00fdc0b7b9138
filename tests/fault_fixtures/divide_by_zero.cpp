// init_module divides 7 by 0.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %ecx, %ecx
  movl $7, %eax
  xorl %edx, %edx
  divl %ecx             # .text+0x9
  ret
cleanup_module:
  ret
)");
