# The tools' man pages, written at build time by help2man from each tool's
# own --help, so a page cannot say what the tool no longer does. modhost's
# and ring0's are installed with the tools (share/man/man1); linuxhost runs
# from the build tree only, so its page stays in build/man.
find_program(HELP2MAN help2man REQUIRED)
set(TAVRIK_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${TAVRIK_MAN_DIR})

# tavrik_man_page(NAME TARGET "one-line description" [INSTALL])
function(tavrik_man_page NAME TARGET DESCRIPTION)
  cmake_parse_arguments(PARSE_ARGV 3 MAN "INSTALL" "" "")
  set(page ${TAVRIK_MAN_DIR}/${NAME}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${TAVRIK_VERSION}
            --name=${DESCRIPTION} --output=${page} ${TAVRIK_OUT_DIR}/${NAME}
    DEPENDS ${TARGET} ${TAVRIK_OUT_DIR}/${NAME}
    COMMENT "Writing the man page ${NAME}.1 from ${NAME} --help"
    VERBATIM)
  add_custom_target(man_${NAME} ALL DEPENDS ${page})
  if(MAN_INSTALL)
    install(FILES ${page} DESTINATION share/man/man1)
  endif()
endfunction()

tavrik_man_page(modhost modhost "load, inspect and audit i386 kernel modules in user space" INSTALL)
tavrik_man_page(ring0 ring0 "boot i386 kernel modules in a ring-0 test kernel under QEMU" INSTALL)
if(TARGET linuxhost)
  tavrik_man_page(linuxhost linuxhost "run the audio parser module inside Debian's i386 Linux under QEMU")
endif()
