# add_freestanding_library(NAME SOURCES src... [INCLUDES dir...] [LINK lib...])
#
# Freestanding code (no library, no exceptions, no RTTI) built two ways:
# NAME, a static library for host programs and tests, and in the 32-bit
# build NAME_ring0, an object library compiled as ring-0 code
# (FREESTANDING_RING0_FLAGS, and -fno-builtin so that no library call the
# compiler invents reaches a kernel) for the test kernel and the Linux
# host's module. The calling folder and INCLUDES are the public include
# directories of both; LINK names other such libraries, whose _ring0 twins
# NAME_ring0 then uses. A user of NAME_ring0 links its objects by name.
include_guard(GLOBAL)

function(add_freestanding_library NAME)
  cmake_parse_arguments(PARSE_ARGV 1 LIB "" "" "SOURCES;INCLUDES;LINK")
  add_library(${NAME} STATIC ${LIB_SOURCES})
  target_include_directories(${NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${LIB_INCLUDES})
  target_compile_options(${NAME} PRIVATE -ffreestanding -fno-exceptions -fno-rtti)
  target_link_libraries(${NAME} PUBLIC ${LIB_LINK})
  if(TAVRIK_BUILD STREQUAL "host32")
    add_library(${NAME}_ring0 OBJECT ${LIB_SOURCES})
    target_compile_options(${NAME}_ring0 PRIVATE ${FREESTANDING_RING0_FLAGS} -fno-builtin)
    target_include_directories(${NAME}_ring0 PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${LIB_INCLUDES})
    list(TRANSFORM LIB_LINK APPEND _ring0 OUTPUT_VARIABLE ring0_link)
    target_link_libraries(${NAME}_ring0 PUBLIC ${ring0_link})
  endif()
endfunction()
