# The Windows package: a ZIP (cpack -G ZIP in the build folder) holding what
# a Windows developer needs to call the DLL and nothing else:
#   bin/brindlex.dll            the library
#   bin/brindlex-dump.exe       the tool that prints a block's tags (when built)
#   lib/brindlex.lib            its import library, for Visual C++-style
#                               linkers and GNU ld alike
#   lib/brindlex.def            the definition file it was linked with
#   include/brindlex.h          the header, with include/brindlex_version.h
#   lib/cmake/brindlex/, lib/pkgconfig/brindlex.pc   for find_package and pkg-config
#   README.txt, LICENSE.txt
# The DLL, tool, import library and headers are installed by
# BrindlexInstall. The text files get Windows line ends.
#
# One zip per width, named for it: brindlex-<version>-win32.zip from the x86
# build, brindlex-<version>-win64.zip from the x64 one. A program loads only
# DLLs of its own width; otherwise the two hold the same things.
#
# Reproducible: CPack's zip is written again (packaging/windows/
# reproducible_zip.py) with its entries in name order and dated
# SOURCE_DATE_EPOCH when the environment names one at configure time, else
# the time of the source tree's last commit.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(BRINDLEX_WINDOWS_WIDTH 64-bit)
  set(BRINDLEX_WINDOWS_MACHINE x64)
  set(BRINDLEX_WINDOWS_MINGW x86_64-w64-mingw32)
  set(BRINDLEX_WINDOWS_CONVENTION "in x64's one calling convention")
  set(CPACK_SYSTEM_NAME win64)
else()
  set(BRINDLEX_WINDOWS_WIDTH 32-bit)
  set(BRINDLEX_WINDOWS_MACHINE x86)
  set(BRINDLEX_WINDOWS_MINGW i686-w64-mingw32)
  set(BRINDLEX_WINDOWS_CONVENTION "all caller-pops (__cdecl)")
  set(CPACK_SYSTEM_NAME win32)
endif()
install(FILES $<TARGET_PROPERTY:brindlex,BRINDLEX_DEF_FILE> DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE WIN32)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT development)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE WIN32)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION . COMPONENT runtime)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(BRINDLEX_WINDOWS_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${BRINDLEX_WINDOWS_PACKAGE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# One archive of the library, what compiles against it and brindlex-dump
# (component "tools"), when it is built.
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET brindlex-dump)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  set(epoch 0)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(epoch ${commit_time})
    endif()
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_BRINDLEX_SOURCE_DATE_EPOCH ${epoch})
set(CPACK_BRINDLEX_PYTHON ${Python3_EXECUTABLE})
set(CPACK_BRINDLEX_REPRODUCIBLE_ZIP ${PROJECT_SOURCE_DIR}/packaging/windows/reproducible_zip.py)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/windows/reproducible_zip.cmake)
# include(CPack) comes once, in BrindlexPackage.
