# cmake -DREADME=README.md -DOUT=file.c -P extract_readme_example.cmake
# Writes the ```c block that follows the "<!-- readme-example" marker of the
# README, as it stands, for readme_example_host.c to compile.
file(READ ${README} text)
string(FIND "${text}" "<!-- readme-example" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "${README}: no <!-- readme-example marker")
endif()
string(SUBSTRING "${text}" ${marker} -1 text)
string(FIND "${text}" "```c\n" open)
string(FIND "${text}" "\n```\n" close)
if(open EQUAL -1 OR close EQUAL -1 OR close LESS open)
  message(FATAL_ERROR "${README}: no ```c block after the readme-example marker")
endif()
math(EXPR body_start "${open} + 5")
math(EXPR body_length "${close} - ${body_start} + 1")
string(SUBSTRING "${text}" ${body_start} ${body_length} body)
file(WRITE ${OUT}.new "/* Extracted from README.md; do not edit. */\n${body}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
