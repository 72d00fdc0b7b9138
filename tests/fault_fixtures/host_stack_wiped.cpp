// init_module zeroes the stack above its own frame until it runs off the
// top: the host frames the fault handler would return to are gone, so only
// the last resort can report it.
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
