// init_module writes through %ecx after a service call without loading it:
// whatever the service left there. The host hands it back cleared, so the
// write is a null write, not one into host memory.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  pushl $16
  call kmalloc
  addl $4, %esp
  movl $1, (%ecx)       # .text+0xa
  xorl %eax, %eax
  ret
cleanup_module:
  ret
)");
