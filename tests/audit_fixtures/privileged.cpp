// Privileged instructions: a module runs in ring 3 as well as in ring 0, and
// the machine's state is the host's.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  cli
  sti
  hlt
  lgdt (%eax)
  lidt (%eax)
  mov %cr0, %eax
  mov %eax, %cr3
  mov %dr7, %eax
  wrmsr
  rdmsr
  invlpg (%eax)
  xor %eax, %eax
  ret
)");
