# Runs every other test of the build with the profile runtime writing to
# PROFILES, merges the profiles and prints the line and branch coverage of
# src/parser and src/boundary, then every line and branch never reached.
# Run with -DBUILD= -DSOURCE= -DPROFDATA= -DCOV= -DCTEST= -DOBJECTS=a|b|c.
set(profiles ${BUILD}/coverage-profiles)
file(REMOVE_RECURSE ${profiles})
file(MAKE_DIRECTORY ${profiles})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LLVM_PROFILE_FILE=${profiles}/%p.profraw
          ${CTEST} --test-dir ${BUILD} -E "^coverage_report$" -j 8 --output-on-failure
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a test failed under coverage")
endif()

file(GLOB raw ${profiles}/*.profraw)
execute_process(COMMAND ${PROFDATA} merge -sparse ${raw} -o ${profiles}/merged.profdata
                COMMAND_ERROR_IS_FATAL ANY)

string(REPLACE "|" ";" objects "${OBJECTS}")
set(object_args)
list(POP_FRONT objects first)
foreach(object IN LISTS objects)
  list(APPEND object_args -object ${object})
endforeach()
# The seam that fails on request is test code; the Windows layer is not
# built here.
set(scope -instr-profile=${profiles}/merged.profdata
    -ignore-filename-regex=memory_fault_injection|platform_windows
    ${first} ${object_args} ${SOURCE}/src/parser ${SOURCE}/src/boundary)

execute_process(COMMAND ${COV} report -show-branch-summary ${scope} COMMAND_ERROR_IS_FATAL ANY)

# Unreached lines and branches, from the lcov form of the same data.
execute_process(COMMAND ${COV} export -format=lcov ${scope}
                OUTPUT_VARIABLE lcov COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" records "${lcov}")
set(file "")
set(unreached "")
foreach(record IN LISTS records)
  if(record MATCHES "^SF:(.*)$")
    file(RELATIVE_PATH file ${SOURCE} "${CMAKE_MATCH_1}")
  elseif(record MATCHES "^DA:([0-9]+),0$")
    string(APPEND unreached "  ${file}:${CMAKE_MATCH_1}: line never run\n")
  elseif(record MATCHES "^BRDA:([0-9]+),[0-9]+,([0-9]+),(0|-)$")
    string(APPEND unreached "  ${file}:${CMAKE_MATCH_1}: branch ${CMAKE_MATCH_2} never taken\n")
  endif()
endforeach()
if(unreached STREQUAL "")
  message(STATUS "coverage: every line and branch was reached")
else()
  message(STATUS "coverage: not reached:\n${unreached}")
endif()
