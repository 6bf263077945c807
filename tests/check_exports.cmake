# Checks that the shared library defines exactly the five functions in its
# dynamic symbol table, each under the version node BRINDLEX_1.0, and that
# node itself (an absolute symbol, where nm shows it: GNU nm names it
# alone, llvm-nm with its own version after it). Run with -DNM=<nm>
# -DLIBRARY=<path>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(version_node BRINDLEX_1.0)
list(FILTER lines EXCLUDE REGEX "^0+ A ${version_node}(@@${version_node})?$")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(expected)
foreach(function VyrGetTagData VyrGetTagDataSize VyrReleaseTagData VyrTagParse VyrbrindlexVer)
  list(APPEND expected ${function}@@${version_node})
endforeach()
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
foreach(line IN LISTS lines)
  if(NOT line MATCHES " T Vyr")
    message(FATAL_ERROR "not a function in the text section: ${line}")
  endif()
endforeach()
message(STATUS "exports: ${names}")
