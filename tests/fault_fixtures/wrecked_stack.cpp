// init_module loses its stack pointer and pushes: the fault handler cannot
// run on this stack, only on an alternate one.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %esp, %esp
  pushl $0              # .text+0x2, writes 0xfffffffc
  ret
cleanup_module:
  ret
)");
