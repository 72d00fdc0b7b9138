// init_module writes through %esi as it enters, a register it never loaded:
// the host calls module code with every register but the stack cleared, so
// the write is a null write, not one into host memory.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  movl $1, (%esi)       # .text
  xorl %eax, %eax
  ret
cleanup_module:
  ret
)");
