// init_module loads a null selector into %gs and returns 0: the C library
// reaches its thread data through %gs, so host code would fault on it.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  movw %ax, %gs
  ret
cleanup_module:
  ret
)");
