# The kit `make install` adds to the sysroot for a module or host of the
# user's own: share/tavrik/module-flags (a Makefile fragment: the module
# compile flags and the link rule), lib/pkgconfig/tavrik.pc (the same facts
# as pkg-config variables), lib/cmake/tavrik/ (a CMake package), the ring0 command with its kernel, and the two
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
list(REMOVE_ITEM kit_c_flags ${FREESTANDING_CXX_ONLY_FLAGS})
list(JOIN kit_cxx_flags " " KIT_CXXFLAGS)
list(JOIN kit_c_flags " " KIT_CFLAGS)
list(JOIN HOST_MODULE_STRIP_SPURIOUS " " KIT_STRIP_SPURIOUS)
# The same as CMake lists, for the CMake package.
set(KIT_CXXFLAGS_LIST "${kit_cxx_flags}")
set(KIT_CFLAGS_LIST "${kit_c_flags}")
set(KIT_STRIP_SPURIOUS_LIST "${HOST_MODULE_STRIP_SPURIOUS}")
set(KIT_CXX ${TAVRIK_MODULE_CXX})
set(KIT_CC ${TAVRIK_MODULE_CC})
set(KIT_LD ${HOST_MODULE_LD})
set(KIT_OBJCOPY ${HOST_MODULE_OBJCOPY})

set(kit_dir ${CMAKE_BINARY_DIR}/kit)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/module-flags.in ${kit_dir}/module-flags @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/tavrik.pc.in ${kit_dir}/tavrik.pc @ONLY)
install(FILES ${kit_dir}/module-flags DESTINATION share/tavrik)
install(FILES ${kit_dir}/tavrik.pc DESTINATION lib/pkgconfig)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/tavrik/examples)

# The CMake package: find_package(tavrik CONFIG) finds lib/cmake/tavrik/.
# Its module rule is module_rule.cmake itself, and its version tavrik.h's;
# any consumer bitness may build modules (they are i386 objects either way).
include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/tavrikConfig.cmake.in ${kit_dir}/tavrikConfig.cmake @ONLY)
write_basic_package_version_file(${kit_dir}/tavrikConfigVersion.cmake
  VERSION ${TAVRIK_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${kit_dir}/tavrikConfig.cmake ${kit_dir}/tavrikConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/module_rule.cmake ${CMAKE_CURRENT_LIST_DIR}/i386-linux.cmake
        DESTINATION lib/cmake/tavrik)
