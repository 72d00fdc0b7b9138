// init_module zeroes the stack above its own frame until it runs off the
// top: on the host's own stack that wipes the frames the fault handler
// returns to; on a stack of its own it stops at that stack's guard page.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  movl %esp, %edi
  movl $0x1000000, %ecx
  xorl %eax, %eax
  rep stosl
  ret
cleanup_module:
  ret
)");
