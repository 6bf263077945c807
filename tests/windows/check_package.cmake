# Builds the Windows ZIP with CPack and checks that it holds exactly the
# files a Windows developer gets, and that the DLL in it is the built one.
# -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DWORK=<scratch folder>
# -DNAME=<package file name, no .zip> -DDLL=<built brindlex.dll>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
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
  ${NAME}/README.txt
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

file(MAKE_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DLL} ${WORK}/unpacked/${NAME}/bin/brindlex.dll
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the DLL in ${zip} is not ${DLL}")
endif()
message(STATUS "${zip}: ${listing}")
