# add_host_module(NAME [NOT_SHIPPED] SOURCES src... EXPORTS sym... [DEFINITIONS def...])
#
# Builds a loadable module: the sources are compiled freestanding for i386,
# combined into one relocatable object with `ld -r`, hidden symbols made local,
# and the result audited against the host contract (ELF32 i386 relocatable,
# R_386_32/R_386_PC32 only, imports within the host's services and each used
# by a relocation, the listed exports present, no constructor sections). A
# breach fails the build and names the offending symbol or relocation. The
# object lands in ${TAVRIK_OUT_DIR}.
# NOT_SHIPPED: a module only some target needs (the benchmark's second build),
# left out of `all` and of `make install`.
# DEFINITIONS: -D definitions for every source of this module only (a variant
# built from the same sources, such as the converter with its general loop only).

include(${CMAKE_CURRENT_LIST_DIR}/freestanding.cmake)

# The base flags (freestanding.cmake), and for a module: no calls the compiler
# invents (-fno-builtin, and GCC's loop flag below), every global in one
# place the loader lays out (-fno-common), symbols local unless marked
# HOST_EXPORT (-fvisibility=hidden), and the project's warnings as errors.
set(HOST_MODULE_FLAGS
    ${FREESTANDING_FLAGS} -fno-builtin -fno-common -fvisibility=hidden
    -std=c++17 -Wall -Wextra -Werror)
# What the installed kit (cmake/kit.cmake) leaves out: the project's own
# language level and warnings, and for C sources the C++-only flags.
set(HOST_MODULE_PROJECT_FLAGS -std=c++17 -Wall -Wextra -Werror)
set(HOST_MODULE_CXX_ONLY_FLAGS -fno-rtti -fno-threadsafe-statics)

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

function(add_host_module NAME)
  cmake_parse_arguments(PARSE_ARGV 1 MOD "NOT_SHIPPED" "" "SOURCES;EXPORTS;DEFINITIONS")
  list(TRANSFORM MOD_DEFINITIONS PREPEND -D)
  set(objs)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.objects)
  foreach(src IN LISTS MOD_SOURCES)
    get_filename_component(src_path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(src_name ${src} NAME_WE)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.objects/${src_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${HOST_MODULE_COMPILER} ${HOST_MODULE_FLAGS} ${MOD_DEFINITIONS}
              -I${PROJECT_SOURCE_DIR}/host -I${CMAKE_CURRENT_SOURCE_DIR}
              -MD -MF ${obj}.d -c ${src_path} -o ${obj}
      DEPENDS ${src_path} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
      DEPFILE ${obj}.d
      COMMENT "Compiling module source ${src}"
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()

  set(combined ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.combined.o)
  set(local ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.o)
  set(out ${TAVRIK_OUT_DIR}/${NAME}.o)
  set(export_args)
  foreach(sym IN LISTS MOD_EXPORTS)
    list(APPEND export_args --export ${sym})
  endforeach()

  add_custom_command(
    OUTPUT ${out}
    COMMAND ${HOST_MODULE_LD} -m elf_i386 -r -o ${combined} ${objs}
    COMMAND ${HOST_MODULE_OBJCOPY} --localize-hidden --strip-debug ${HOST_MODULE_STRIP_SPURIOUS} ${combined} ${local}
    COMMAND $<TARGET_FILE:modhost> audit ${local} ${export_args}
    COMMAND ${CMAKE_COMMAND} -E copy ${local} ${out}
    DEPENDS ${objs} modhost
    COMMAND_EXPAND_LISTS
    COMMENT "Linking and auditing module ${NAME}.o"
    VERBATIM)
  if(MOD_NOT_SHIPPED)
    # Built only for a target that depends on it; never installed.
    add_custom_target(${NAME} DEPENDS ${out})
  else()
    add_custom_target(${NAME} ALL DEPENDS ${out})
    install(FILES ${out} DESTINATION lib/modules)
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
            -I${PROJECT_SOURCE_DIR}/host -c ${CMAKE_CURRENT_SOURCE_DIR}/${SOURCE} -o ${compiled}
    COMMAND ${HOST_MODULE_LD} -m elf_i386 -r -o ${object} ${compiled}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${SOURCE} ${PROJECT_SOURCE_DIR}/host/host.h
    COMMAND_EXPAND_LISTS
    COMMENT "Building fixture module ${NAME}.o"
    VERBATIM)
  set(fixture_outputs ${fixture_outputs} ${object} PARENT_SCOPE)
endfunction()
