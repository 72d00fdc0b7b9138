# cmake -DNM=nm -DOBJECT=elfcore_ring0.o -P check_no_imports.cmake
# Fails when the core, linked into one object, needs a symbol from outside
# it (a memcpy or memset the compiler made of a loop, a libgcc helper): a
# kernel that compiles the core has no library to give it.
execute_process(COMMAND ${NM} -u ${OBJECT} OUTPUT_VARIABLE undefined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${OBJECT}")
endif()
string(STRIP "${undefined}" undefined)
if(undefined)
  message(FATAL_ERROR "the ELF core needs symbols from outside it:\n${undefined}")
endif()
message(STATUS "the ELF core needs nothing from outside it")
