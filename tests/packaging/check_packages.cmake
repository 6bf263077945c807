# Checks the Debian packages in PACKAGE_DIR with dpkg-deb: each package's
# control fields and its exact file list (directories left out, links shown
# as "path -> target").
# Takes DPKG_DEB, VERSION, MAJOR, ARCH, LIBDIR (below /usr), CONFIG.
cmake_minimum_required(VERSION 3.25)
function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

function(dpkg_deb out)
  execute_process(COMMAND ${DPKG_DEB} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "dpkg-deb ${command} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# check_package(<name> FIELDS <Field: value>... FILES <entry>...)
function(check_package name)
  cmake_parse_arguments(PARSE_ARGV 1 expect "" "" "FIELDS;FILES")
  set(deb "${PACKAGE_DIR}/${name}_${VERSION}_${ARCH}.deb")
  if(NOT EXISTS "${deb}")
    fail("${deb} was not made")
    return()
  endif()
  dpkg_deb(control --field "${deb}")
  string(REPLACE "\n" ";" control_lines "${control}")
  foreach(field IN LISTS expect_FIELDS)
    list(FIND control_lines "${field}" at)
    if(at EQUAL -1)
      fail("${name}: no control line '${field}' in:\n${control}")
    endif()
  endforeach()

  dpkg_deb(listing --contents "${deb}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(files)
  foreach(line IN LISTS listing)
    # "-rw-r--r-- root/root 6092 2026-01-01 00:00 ./usr/include/brindlex.h"
    if(line MATCHES "^[-l][^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT files)
  set(expected_files ${expect_FILES})
  list(SORT expected_files)
  if(NOT files STREQUAL expected_files)
    string(REPLACE ";" "\n  " files "${files}")
    string(REPLACE ";" "\n  " expected_files "${expected_files}")
    fail("${name} holds\n  ${files}\nexpected\n  ${expected_files}")
  endif()
endfunction()

set(lib usr/${LIBDIR})
set(runtime libbrindlex${MAJOR})
string(TOLOWER "${CONFIG}" config)
if(config STREQUAL "")
  set(config noconfig)
endif()

check_package(${runtime}
  FIELDS "Package: ${runtime}" "Version: ${VERSION}" "Architecture: ${ARCH}" "Section: libs"
  FILES "${lib}/libbrindlex.so.${VERSION}"
        "${lib}/libbrindlex.so.${MAJOR} -> libbrindlex.so.${VERSION}")
check_package(libbrindlex-dev
  FIELDS "Package: libbrindlex-dev" "Version: ${VERSION}" "Architecture: ${ARCH}"
         "Section: libdevel" "Depends: ${runtime} (= ${VERSION})"
  FILES usr/include/brindlex.h usr/include/brindlex_version.h
        "${lib}/libbrindlex.so -> libbrindlex.so.${MAJOR}"
        ${lib}/cmake/brindlex/brindlexConfig.cmake
        ${lib}/cmake/brindlex/brindlexConfigVersion.cmake
        ${lib}/cmake/brindlex/brindlexTargets.cmake
        ${lib}/cmake/brindlex/brindlexTargets-${config}.cmake
        ${lib}/pkgconfig/brindlex.pc)
check_package(brindlex-tools
  FIELDS "Package: brindlex-tools" "Version: ${VERSION}" "Architecture: ${ARCH}" "Section: utils"
  FILES usr/bin/brindlex-dump)

# brindlex-tools needs the library of this very version (and, from its ELF
# file, the C and C++ runtimes).
dpkg_deb(tools_depends --field "${PACKAGE_DIR}/brindlex-tools_${VERSION}_${ARCH}.deb" Depends)
if(NOT tools_depends MATCHES "^${runtime} \\(= ${VERSION}\\), .*libc6")
  fail("brindlex-tools depends on '${tools_depends}'")
endif()

# The library package tells packages built against it what to depend on.
dpkg_deb(shlibs --info "${PACKAGE_DIR}/${runtime}_${VERSION}_${ARCH}.deb" shlibs)
if(NOT shlibs STREQUAL "libbrindlex ${MAJOR} ${runtime} (>= ${VERSION})\n")
  fail("${runtime}'s shlibs file says '${shlibs}'")
endif()

# Installing or removing the library package refreshes the loader's cache.
dpkg_deb(triggers --info "${PACKAGE_DIR}/${runtime}_${VERSION}_${ARCH}.deb" triggers)
if(NOT triggers MATCHES "\nactivate-noawait ldconfig\n")
  fail("${runtime}'s triggers file does not activate ldconfig:\n${triggers}")
endif()
foreach(script postinst postrm)
  dpkg_deb(maintainer_script --info "${PACKAGE_DIR}/${runtime}_${VERSION}_${ARCH}.deb" ${script})
  if(NOT maintainer_script MATCHES "ldconfig")
    fail("${runtime}'s ${script} does not run ldconfig:\n${maintainer_script}")
  endif()
endforeach()
