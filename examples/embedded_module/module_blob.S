/* The module object as bytes inside this program's own image, the way a
 * kernel links a module into its image instead of loading it from a file
 * or a boot loader module. MODULE_PATH is the object's path, a string. The
 * loader reads the object through aligned fields, so it starts on 16; a
 * section of its own name keeps the bytes apart from .rodata. */
	.section embedded_module, "a"
	.balign 16
	.globl embedded_module_start
	.globl embedded_module_end
embedded_module_start:
	.incbin MODULE_PATH
embedded_module_end:
	.section .note.GNU-stack, "", @progbits
