// init_module hands memset a pointer into the null page: the fault is in
// the host's service, on the module's behalf.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  pushl $4
  pushl $0
  pushl $16
  call memset
  addl $12, %esp
  xorl %eax, %eax
  ret
cleanup_module:
  ret
)");
