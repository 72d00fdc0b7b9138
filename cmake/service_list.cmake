# The one reader of the host contract's service rows (contract/host_service_list.h)
# for CMake, in the rows' order. Each row starts its line with
# `X(id, symbol, returns, (parameters),`; the rows are read from the text as a
# whole, since every line of the macro ends in a backslash, which CMake's list
# splitting would take as an escape.

# read_service_rows(FILE SYMBOLS PROTOTYPES): the symbols, and each service's
# C prototype as a reader writes it ("void *kmalloc(uint32_t size)").
function(read_service_rows FILE SYMBOLS PROTOTYPES)
  file(READ ${FILE} text)
  set(row_pattern "\n *X\\([A-Za-z0-9_]+, ([A-Za-z0-9_]+), ([^,(]+), (\\([^)]*\\)),")
  string(REGEX MATCHALL "${row_pattern}" rows "${text}")
  set(symbols)
  set(prototypes)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "${row_pattern}" row "${row}")
    set(symbol "${CMAKE_MATCH_1}")
    set(returns "${CMAKE_MATCH_2}")
    set(parameters "${CMAKE_MATCH_3}")
    # "void *" is written against the name, any other type apart from it.
    if(NOT returns MATCHES "\\*$")
      string(APPEND returns " ")
    endif()
    list(APPEND symbols ${symbol})
    list(APPEND prototypes "${returns}${symbol}${parameters}")
  endforeach()
  if(NOT symbols)
    message(FATAL_ERROR "${FILE}: no X(id, symbol, returns, (parameters), ...) rows")
  endif()
  set(${SYMBOLS} "${symbols}" PARENT_SCOPE)
  set(${PROTOTYPES} "${prototypes}" PARENT_SCOPE)
endfunction()

# read_service_symbols(FILE OUT): the symbols alone.
function(read_service_symbols FILE OUT)
  read_service_rows(${FILE} symbols prototypes)
  set(${OUT} "${symbols}" PARENT_SCOPE)
endfunction()
