# Runs one command and checks its exit status, its standard output against
# an expected file, byte for byte, and its standard error against a regular
# expression.
#   -DDUMP=<program> -DARGS=<arguments joined by '|'> -DSTATUS=<n>
#   -DACTUAL=<file that receives standard output> | -DSTDOUT_TO=<a device, such as /dev/full>
#   [-DEXPECTED=<file>] [-DSTDERR_MATCH=<regex>] [-DINPUT=<file for stdin>]
#   [-DEMULATOR=<command that runs DUMP, joined by '|'>], in a cross build
# Standard output goes through a file, not a variable, because raw values
# hold any byte, NUL included, and because OUTPUT_VARIABLE and file(READ)
# drop the CR of a CR LF.
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(input_args)
if(DEFINED INPUT)
  set(input_args INPUT_FILE ${INPUT})
endif()
if(DEFINED STDOUT_TO)
  set(output ${STDOUT_TO})
else()
  set(output ${ACTUAL})
endif()
execute_process(COMMAND ${EMULATOR} ${DUMP} ${ARGS} ${input_args}
                OUTPUT_FILE ${output} ERROR_VARIABLE err RESULT_VARIABLE status)
set(out "(sent to ${output})")
if(DEFINED ACTUAL)
  file(READ ${ACTUAL} out)
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "stdout (${ACTUAL}) differs from ${EXPECTED}:\n${out}")
  endif()
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  message(FATAL_ERROR "stderr does not match '${STDERR_MATCH}':\n${err}")
endif()
