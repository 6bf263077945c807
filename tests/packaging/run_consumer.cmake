# Configures, builds and runs one consumer project from scratch, the way a
# developer who uses the installed library would, and checks that it found
# the library where it was meant to and printed the right versions and bytes.
#
#   SOURCE_DIR, BINARY_DIR   the consumer project and a build folder for it
#   CONFIGURE_ARGS           extra configure arguments, joined by '|'
#   SHELL_COMMAND            if given, built with this shell command instead,
#                            run in BINARY_DIR with the project's main.c there
#   PKG_CONFIG_PATH, PKG_CONFIG_SYSROOT_DIR, LD_LIBRARY_PATH
#                            set in the environment if given
#   FOUND_VARIABLE, FOUND_UNDER   if given, a cache entry that must name a
#                            path below FOUND_UNDER (where the package was found)
#   VERSION                  the version the program must print twice
cmake_minimum_required(VERSION 3.25)
foreach(name SOURCE_DIR BINARY_DIR VERSION)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "run_consumer.cmake: ${name} is not set")
  endif()
endforeach()
foreach(name PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR LD_LIBRARY_PATH)
  if(DEFINED ${name})
    set(ENV{${name}} "${${name}}")
  endif()
endforeach()
string(REPLACE "|" ";" configure_args "${CONFIGURE_ARGS}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "'${command}' failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${BINARY_DIR}")
if(DEFINED SHELL_COMMAND)
  file(COPY "${SOURCE_DIR}/main.c" DESTINATION "${BINARY_DIR}")
  execute_process(COMMAND sh -c "${SHELL_COMMAND}" WORKING_DIRECTORY "${BINARY_DIR}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'${SHELL_COMMAND}' failed (${status})")
  endif()
else()
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" ${configure_args})
  run(${CMAKE_COMMAND} --build "${BINARY_DIR}")
endif()

if(DEFINED FOUND_VARIABLE)
  file(STRINGS "${BINARY_DIR}/CMakeCache.txt" entry REGEX "^${FOUND_VARIABLE}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" found "${entry}")
  string(FIND "${found}/" "${FOUND_UNDER}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${FOUND_VARIABLE} is '${found}', not below '${FOUND_UNDER}'")
  endif()
endif()

run("${BINARY_DIR}/tag_reader")
message("${output}")
string(REPLACE "." "\\." version "${VERSION}")
if(NOT output MATCHES "^built against ${version}, loaded ${version}\ntag 1: 2 bytes: aa bb\n$")
  message(FATAL_ERROR "unexpected output from tag_reader")
endif()
