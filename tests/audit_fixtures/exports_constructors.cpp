// An export left hidden (no HOST_EXPORT), and a constructor table.
asm(R"(
  .text
  .globl init_module, hidden_fn
  .hidden hidden_fn
  .type init_module, @function
  .type hidden_fn, @function
init_module:
  xor %eax, %eax
  ret
hidden_fn:
  ret
  .section .ctors, "aw"
  .long hidden_fn
)");
