# Runs lintian on the Debian packages (PACKAGES, paths joined by '|') with
# LINTIAN, its informational and pedantic tags included (-I --pedantic).
# Fails on any error, and on any warning, information or pedantic tag that
# is not in the table below; an entry of the table that lintian no longer
# reports fails too, so that the table stays the list of what remains.
cmake_minimum_required(VERSION 3.25)

# <package>|<tag>|<context>, and why the tag stays.
set(accepted_tags
  # The packages are not uploaded to Debian's archive, so there is no
  # "intent to package" bug for the first changelog entry to close.
  "libbrindlex1|initial-upload-closes-no-bugs|usr/share/doc/libbrindlex1/changelog.Debian.gz:1"
  "libbrindlex-dev|initial-upload-closes-no-bugs|usr/share/doc/libbrindlex-dev/changelog.Debian.gz:1"
  "brindlex-tools|initial-upload-closes-no-bugs|usr/share/doc/brindlex-tools/changelog.Debian.gz:1")

string(REPLACE "|" ";" packages "${PACKAGES}")
execute_process(COMMAND ${LINTIAN} -I --pedantic --tag-display-limit 0 ${packages}
  OUTPUT_VARIABLE report ERROR_VARIABLE lintian_errors RESULT_VARIABLE status)
message("${report}")
if(NOT report MATCHES "(^|\n)[EWIPX]: " AND NOT status EQUAL 0)
  message(FATAL_ERROR "lintian failed (${status}) without a report:\n${lintian_errors}")
endif()

set(problems)
set(seen)
string(REPLACE "\n" ";" lines "${report}")
foreach(line IN LISTS lines)
  if(line MATCHES "^E: ")
    list(APPEND problems "error: ${line}")
  elseif(line MATCHES "^[WIP]: ([^:]+): ([^ ]+) \\[?([^]]*)\\]?$")
    set(entry "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
    list(FIND accepted_tags "${entry}" at)
    if(at EQUAL -1)
      list(APPEND problems "tag not in the accepted table: ${line}")
    else()
      list(APPEND seen "${entry}")
    endif()
  elseif(line MATCHES "^[WIPX]: ")
    list(APPEND problems "tag not in the accepted table: ${line}")
  endif()
endforeach()
foreach(entry IN LISTS accepted_tags)
  list(FIND seen "${entry}" at)
  if(at EQUAL -1)
    list(APPEND problems "lintian no longer reports '${entry}': take it out of the table")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "lintian:\n  ${problems}")
endif()
