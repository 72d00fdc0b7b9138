// Bytes no i386 instruction starts with (0f 04), then a function the read
// picks up at: its cli is still named.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  nop
  .byte 0x0f, 0x04, 0x90
  ret
  .type after_data, @function
after_data:
  cli
  ret
)");
