# add_host_module(NAME [NOT_SHIPPED] SOURCES src... EXPORTS sym... [DEFINITIONS def...])
#
# Builds a loadable module: the sources are compiled freestanding for i386,
# combined into one relocatable object with `ld -r`, hidden symbols made local,
# and the result audited against the host contract (ELF32 i386 relocatable,
# R_386_32/R_386_PC32 only, imports within the host's services and each used
# by a relocation, the listed exports present, no constructor, unwind or
# thread-local sections, no weak, absolute or thread-local symbols, and every
# instruction one a module may execute). A breach fails the build and names
# the offending symbol, relocation or place. The object lands in
# ${TAVRIK_OUT_DIR}.
# NOT_SHIPPED: a module only some target needs (the benchmark's second build),
# left out of `all` and of `make install`.
# DEFINITIONS: -D definitions for every source of this module only (a variant
# built from the same sources, such as the converter with its general loop only).

include(${CMAKE_CURRENT_LIST_DIR}/freestanding.cmake)

# The base flags (freestanding.cmake), and for a module: the module's view of
# host.h and tavrik.h (HOST_MODULE_SOURCE; without it a unit gets the host's,
# freestanding or not), no calls the compiler invents (-fno-builtin, and GCC's
# loop flag below), every global in one place the loader lays out
# (-fno-common), symbols local unless marked HOST_EXPORT (-fvisibility=hidden),
# debug information for the unstripped twin gdb reads (-g: GCC and clang emit
# the same code with it, and the shipped object is stripped of it), and the
# project's warnings as errors (HOST_MODULE_PROJECT_FLAGS, which the
# installed kit, cmake/kit.cmake, leaves out, as C sources leave out the
# C++-only flags, FREESTANDING_CXX_ONLY_FLAGS).
set(HOST_MODULE_PROJECT_FLAGS -std=c++17 -Wall -Wextra -Werror)
set(HOST_MODULE_FLAGS
    ${FREESTANDING_FLAGS} -DHOST_MODULE_SOURCE -fno-builtin -fno-common -fvisibility=hidden -g
    ${HOST_MODULE_PROJECT_FLAGS})

find_program(HOST_MODULE_LD NAMES ld REQUIRED)
find_program(HOST_MODULE_OBJCOPY NAMES objcopy REQUIRED)

# GCC at -m32 with -mgeneral-regs-only may declare the 64-bit division helpers
# as undefined even when it optimised every call away; a host binds every
# undefined symbol by name, so such a declaration would make it refuse the
# module. objcopy drops each of these only when no relocation refers to it.
set(HOST_MODULE_SPURIOUS_IMPORTS __divdi3 __moddi3 __udivdi3 __umoddi3)
set(HOST_MODULE_STRIP_SPURIOUS)
foreach(sym IN LISTS HOST_MODULE_SPURIOUS_IMPORTS)
  list(APPEND HOST_MODULE_STRIP_SPURIOUS --strip-unneeded-symbol=${sym})
endforeach()

# Module objects are compiled by a plain command line rather than a CMake
# target, so nothing of the host build reaches them: no build type, no
# CMAKE_C(XX)_FLAGS, no add_compile_options or definitions. The same sources
# give the same object whatever the host build is configured with.
set(HOST_MODULE_COMPILER ${CMAKE_CXX_COMPILER} CACHE STRING
    "C++ compiler for module objects (g++ or clang++); the host build keeps CMAKE_CXX_COMPILER")
execute_process(COMMAND ${HOST_MODULE_COMPILER} --version
                OUTPUT_VARIABLE host_module_compiler_version ERROR_QUIET)
if(host_module_compiler_version MATCHES "clang")
  # No address-significance table: an LLVM-only section the host has no use for.
  list(APPEND HOST_MODULE_FLAGS -fno-addrsig)
elseif(host_module_compiler_version MATCHES "Free Software Foundation")
  list(APPEND HOST_MODULE_FLAGS ${FREESTANDING_GCC_FLAGS})
else()
  message(FATAL_ERROR "HOST_MODULE_COMPILER ${HOST_MODULE_COMPILER} is neither GCC nor clang")
endif()
# Last, so that it wins over a -fno-omit-frame-pointer anywhere before it: the
# converter's assembly loops (modules/tavrik/stereo16_*_asm.h) take %ebp as a
# general register, which a frame pointer would hold.
list(APPEND HOST_MODULE_FLAGS -fomit-frame-pointer)

