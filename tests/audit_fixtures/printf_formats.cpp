// printf formats the audit can tie to the call (pushed, or stored at
// [esp], right before it) and ones it leaves to the run-time check: a
// format in writable data, one loaded from memory, one pushed earlier.
asm(R"(
  .section .rodata.str1.1, "aMS", @progbits, 1
.Lgood:
  .string "%u of %s\n"
.Lbad:
  .string "[%d]\n"
  .data
.Lwritable:
  .string "%x\n"
format_pointer:
  .long .Lbad
  .text
  .globl init_module
  .type init_module, @function
init_module:
  push $.Lgood
  call printf
  push $.Lbad
  call printf
  movl $.Lbad + 1, (%esp)
  call printf
  push $.Lwritable
  call printf
  push format_pointer
  call printf
  push $.Lbad
  nop
  call printf
  add $24, %esp
  xor %eax, %eax
  ret
)");
