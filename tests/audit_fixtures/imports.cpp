// Calls to what the host does not provide: the compiler's floating-point
// helpers and the C library.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  call __mulsf3
  call __fixsfsi
  call memcpy
  call puts
  xor %eax, %eax
  ret
)");
