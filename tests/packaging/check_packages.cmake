# Checks the Debian packages in PACKAGE_DIR with dpkg-deb: each package's
# control fields, its exact file list (directories left out, links shown
# as "path -> target") and the files of its /usr/share/doc/<package>/; the
# library package's symbols, shlibs and trigger files; the pkg-config file.
# Takes DPKG_DEB, VERSION (the project's), DEBIAN_VERSION (the packages'),
# MAJOR, ARCH, LIBDIR (below /usr), CONFIG, GZIP, LICENSE, PKG_CONFIG,
# SCRATCH_DIR.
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
  set(deb "${PACKAGE_DIR}/${name}_${DEBIAN_VERSION}_${ARCH}.deb")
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
  set(expected_files ${expect_FILES}
    usr/share/doc/${name}/copyright usr/share/doc/${name}/changelog.Debian.gz
    usr/share/doc/${name}/changelog.gz)
  list(SORT expected_files)
  if(NOT files STREQUAL expected_files)
    string(REPLACE ";" "\n  " files "${files}")
    string(REPLACE ";" "\n  " expected_files "${expected_files}")
    fail("${name} holds\n  ${files}\nexpected\n  ${expected_files}")
  endif()
  check_documents(${name} "${deb}")
endfunction()

# check_documents(<name> <deb>): the copyright file is in the machine-readable
# format, with a licence for every file, and its licence text is LICENSE's;
# the newest entry of each changelog is this version.
function(check_documents name deb)
  set(root "${SCRATCH_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}")
  dpkg_deb(ignored -x "${deb}" "${root}")
  set(doc "${root}/usr/share/doc/${name}")
  file(READ "${doc}/copyright" copyright)
  if(NOT copyright MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
     OR NOT copyright MATCHES "\n\nFiles: \\*\nCopyright: [0-9]+ the brindlex developers\nLicense: Expat\n Permission is hereby granted")
    fail("${name}'s copyright file is not the machine-readable MIT (Expat) notice:\n${copyright}")
  endif()
  # The field's continuation lines: one space in front, " ." for an empty line.
  string(REGEX REPLACE "^.*\nLicense: Expat\n" "" field "${copyright}")
  string(REGEX REPLACE "(^|\n) \\.(\n|$)" "\\1\\2" field "${field}")
  string(REGEX REPLACE "(^|\n) " "\\1" field "${field}")
  file(READ "${LICENSE}" license)
  string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" license "${license}")
  string(STRIP "${field}" field)
  string(STRIP "${license}" license)
  if(NOT field STREQUAL license)
    fail("${name}'s copyright file does not hold LICENSE's terms:\n${field}")
  endif()
  foreach(case "changelog.Debian.gz|brindlex \\(${DEBIAN_VERSION}\\) " "changelog.gz|# Changes\n\n## ${VERSION} ")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 changelog)
    list(GET case 1 newest)
    execute_process(COMMAND ${GZIP} -dc "${doc}/${changelog}" OUTPUT_VARIABLE text
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT text MATCHES "^${newest}")
      fail("${name}'s ${changelog} does not start with this version:\n${text}")
    endif()
  endforeach()
endfunction()

set(lib usr/${LIBDIR})
set(runtime libbrindlex${MAJOR})
string(TOLOWER "${CONFIG}" config)
if(config STREQUAL "")
  set(config noconfig)
endif()

check_package(${runtime}
  FIELDS "Package: ${runtime}" "Version: ${DEBIAN_VERSION}" "Architecture: ${ARCH}" "Section: libs"
  FILES "${lib}/libbrindlex.so.${VERSION}"
        "${lib}/libbrindlex.so.${MAJOR} -> libbrindlex.so.${VERSION}")
