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
set(CPACK_SYSTEM_NAME win32)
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
# include(CPack) comes once, in BrindlexPackage.
