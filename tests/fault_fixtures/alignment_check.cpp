// init_module turns on alignment checking (EFLAGS.AC) and then loads a word
// from an odd address: SIGBUS, with the flag still set when the handler runs.
asm(R"(
  .text
  .globl init_module, cleanup_module
  .type init_module, @function
  .type cleanup_module, @function
init_module:
  pushfl
  orl $0x40000, (%esp)
  popfl
  movl 1(%esp), %eax    # .text+0x9
  ret
cleanup_module:
  ret
)");
