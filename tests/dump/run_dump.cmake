# Runs brindlex-dump and compares its exit status, and its standard output
# with an expected file. -DDUMP=<tool> -DARGS=<;-list> -DSTATUS=<n>
# -DOUTPUT=<file for its standard output>
# [-DEXPECTED=<file>] [-DSTDERR_MATCH=<regex>] [-DINPUT=<file for stdin>]
# [-DEMULATOR=<command that runs the tool, '|'-joined>]
string(REPLACE "|" ";" ARGS "${ARGS}")
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(input_args)
if(DEFINED INPUT)
  set(input_args INPUT_FILE ${INPUT})
endif()
# Standard output goes to a file, compared byte for byte: OUTPUT_VARIABLE
# and file(READ) both drop the CR of a CR LF.
execute_process(COMMAND ${EMULATOR} ${DUMP} ${ARGS} ${input_args}
                OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${OUTPUT} out)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "stdout differs from ${EXPECTED}:\n${out}")
  endif()
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  message(FATAL_ERROR "stderr does not match '${STDERR_MATCH}':\n${err}")
endif()
