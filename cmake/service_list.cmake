# read_service_symbols(FILE OUT): the symbols of the host contract's service
# list (hostcontract/service_list.h), in the rows' order. Each row starts its
# line with `X(id, symbol,`; the rows are read from the text as a whole, since
# every line of the macro ends in a backslash, which CMake's list splitting
# would take as an escape.
function(read_service_symbols FILE OUT)
  file(READ ${FILE} text)
  string(REGEX MATCHALL "\n *X\\([A-Za-z0-9_]+, [A-Za-z0-9_]+," rows "${text}")
  set(symbols)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n *X\\([A-Za-z0-9_]+, ([A-Za-z0-9_]+),$" "\\1" symbol "${row}")
    list(APPEND symbols ${symbol})
  endforeach()
  if(NOT symbols)
    message(FATAL_ERROR "${FILE}: no X(id, symbol, ...) rows")
  endif()
  set(${OUT} "${symbols}" PARENT_SCOPE)
endfunction()
