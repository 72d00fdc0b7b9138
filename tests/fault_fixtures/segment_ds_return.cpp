// init_module loads a null selector into %ds and returns 0: the host's
// first access to its own data after the call faults.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  movw %ax, %ds
  ret
cleanup_module:
  ret
)");
