# The kit `make install` adds to the sysroot for a module or host of the
# user's own: share/tavrik/module-flags (a Makefile fragment: the module
# compile flags and the link rule), lib/pkgconfig/tavrik.pc (the same facts
# as pkg-config variables), the ring0 command with its kernel, and the two
# examples. The flags are the ones add_host_module compiles with, less the
# project's own language level and warnings; the version is tavrik.h's.
file(STRINGS ${PROJECT_SOURCE_DIR}/modules/tavrik/tavrik.h tavrik_version_line
     REGEX "^#define TAVRIK_VERSION \"[0-9.]+\"$")
if(NOT tavrik_version_line MATCHES "\"([0-9.]+)\"")
  message(FATAL_ERROR "modules/tavrik/tavrik.h defines no TAVRIK_VERSION \"N.N.N\"")
endif()
set(TAVRIK_VERSION ${CMAKE_MATCH_1})

set(kit_cxx_flags ${HOST_MODULE_FLAGS})
list(REMOVE_ITEM kit_cxx_flags ${HOST_MODULE_PROJECT_FLAGS})
set(kit_c_flags ${kit_cxx_flags})
list(REMOVE_ITEM kit_c_flags ${HOST_MODULE_CXX_ONLY_FLAGS})
list(JOIN kit_cxx_flags " " KIT_CXXFLAGS)
list(JOIN kit_c_flags " " KIT_CFLAGS)
list(JOIN HOST_MODULE_STRIP_SPURIOUS " " KIT_STRIP_SPURIOUS)
set(KIT_CXX ${HOST_MODULE_COMPILER})
if(host_module_compiler_version MATCHES "clang")
  set(KIT_CC clang)
else()
  set(KIT_CC ${CMAKE_C_COMPILER})
endif()
set(KIT_LD ${HOST_MODULE_LD})
set(KIT_OBJCOPY ${HOST_MODULE_OBJCOPY})

set(kit_dir ${CMAKE_BINARY_DIR}/kit)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/module-flags.in ${kit_dir}/module-flags @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/tavrik.pc.in ${kit_dir}/tavrik.pc @ONLY)
install(FILES ${kit_dir}/module-flags DESTINATION share/tavrik)
install(FILES ${kit_dir}/tavrik.pc DESTINATION lib/pkgconfig)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/tavrik/examples)
