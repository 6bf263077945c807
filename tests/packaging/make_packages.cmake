# Builds the Debian packages as the distribution does, with
# `dpkg-buildpackage -b` on a copy of the source tree in BUILD_ROOT (so the
# tree itself stays clean), and copies the .debs into an empty PACKAGE_DIR.
# Takes SOURCE_DIR, BUILD_ROOT, PACKAGE_DIR, DPKG_BUILDPACKAGE, and GIT if
# found.
#
# The copy holds what git would commit (tracked files and new ones it does
# not ignore) when SOURCE_DIR is a git tree, and everything but build/
# otherwise. SOURCE_DATE_EPOCH, every timestamp in the packages, is the
# last commit's date in a git tree; outside one dpkg-buildpackage takes the
# date of the newest debian/changelog entry. The environment is pinned to
# what changes the packages' bytes and nothing of the caller's leaks in.
cmake_minimum_required(VERSION 3.25)
foreach(name SOURCE_DIR BUILD_ROOT PACKAGE_DIR DPKG_BUILDPACKAGE)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "make_packages.cmake: ${name} is not set")
  endif()
endforeach()

set(tree "${BUILD_ROOT}/brindlex")
file(REMOVE_RECURSE "${BUILD_ROOT}" "${PACKAGE_DIR}")
file(MAKE_DIRECTORY "${tree}" "${PACKAGE_DIR}")

set(in_git FALSE)
if(GIT)
  # A tree of its own, not one unpacked into some other repository's folder.
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  file(REAL_PATH "${SOURCE_DIR}" source_real)
  if(status EQUAL 0 AND top STREQUAL source_real)
    set(in_git TRUE)
  endif()
endif()
if(in_git)
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" files "${listing}")
  foreach(file IN LISTS files)
    # A file deleted but not yet committed is still listed.
    if(file AND EXISTS "${SOURCE_DIR}/${file}")
      get_filename_component(folder "${file}" DIRECTORY)
      file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${tree}/${folder}")
    endif()
  endforeach()
  execute_process(COMMAND ${GIT} -C "${SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
else()
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE_DIR}")
  file(COPY "${SOURCE_DIR}/" DESTINATION "${tree}" REGEX "^${source_pattern}/build$" EXCLUDE)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# Unsigned, no -dbgsym packages; the build's own -j is no part of the bytes.
set(ENV{DEB_BUILD_OPTIONS} "noautodbgsym parallel=2")
foreach(variable DEB_BUILD_PROFILES DEB_BUILD_MAINT_OPTIONS CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
                 MAKEFLAGS LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH)
  unset(ENV{${variable}})
endforeach()
set(ENV{LC_ALL} C.UTF-8)
set(ENV{TZ} UTC)
execute_process(COMMAND ${DPKG_BUILDPACKAGE} -b --no-sign
  WORKING_DIRECTORY "${tree}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-buildpackage -b failed (${status}):\n${out}\n${err}")
endif()
file(GLOB debs "${BUILD_ROOT}/*.deb")
if(NOT debs)
  message(FATAL_ERROR "dpkg-buildpackage made no .deb:\n${out}\n${err}")
endif()
file(COPY ${debs} DESTINATION "${PACKAGE_DIR}")
