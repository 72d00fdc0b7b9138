/* The test kernel at 1 MiB, each kind of content on pages of its own so the
 * page tables can give code r-x, constants r-- and data rw-, all but code NX. */
ENTRY(_start)

PHDRS {
  text PT_LOAD FLAGS(5);
  rodata PT_LOAD FLAGS(4);
  data PT_LOAD FLAGS(6);
}

SECTIONS {
  . = 0x100000;
  __kernel_start = .;
  .text : {
    KEEP(*(.multiboot))
    *(.text .text.*)
    . = ALIGN(4096);
    __boot_only_start = .;
    *(.boot_only_text)
    . = ALIGN(4096);
    __boot_only_end = .;
  } :text
  . = ALIGN(4096);
  __kernel_text_end = .;
  .rodata : { *(.rodata .rodata.*) } :rodata
  . = ALIGN(4096);
  __kernel_rodata_end = .;
  .data : { *(.data .data.*) } :data
  .bss : {
    *(.bss .bss.*)
    *(COMMON)
  } :data
  . = ALIGN(4096);
  __kernel_end = .;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.ctors*) }
}
