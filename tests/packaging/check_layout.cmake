# Checks what `cmake --install` laid out in STAGING_DIR, and that every
# version and name in it comes from the project's version:
#   the header pair, the shared library under its real name with the SONAME
#   and development links, the SONAME inside it, the CMake package's version
#   rules, the pkg-config file, brindlex-dump run from the prefix on SAMPLE
#   (its output must be SAMPLE_EXPECTED), and its manual page.
# Takes VERSION, MAJOR, DESCRIPTION, LIBDIR, INCLUDEDIR, BINDIR, MANDIR,
# READELF, SIZEOF_VOID_P, SAMPLE, SAMPLE_EXPECTED, PKG_CONFIG.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../pkgconfig_paths.cmake)
function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

set(include "${STAGING_DIR}/${INCLUDEDIR}")
set(lib "${STAGING_DIR}/${LIBDIR}")
foreach(header brindlex.h brindlex_version.h)
  if(NOT EXISTS "${include}/${header}")
    fail("${include}/${header} is missing")
  endif()
endforeach()
file(STRINGS "${include}/brindlex_version.h" version_line REGEX "BRINDLEX_VERSION_STRING")
if(NOT version_line STREQUAL "#define BRINDLEX_VERSION_STRING \"${VERSION}\"")
  fail("brindlex_version.h says '${version_line}'")
endif()

# libbrindlex.so -> libbrindlex.so.MAJOR -> libbrindlex.so.VERSION (a file).
set(real_name libbrindlex.so.${VERSION})
set(soname libbrindlex.so.${MAJOR})
if(IS_SYMLINK "${lib}/${real_name}" OR NOT EXISTS "${lib}/${real_name}")
  fail("${lib}/${real_name} is not a regular file")
endif()
foreach(link_and_target "libbrindlex.so|${soname}" "${soname}|${real_name}")
  string(REPLACE "|" ";" pair "${link_and_target}")
  list(GET pair 0 link)
  list(GET pair 1 target)
  file(READ_SYMLINK "${lib}/${link}" points_to)
  if(NOT points_to STREQUAL target)
    fail("${lib}/${link} points to '${points_to}', not '${target}'")
  endif()
endforeach()
execute_process(COMMAND ${READELF} -d "${lib}/${real_name}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[${soname}\\]")
  fail("the SONAME of ${real_name} is not ${soname}:\n${dynamic}")
endif()

# CMake package: the same major version, this version or older, is enough.
set(CMAKE_SIZEOF_VOID_P ${SIZEOF_VOID_P})
set(version_file "${lib}/cmake/brindlex/brindlexConfigVersion.cmake")
foreach(case "1.0|TRUE" "1|TRUE" "${VERSION}|TRUE" "${MAJOR}.0.5|TRUE" "1.1|FALSE" "2.0|FALSE"
             "0.9|FALSE")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 PACKAGE_FIND_VERSION)
  list(GET case 1 expected)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include("${version_file}")
  if(NOT PACKAGE_VERSION STREQUAL VERSION)
    fail("brindlexConfigVersion.cmake gives version '${PACKAGE_VERSION}'")
  endif()
  if((PACKAGE_VERSION_COMPATIBLE AND NOT expected) OR (NOT PACKAGE_VERSION_COMPATIBLE AND expected))
    fail("find_package(brindlex ${PACKAGE_FIND_VERSION}): compatible is "
         "'${PACKAGE_VERSION_COMPATIBLE}', expected ${expected}")
  endif()
endforeach()

# pkg-config file: its flags lead into the staging tree, which it finds from
# its own folder.
set(pc "${lib}/pkgconfig/brindlex.pc")
brindlex_pkgconfig_flags(pc_flags PKG_CONFIG ${PKG_CONFIG} PC_DIR "${lib}/pkgconfig"
                         ROOT "${STAGING_DIR}")
file(STRINGS "${pc}" pc_lines)
foreach(expected_line "Version: ${VERSION}" "Description: ${DESCRIPTION}"
                      "Cflags: -I\${includedir} -DBRINDLEX_SHARED" "Libs: -L\${libdir} -lbrindlex")
  list(FIND pc_lines "${expected_line}" at)
  if(at EQUAL -1)
    fail("${pc} has no line '${expected_line}':\n${pc_lines}")
  endif()
endforeach()

# brindlex-dump runs from the prefix as installed, with no LD_LIBRARY_PATH:
# its RUNPATH leads from its own directory to the library's, and the loader
# takes the library from there. It prints the version it was built against
# and the one of the library it loaded, and dumps the sample block.
set(dump "${STAGING_DIR}/${BINDIR}/brindlex-dump")
file(RELATIVE_PATH library_from_tool "${STAGING_DIR}/${BINDIR}" "${lib}")
execute_process(COMMAND ${READELF} -d "${dump}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/${library_from_tool}\\]")
  fail("the installed brindlex-dump has no RUNPATH \$ORIGIN/${library_from_tool}:\n${dynamic}")
endif()
unset(ENV{LD_LIBRARY_PATH})
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
execute_process(COMMAND "${dump}" OUTPUT_VARIABLE loaded)
unset(ENV{LD_TRACE_LOADED_OBJECTS})
string(REPLACE "+" "\\+" staging_pattern "${STAGING_DIR}")
if(NOT loaded MATCHES "libbrindlex\\.so\\.${MAJOR} => ${staging_pattern}/${BINDIR}/${library_from_tool}/libbrindlex\\.so\\.${MAJOR} ")
  fail("the installed brindlex-dump does not load the installed library:\n${loaded}")
endif()
execute_process(COMMAND "${dump}" --version
  OUTPUT_VARIABLE dump_version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT dump_version STREQUAL "brindlex-dump ${VERSION} (library ${VERSION})\n")
  fail("brindlex-dump --version printed '${dump_version}' (status ${status})")
endif()
execute_process(COMMAND "${dump}" "${SAMPLE}" OUTPUT_VARIABLE dump_output RESULT_VARIABLE status)
file(READ "${SAMPLE_EXPECTED}" expected_output)
if(NOT status EQUAL 0 OR NOT dump_output STREQUAL expected_output)
  fail("the installed brindlex-dump ${SAMPLE} gave status ${status} and\n${dump_output}")
endif()

# The manual page, compressed.
set(manual "${STAGING_DIR}/${MANDIR}/man1/brindlex-dump.1.gz")
set(manual_magic)
if(EXISTS "${manual}")
  file(READ "${manual}" manual_magic LIMIT 2 HEX)
endif()
if(NOT manual_magic STREQUAL "1f8b")
  fail("${manual} is missing or not gzip-compressed")
endif()
