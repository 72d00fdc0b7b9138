// What the contract rules out beside instructions: an unwind table (the
// .cfi directives, sent to .eh_frame whatever the compiler's -g asks for),
// a thread-local section and symbol, a weak and an absolute symbol.
asm(R"(
  .cfi_sections .eh_frame
  .text
  .globl init_module
  .type init_module, @function
init_module:
  .cfi_startproc
  xor %eax, %eax
  ret
  .cfi_endproc
  .weak weak_fn
  .type weak_fn, @function
weak_fn:
  ret
  .set fixed_address, 0x1234
  .section .tbss, "awT", @nobits
  .type counter, @object
counter:
  .zero 4
)");
