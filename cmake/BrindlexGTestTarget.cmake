# brindlex_gtest(<name> SOURCES <file>... [LIBS <library>...] [LABELS <label>...])
# declares a GoogleTest program and its tests: the executable from SOURCES,
# linked with LIBS, GoogleTest's main and the shared test helpers
# (tests/support), built with the project's warnings, its tests found by
# running it before the tests run (so that a cross build finds them under
# its emulator) and given LABELS.
include(GoogleTest)

function(brindlex_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS;LABELS")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "brindlex_gtest(${name}): no SOURCES")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} brindlex_test_support GTest::gtest_main)
  brindlex_warnings(${name})
  # Under an emulator, the first program listed also starts the emulator's
  # session (Wine: its server and services), which on a loaded 2-core
  # machine takes longer than the 5 seconds CMake allows by default.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(timeout 60)
  else()
    set(timeout 5)
  endif()
  if(arg_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout}
      PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout})
  endif()
endfunction()
