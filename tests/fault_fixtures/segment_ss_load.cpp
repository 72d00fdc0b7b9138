// init_module tries to load a null selector into %ss, which ring 3 refuses
// with a general protection fault at the load itself.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  movw %ax, %ss              # .text+0x2
  ret
cleanup_module:
  ret
)");
