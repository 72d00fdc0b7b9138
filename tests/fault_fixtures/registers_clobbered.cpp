// init_module returns 0 with every register the calling convention has it
// keep set to zero: %ebx, %esi, %edi and %ebp (the host's frame and, in a
// position-independent host, its GOT pointer).
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  xorl %ebx, %ebx
  xorl %esi, %esi
  xorl %edi, %edi
  xorl %ebp, %ebp
  ret
cleanup_module:
  ret
)");
