// Loads cleanly; cleanup_module reads through a null pointer.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  ret
cleanup_module:
  xorl %eax, %eax
  movl 8(%eax), %eax    # .text+0x5
  ret
)");
