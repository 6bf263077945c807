# What `cmake --install` lays out: the header pair under include/, the
# shared library with its SONAME links under lib/ (on Windows the DLL under
# bin/ and its import library under lib/), and brindlex-dump under bin/.
install(TARGETS brindlex
  EXPORT brindlexTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES
    ${PROJECT_SOURCE_DIR}/include/brindlex.h
    ${PROJECT_BINARY_DIR}/include/brindlex_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(TARGET brindlex-dump)
  install(TARGETS brindlex-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
