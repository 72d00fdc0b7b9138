# cmake -DDOC=docs/host-contract.md -DSERVICES=hostcontract/service_list.h
#       -DFORMAT=hostcontract/printf_conversions.h -DHOST_H=host/host.h -P check_host_contract.cmake
# The contract page's data against the sources the hosts are built from:
# its imports table lists exactly the services of the service list's rows,
# in order, each declared in host.h; its printf line and host.h's printf
# comment give exactly the conversions both hosts accept.

# The quoted strings of the array NAME[] = {...} in FILE, into OUT.
function(quoted_array FILE NAME OUT)
  file(READ ${FILE} text)
  if(NOT text MATCHES "${NAME}\\[\\] = {([^}]*)}")
    message(FATAL_ERROR "${FILE}: no ${NAME}[] = {...}")
  endif()
  string(REGEX MATCHALL "\"[^\"]+\"" items "${CMAKE_MATCH_1}")
  string(REPLACE "\"" "" items "${items}")
  set(${OUT} "${items}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/service_list.cmake)
read_service_symbols(${SERVICES} services)

file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- imports" begin)
string(FIND "${doc}" "<!-- /imports -->" end)
if(begin EQUAL -1 OR end EQUAL -1)
  message(FATAL_ERROR "${DOC}: no <!-- imports --> ... <!-- /imports --> table")
endif()
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${doc}" ${begin} ${length} table)
string(REGEX MATCHALL "\n\\| `[^`]+` \\|" rows "${table}")
set(documented)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\n\\| `([^`]+)` \\|" "\\1" name "${row}")
  list(APPEND documented ${name})
endforeach()
if(NOT documented STREQUAL services)
  message(SEND_ERROR "${DOC}: the imports table lists '${documented}', the hosts offer '${services}'")
endif()

file(READ ${HOST_H} host_h)
foreach(name IN LISTS services)
  if(NOT host_h MATCHES "[ *]${name}\\(")
    message(SEND_ERROR "${HOST_H}: no prototype of the service ${name}")
  endif()
endforeach()

quoted_array(${FORMAT} kModuleConversions conversions)
if(NOT doc MATCHES "<!-- printf-conversions[^\n]*\n[^\n]*: ([^\n]*)\\.\n")
  message(FATAL_ERROR "${DOC}: no line of conversions after <!-- printf-conversions -->")
endif()
string(REGEX MATCHALL "`[^`]+`" doc_conversions "${CMAKE_MATCH_1}")
string(REPLACE "`" "" doc_conversions "${doc_conversions}")
if(NOT doc_conversions STREQUAL conversions)
  message(SEND_ERROR "${DOC}: printf conversions '${doc_conversions}', ring0 accepts '${conversions}'")
endif()
if(NOT host_h MATCHES "Conversions used by modules: ([^.]*)\\.")
  message(FATAL_ERROR "${HOST_H}: no \"Conversions used by modules: ...\" comment")
endif()
string(REPLACE ", " ";" host_conversions "${CMAKE_MATCH_1}")
if(NOT host_conversions STREQUAL conversions)
  message(SEND_ERROR "${HOST_H}: printf conversions '${host_conversions}', ring0 accepts '${conversions}'")
endif()
