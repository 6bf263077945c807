# Configures the project from scratch as someone building it by hand would,
# in BINARY_DIR with GENERATOR and the compilers C_COMPILER, CXX_COMPILER:
#   CASE=library_only        tests off: GoogleTest is never looked for, and
#                            the library and brindlex-dump build
#   CASE=tests_without_gtest tests on, GoogleTest absent: configuring stops
#                            with a message that says what to install
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${BINARY_DIR}")
set(configure ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

if(CASE STREQUAL "library_only")
  execute_process(COMMAND ${configure} -DBRINDLEX_BUILD_TESTS=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring with BRINDLEX_BUILD_TESTS=OFF failed:\n${out}\n${err}")
  endif()
  # find_package(GTest) leaves GTest_DIR in the cache, found or not.
  file(STRINGS "${BINARY_DIR}/CMakeCache.txt" gtest_entries REGEX "^(GTest_DIR|GTEST_[A-Z_]+):")
  if(gtest_entries)
    message(FATAL_ERROR "a build without tests looked for GoogleTest: ${gtest_entries}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BINARY_DIR}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "building the library without tests failed:\n${out}\n${err}")
  endif()
  foreach(built src/libbrindlex.so tools/brindlex-dump/brindlex-dump)
    if(NOT EXISTS "${BINARY_DIR}/${built}")
      message(FATAL_ERROR "the build without tests made no ${built}")
    endif()
  endforeach()
elseif(CASE STREQUAL "tests_without_gtest")
  execute_process(COMMAND ${configure} -DBRINDLEX_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps the message's lines.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(status EQUAL 0 OR NOT err MATCHES "The tests need GoogleTest, which was not found \\(Debian: apt-get install libgtest-dev\\)\\. +To build only the library and brindlex-dump, configure with -DBRINDLEX_BUILD_TESTS=OFF\\.")
    message(FATAL_ERROR "configuring tests without GoogleTest gave status ${status}:\n${err}")
  endif()
else()
  message(FATAL_ERROR "build_by_hand.cmake: unknown CASE '${CASE}'")
endif()
