// Port I/O in each of its forms.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  inb $0x60, %al
  outb %al, $0x80
  in %dx, %al
  out %al, %dx
  insb
  outsb
  xor %eax, %eax
  ret
)");
