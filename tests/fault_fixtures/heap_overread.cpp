// init_module reads the byte just past a 10-byte kmalloc block; in guard mode
// that byte is on an inaccessible page.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  pushl $10
  call kmalloc
  addl $4, %esp
  movzbl 10(%eax), %eax  # .text+0xa
  ret
cleanup_module:
  ret
)");
