// init_module frees a 16-byte kmalloc block, then writes a byte into it. In
// assembly so the write sits at a known offset whatever the compiler.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  pushl %ebx
  pushl $16
  call kmalloc
  movl %eax, %ebx
  movl %eax, (%esp)
  call kfree
  addl $4, %esp
  movb $1, 4(%ebx)      # .text+0x15
  xorl %eax, %eax
  popl %ebx
  ret
cleanup_module:
  ret
)");
