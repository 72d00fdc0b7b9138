// One instruction of each floating-point and vector family: the host saves
// none of their state.
asm(R"(
  .text
  .globl init_module
  .type init_module, @function
init_module:
  fld1
  emms
  addss %xmm0, %xmm1
  vaddps %ymm0, %ymm1, %ymm2
  fxsave (%eax)
  xor %eax, %eax
  ret
)");
