// init_module stores through a null pointer. Written in assembly so the
// faulting instruction sits at a known offset (a compiler may turn a null
// store into a trap instruction of its own).
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %eax, %eax
  movl $1, (%eax)       # .text+0x2
  ret
cleanup_module:
  ret
)");
