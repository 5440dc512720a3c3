# The dynamic symbols a shared library defines, against the list checked
# into the tree: cmake -DNM=nm -DLIBRARY=libari.so -DEXPECTED=libari.txt -P
# check_symbols.cmake. Names are compared demangled, one a line; lines of
# the list starting with # are comments. Symbols that a sanitizer build
# adds (__asan_*, __ubsan_*, __sancov_*) are not the library's and are left out.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D ${LIBRARY} failed (${rc}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  # "ADDRESS TYPE NAME": the name may hold spaces.
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^(__asan_|__ubsan_|__sancov_)")
      list(APPEND found "${name}")
    endif()
  endif()
endforeach()
list(SORT found)

file(STRINGS ${EXPECTED} listed)
set(expected)
foreach(line IN LISTS listed)
  if(NOT line MATCHES "^#" AND NOT line STREQUAL "")
    list(APPEND expected "${line}")
  endif()
endforeach()
list(SORT expected)

set(extra ${found})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${found})
if(extra OR missing)
  list(JOIN extra "\n  " extra)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${LIBRARY}: exported but not listed in ${EXPECTED}:\n  ${extra}\n"
    "listed but not exported:\n  ${missing}")
endif()
list(LENGTH found n)
message(STATUS "${LIBRARY}: the ${n} symbols of ${EXPECTED}")
