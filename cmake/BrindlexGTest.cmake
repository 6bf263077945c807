# GoogleTest for the tests, and only for them: the library and
# brindlex-dump build without it (BRINDLEX_BUILD_TESTS=OFF). A native build
# uses the installed package; a cross build compiles GoogleTest's sources
# with the cross compiler, since the installed libraries are built for this
# machine. Debian's googletest package ships the sources under
# /usr/src/googletest.
if(CMAKE_CROSSCOMPILING)
  set(BRINDLEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the cross compiler")
  if(NOT EXISTS ${BRINDLEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${BRINDLEX_GTEST_SOURCE_DIR} "
                        "(Debian: apt-get install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BRINDLEX_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "The tests need GoogleTest, which was not found "
                        "(Debian: apt-get install libgtest-dev). To build only the "
                        "library and brindlex-dump, configure with -DBRINDLEX_BUILD_TESTS=OFF.")
  endif()
endif()
