// init_module prints numbered lines and never returns: nearly all its time
// is spent in the host's printf, where the watchdog's signal lands.
asm(R"(
  .section .rodata
.Lline:
  .string "tick %u\n"
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  xorl %ebx, %ebx
.Lprint:
  pushl %ebx
  pushl $.Lline
  call printf
  addl $8, %esp
  incl %ebx
  jmp .Lprint
cleanup_module:
  ret
)");
