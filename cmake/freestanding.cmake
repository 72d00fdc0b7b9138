# The flags every piece of i386 ring-0 code is compiled with: the modules
# (cmake/module.cmake), the freestanding libraries as the test kernel links
# them (cmake/freestanding_library.cmake), and the test kernel itself. Each
# user adds only what it needs beside them, and says why.
include_guard(GLOBAL)

# Why each flag: no runtime (-ffreestanding, no exceptions/RTTI/unwind tables,
# no thread-safe statics, no stack protector, no stack-clash probes, no CET
# notes), absolute addressing only (-fno-pic -fno-pie: a host applies
# R_386_32/PC32 and nothing else), and no x87/MMX/SSE so the kernel never
# saves FPU state for this code (-mgeneral-regs-only).
set(FREESTANDING_FLAGS
    -m32 -O2 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-threadsafe-statics -mgeneral-regs-only -fcf-protection=none -fno-stack-clash-protection)
# Those of them a C compiler warns about, left out for C sources (-fno-exceptions
# is C's default and accepted).
set(FREESTANDING_CXX_ONLY_FLAGS -fno-rtti -fno-threadsafe-statics)

# GCC turns copy and fill loops into memcpy/memset calls unless told not to;
# clang has no such flag (-fno-builtin keeps its loops).
set(FREESTANDING_GCC_FLAGS -fno-tree-loop-distribute-patterns)

# Ring-0 code compiled by the host build's own compiler (the freestanding
# libraries, the test kernel): the base flags, no system header at all (only
# the compiler's own stdint.h/stddef.h), and GCC's loop flag.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=include
                OUTPUT_VARIABLE freestanding_compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)
set(FREESTANDING_RING0_FLAGS ${FREESTANDING_FLAGS} -nostdinc -isystem ${freestanding_compiler_include})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND FREESTANDING_RING0_FLAGS ${FREESTANDING_GCC_FLAGS})
endif()
