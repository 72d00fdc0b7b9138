// Ways into a kernel other than the host's services.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  int $0x80
  syscall
  sysenter
  xor %eax, %eax
  ret
)");
