// What the contract rules out beside instructions: an unwind table (the
// .cfi directives), a thread-local section and symbol, a weak and an
// absolute symbol.
asm(R"(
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
