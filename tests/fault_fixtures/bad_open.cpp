// Looks like the audio parser to modhost wav, but tavrik_open writes into
// the null page.
asm(R"(
  .text
  .globl init_module, cleanup_module, tavrik_open, tavrik_close
  .globl tavrik_result_str, tavrik_format_name
  .type init_module, @function
  .type cleanup_module, @function
  .type tavrik_open, @function
  .type tavrik_close, @function
  .type tavrik_result_str, @function
  .type tavrik_format_name, @function
init_module:
  xorl %eax, %eax
  ret
tavrik_open:
  xorl %eax, %eax
  movl %eax, 4(%eax)    # .text+0x5
  ret
tavrik_close:
tavrik_result_str:
tavrik_format_name:
cleanup_module:
  xorl %eax, %eax
  ret
)");
