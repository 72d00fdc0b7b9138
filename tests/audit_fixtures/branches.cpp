// Direct calls and jumps: into constants, past the end of the code, into
// the middle of an instruction, to a fixed address; then the ones allowed
// (a function of the module, a service's entry, a label).
asm(R"(
  .section .rodata
table:
  .long 0
  .text
  .globl init_module
  .type init_module, @function
init_module:
  call table
  jmp . + 0x1000
  jne .Lmove + 1
.Lmove:
  movl $0x11223344, %eax
  call 0x12345678
  call helper
  call kfree
  je .Ldone
.Ldone:
  xor %eax, %eax
  ret
  .type helper, @function
helper:
  ret
)");