# The rule's tools and flags for the project's own modules (module_rule.cmake
# takes them from this scope; the installed package sets the same names).
set(TAVRIK_MODULE_CXX ${HOST_MODULE_COMPILER})
if(host_module_compiler_version MATCHES "clang")
  set(TAVRIK_MODULE_CC clang)
else()
  set(TAVRIK_MODULE_CC ${CMAKE_C_COMPILER})
endif()
set(TAVRIK_MODULE_CXXFLAGS ${HOST_MODULE_FLAGS})
set(TAVRIK_MODULE_CFLAGS ${HOST_MODULE_FLAGS})
list(REMOVE_ITEM TAVRIK_MODULE_CFLAGS ${FREESTANDING_CXX_ONLY_FLAGS} -std=c++17)
# host.h and its service rows; klib for the module's bounds-checked reader.
set(TAVRIK_MODULE_INCLUDES ${PROJECT_SOURCE_DIR}/contract ${PROJECT_SOURCE_DIR}/klib)
set(TAVRIK_MODULE_LD ${HOST_MODULE_LD})
set(TAVRIK_MODULE_OBJCOPY ${HOST_MODULE_OBJCOPY})
set(TAVRIK_MODULE_STRIP_SPURIOUS ${HOST_MODULE_STRIP_SPURIOUS})
set(TAVRIK_MODULE_AUDIT $<TARGET_FILE:modhost> audit)
include(${CMAKE_CURRENT_LIST_DIR}/module_rule.cmake)

# Where each module's unstripped twin lands (out/symbols/NAME.o) and is
# installed (lib/modules/symbols/NAME.o).
set(TAVRIK_SYMBOLS_DIR ${TAVRIK_OUT_DIR}/symbols)

function(add_host_module NAME)
  cmake_parse_arguments(PARSE_ARGV 1 MOD "NOT_SHIPPED" "" "SOURCES;EXPORTS;DEFINITIONS")
  set(out ${TAVRIK_OUT_DIR}/${NAME}.o)
  set(symbols ${TAVRIK_SYMBOLS_DIR}/${NAME}.o)
  tavrik_module_rule(OUT ${out} SYMBOLS ${symbols} WORK ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.module
    SOURCES ${MOD_SOURCES} EXPORTS ${MOD_EXPORTS} DEFINITIONS ${MOD_DEFINITIONS}
    DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module.cmake
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/module_rule.cmake
    AUDIT_DEPENDS modhost)
  if(MOD_NOT_SHIPPED)
    # Built only for a target that depends on it; never installed.
    add_custom_target(${NAME} DEPENDS ${out})
  else()
    add_custom_target(${NAME} ALL DEPENDS ${out})
    install(FILES ${out} DESTINATION lib/modules)
    install(FILES ${symbols} DESTINATION lib/modules/symbols)
  endif()
  set_target_properties(${NAME} PROPERTIES HOST_MODULE_OBJECT ${out})
endfunction()

# add_fixture_module(NAME SOURCE [FLAGS flag...] [DROP flag...])
#
# A test fixture ${NAME}.o in the current build dir: one source compiled by
# the module compiler with its flags (less DROP, plus FLAGS) and `ld -r`, not
# audited: fixtures breach the host contract on purpose, and the audit would
# stop the build. The object's path is appended to fixture_outputs in the
# caller's scope.
function(add_fixture_module NAME SOURCE)
  cmake_parse_arguments(PARSE_ARGV 2 F "" "" "FLAGS;DROP")
  set(flags ${HOST_MODULE_FLAGS})
  if(F_DROP)
    list(REMOVE_ITEM flags ${F_DROP})
  endif()
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.o)
  set(compiled ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.compiled.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${HOST_MODULE_COMPILER} ${flags} ${F_FLAGS}
            -I${PROJECT_SOURCE_DIR}/contract -c ${CMAKE_CURRENT_SOURCE_DIR}/${SOURCE} -o ${compiled}
    COMMAND ${HOST_MODULE_LD} -m elf_i386 -r -o ${object} ${compiled}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${SOURCE} ${PROJECT_SOURCE_DIR}/contract/host.h
            ${PROJECT_SOURCE_DIR}/contract/host_service_list.h
    COMMAND_EXPAND_LISTS
    COMMENT "Building fixture module ${NAME}.o"
    VERBATIM)
  set(fixture_outputs ${fixture_outputs} ${object} PARENT_SCOPE)
endfunction()
