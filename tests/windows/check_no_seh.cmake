# An x86 image marked NO_SEH must register no structured exception handler.
# A handler is registered by linking a record into the chain whose head is
# the thread block's first word, fs:0; so no instruction of FILES may touch
# fs:0. (fs:0x18, the block's own address, and the thread slots are fine.)
# -DOBJDUMP=<objdump of the toolchain> -DFILES=<image>|<image>...
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(image IN LISTS FILES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${image}
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT listing MATCHES "\tret")
    message(FATAL_ERROR "${OBJDUMP} -d ${image} failed (${status}):\n${err}")
  endif()
  string(REGEX MATCHALL "[^\n]*%fs:[^\n]*" fs_lines "${listing}")
  set(uses)
  foreach(line IN LISTS fs_lines)
    if(line MATCHES "%fs:0x0(,|$)")
      list(APPEND uses "${line}")
    endif()
  endforeach()
  if(uses)
    string(REPLACE ";" "\n" uses "${uses}")
    message(FATAL_ERROR "${image} is marked NO_SEH but touches fs:0:\n${uses}")
  endif()
  message(STATUS "${image}: no instruction touches fs:0")
endforeach()