check_package(libbrindlex-dev
  FIELDS "Package: libbrindlex-dev" "Version: ${DEBIAN_VERSION}" "Architecture: ${ARCH}"
         "Section: libdevel" "Depends: ${runtime} (= ${DEBIAN_VERSION})"
  FILES usr/include/brindlex.h usr/include/brindlex_version.h
        "${lib}/libbrindlex.so -> libbrindlex.so.${MAJOR}"
        ${lib}/cmake/brindlex/brindlexConfig.cmake
        ${lib}/cmake/brindlex/brindlexConfigVersion.cmake
        ${lib}/cmake/brindlex/brindlexTargets.cmake
        ${lib}/cmake/brindlex/brindlexTargets-${config}.cmake
        ${lib}/pkgconfig/brindlex.pc)
check_package(brindlex-tools
  FIELDS "Package: brindlex-tools" "Version: ${DEBIAN_VERSION}" "Architecture: ${ARCH}" "Section: utils"
  FILES usr/bin/brindlex-dump usr/share/man/man1/brindlex-dump.1.gz)

# brindlex-tools needs the library of this very version (and, from its ELF
# file, the C and C++ runtimes).
dpkg_deb(tools_depends --field "${PACKAGE_DIR}/brindlex-tools_${DEBIAN_VERSION}_${ARCH}.deb" Depends)
if(NOT tools_depends MATCHES "^${runtime} \\(= ${DEBIAN_VERSION}\\), .*libc6")
  fail("brindlex-tools depends on '${tools_depends}'")
endif()

# The library package tells packages built against it what to depend on:
# the symbols file, each function under its version node with the version
# that brought it (all five came with 1.0.5.2), and the shlibs file for
# tools that read no symbols.
set(runtime_deb "${PACKAGE_DIR}/${runtime}_${DEBIAN_VERSION}_${ARCH}.deb")
dpkg_deb(symbols --info "${runtime_deb}" symbols)
set(expected_symbols "libbrindlex.so.${MAJOR} ${runtime} #MINVER#\n* Build-Depends-Package: libbrindlex-dev\n")
foreach(symbol BRINDLEX_1.0 VyrGetTagData VyrGetTagDataSize VyrReleaseTagData VyrTagParse
               VyrbrindlexVer)
  string(APPEND expected_symbols " ${symbol}@BRINDLEX_1.0 1.0.5.2\n")
endforeach()
if(NOT symbols STREQUAL expected_symbols)
  fail("${runtime}'s symbols file says\n${symbols}")
endif()
dpkg_deb(shlibs --info "${runtime_deb}" shlibs)
if(NOT shlibs STREQUAL "libbrindlex ${MAJOR} ${runtime} (>= ${VERSION})\n")
  fail("${runtime}'s shlibs file says '${shlibs}'")
endif()

# Installing or removing the library package refreshes the loader's cache,
# through dpkg's trigger and no script of its own.
dpkg_deb(triggers --info "${runtime_deb}" triggers)
if(NOT triggers MATCHES "(^|\n)activate-noawait ldconfig\n")
  fail("${runtime}'s triggers file does not activate ldconfig:\n${triggers}")
endif()
dpkg_deb(control_files --info "${runtime_deb}")
if(control_files MATCHES " (postinst|postrm|preinst|prerm) ")
  fail("${runtime} has maintainer scripts:\n${control_files}")
endif()

# The pkg-config file names /usr, so that pkg-config recognises the
# system's folders and leaves them out: the flags are just the define and
# the library.
set(dev_root "${SCRATCH_DIR}/libbrindlex-dev")
file(STRINGS "${dev_root}/${lib}/pkgconfig/brindlex.pc" pc_prefix LIMIT_COUNT 1)
if(NOT pc_prefix STREQUAL "prefix=/usr")
  fail("the packaged brindlex.pc starts with '${pc_prefix}'")
endif()
set(ENV{PKG_CONFIG_PATH} "${dev_root}/${lib}/pkgconfig")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
foreach(variable PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS)
  unset(ENV{${variable}})
endforeach()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs brindlex
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT pc_flags STREQUAL "-DBRINDLEX_SHARED -lbrindlex")
  fail("pkg-config --cflags --libs brindlex on the packaged file gives '${pc_flags}'")
endif()
