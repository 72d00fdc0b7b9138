// init_module jumps into writable data (bytes that would even be a valid
// `ret`): the data pages are not executable.
asm(R"(
  .data
dispatch_table:
  .byte 0xc3, 0xc3, 0xc3, 0xc3
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  movl $dispatch_table + 2, %eax
  jmp *%eax
cleanup_module:
  ret
)");
