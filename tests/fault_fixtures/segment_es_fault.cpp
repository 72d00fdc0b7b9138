// init_module loads a null selector into %es and then reads through it: a
// general protection fault, caught with %es still null.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  movw %ax, %es
  movl %es:(%eax), %eax    # .text+0x4
  ret
cleanup_module:
  ret
)");
