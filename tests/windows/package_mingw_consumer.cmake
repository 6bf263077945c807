# A mingw-w64 host built against the unpacked ZIP the way its README says,
# with nothing but pkg-config's flags: those must name the unpacked tree,
# and the host must then run with the DLL beside it. The host is the C
# consumer of the installed library's tests.
# -DPKG_CONFIG=<pkg-config> -DROOT=<the unpacked package's top folder>
# -DCC=<mingw-w64 C compiler> -DSOURCE=<main.c> -DWORK=<scratch folder>
# -DEMULATOR=<command that runs a Windows program, '|'-joined>
# -DVERSION=<the version the host must print twice>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../pkgconfig_paths.cmake)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

brindlex_pkgconfig_flags(flags PKG_CONFIG ${PKG_CONFIG} PC_DIR ${ROOT}/lib/pkgconfig ROOT ${ROOT})
set(program ${WORK}/tag_reader.exe)
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -pedantic -Werror ${SOURCE} ${flags} -o ${program}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
list(JOIN flags " " shown_flags)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CC} ${SOURCE} ${shown_flags} failed:\n${out}\n${err}")
endif()

file(COPY ${ROOT}/bin/brindlex.dll DESTINATION ${WORK})
execute_process(COMMAND ${EMULATOR} ${program} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "." "\\." version "${VERSION}")
if(NOT status EQUAL 0 OR NOT out MATCHES "^built against ${version}, loaded ${version}\ntag 1: 2 bytes: aa bb\n$")
  message(FATAL_ERROR "tag_reader.exe: status ${status}, printed:\n${out}\n${err}")
endif()
message(STATUS "built with: ${shown_flags}\n${out}")
