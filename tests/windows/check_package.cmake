# Builds the Windows ZIP with CPack, checks that it holds exactly the files
# a Windows developer gets, that the DLL and the tool in it are the built
# ones and that it carries the project's licence, and unpacks it into
# UNPACKED, away from where CPack staged it, for the tests of its consumers.
# -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DWORK=<scratch folder>
# -DNAME=<package file name, no .zip> -DDLL=<built brindlex.dll>
# -DDUMP=<built brindlex-dump.exe> -DLICENSE=<the project's LICENSE>
# -DUNPACKED=<folder to unpack into>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK} ${UNPACKED})
file(MAKE_DIRECTORY ${WORK} ${UNPACKED})
execute_process(COMMAND ${CPACK} -G ZIP --config ${CONFIG} -B ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
set(zip ${WORK}/${NAME}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${zip}:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip}
                RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zip}")
endif()
string(REGEX MATCHALL "[^\n]+" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
set(expected
  ${NAME}/LICENSE.txt
  ${NAME}/README.txt
  ${NAME}/bin/brindlex-dump.exe
  ${NAME}/bin/brindlex.dll
  ${NAME}/include/brindlex.h
  ${NAME}/include/brindlex_version.h
  ${NAME}/lib/brindlex.def
  ${NAME}/lib/brindlex.lib
  ${NAME}/lib/cmake/brindlex/brindlexConfig.cmake
  ${NAME}/lib/cmake/brindlex/brindlexConfigVersion.cmake
  ${NAME}/lib/cmake/brindlex/brindlexTargets-release.cmake
  ${NAME}/lib/cmake/brindlex/brindlexTargets.cmake
  ${NAME}/lib/pkgconfig/brindlex.pc)
if(NOT entries STREQUAL expected)
  string(REPLACE ";" "\n  " entries "${entries}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "${zip} holds:\n  ${entries}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${UNPACKED}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zip}")
endif()
set(root ${UNPACKED}/${NAME})
# The programs byte for byte; the licence text with Windows line ends.
function(expect_same built packaged)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ARGN} ${built} ${root}/${packaged}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${packaged} in ${zip} is not ${built}")
  endif()
endfunction()
expect_same(${DLL} bin/brindlex.dll)
expect_same(${DUMP} bin/brindlex-dump.exe)
expect_same(${LICENSE} LICENSE.txt --ignore-eol)
message(STATUS "${zip}: ${listing}")
