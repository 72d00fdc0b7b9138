# tavrik_module_rule(OUT object WORK dir [SYMBOLS object] SOURCES src...
#                    EXPORTS sym... [DEFINITIONS def...] [DEPENDS file-or-target...]
#                    [AUDIT_DEPENDS file-or-target...])
#
# The one rule every module is built by, the project's own (add_host_module
# in module.cmake) and a kit user's (tavrik_add_module of the installed CMake
# package): each source compiled freestanding for i386 (.c with the C
# compiler and flags, anything else with the C++ ones), the objects combined
# with `ld -r`, hidden symbols made local and the 64-bit division helpers no
# relocation uses dropped, then `modhost audit` with every export required.
# OUT appears only when the audit passes. SYMBOLS, when given, receives the
# object as it was before the debug information was stripped (same code, same
# sections and symbols: gdb's add-symbol-file takes it in the shipped
# object's place and then knows source lines and locals). DEPENDS are what
# every step depends on; AUDIT_DEPENDS only the link and audit (the audit
# tool), so rebuilding the tool recompiles no source.
#
# The caller's scope supplies the tools and flags as lists:
# TAVRIK_MODULE_CC, TAVRIK_MODULE_CXX, TAVRIK_MODULE_CFLAGS,
# TAVRIK_MODULE_CXXFLAGS, TAVRIK_MODULE_INCLUDES, TAVRIK_MODULE_LD,
# TAVRIK_MODULE_OBJCOPY, TAVRIK_MODULE_STRIP_SPURIOUS and TAVRIK_MODULE_AUDIT
# (the audit's command line, up to the object's path).
include_guard(GLOBAL)

function(tavrik_module_rule)
  cmake_parse_arguments(PARSE_ARGV 0 RULE "" "OUT;WORK;SYMBOLS"
                        "SOURCES;EXPORTS;DEFINITIONS;DEPENDS;AUDIT_DEPENDS")
  foreach(required OUT WORK SOURCES)
    if(NOT RULE_${required})
      message(FATAL_ERROR "tavrik_module_rule: ${required} is missing")
    endif()
  endforeach()
  list(TRANSFORM RULE_DEFINITIONS PREPEND -D)
  list(TRANSFORM TAVRIK_MODULE_INCLUDES PREPEND -I OUTPUT_VARIABLE includes)
  file(MAKE_DIRECTORY ${RULE_WORK}/sources)

  set(objs)
  foreach(src IN LISTS RULE_SOURCES)
    get_filename_component(src_path ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(src_name ${src} NAME_WE)
    get_filename_component(src_ext ${src} LAST_EXT)
    if(src_ext STREQUAL ".c")
      set(compiler ${TAVRIK_MODULE_CC})
      set(flags ${TAVRIK_MODULE_CFLAGS})
    else()
      set(compiler ${TAVRIK_MODULE_CXX})
      set(flags ${TAVRIK_MODULE_CXXFLAGS})
    endif()
    set(obj ${RULE_WORK}/sources/${src_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${compiler} ${flags} ${RULE_DEFINITIONS} ${includes}
              -I${CMAKE_CURRENT_SOURCE_DIR} -MD -MF ${obj}.d -c ${src_path} -o ${obj}
      DEPENDS ${src_path} ${RULE_DEPENDS}
      DEPFILE ${obj}.d
      COMMENT "Compiling module source ${src}"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND objs ${obj})
  endforeach()

  set(combined ${RULE_WORK}/combined.o)
  set(unstripped ${RULE_WORK}/unstripped.o)
  set(audited ${RULE_WORK}/audited.o)
  set(export_args)
  foreach(sym IN LISTS RULE_EXPORTS)
    list(APPEND export_args --export ${sym})
  endforeach()
  set(outputs ${RULE_OUT})
  set(keep_symbols)
  if(RULE_SYMBOLS)
    get_filename_component(symbols_dir ${RULE_SYMBOLS} DIRECTORY)
    file(MAKE_DIRECTORY ${symbols_dir})
    list(APPEND outputs ${RULE_SYMBOLS})
    set(keep_symbols COMMAND ${CMAKE_COMMAND} -E copy ${unstripped} ${RULE_SYMBOLS})
  endif()
  get_filename_component(out_name ${RULE_OUT} NAME)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${TAVRIK_MODULE_LD} -m elf_i386 -r -o ${combined} ${objs}
    COMMAND ${TAVRIK_MODULE_OBJCOPY} --localize-hidden ${TAVRIK_MODULE_STRIP_SPURIOUS} ${combined} ${unstripped}
    COMMAND ${TAVRIK_MODULE_OBJCOPY} --strip-debug ${unstripped} ${audited}
    COMMAND ${TAVRIK_MODULE_AUDIT} ${audited} ${export_args}
    ${keep_symbols}
    COMMAND ${CMAKE_COMMAND} -E copy ${audited} ${RULE_OUT}
    DEPENDS ${objs} ${RULE_DEPENDS} ${RULE_AUDIT_DEPENDS}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking and auditing module ${out_name}"
    VERBATIM)
endfunction()
