# What `cmake --install` lays out: the header pair under include/, the
# shared library with its SONAME links under the library directory (on
# Windows the DLL under bin/ and its import library under lib/),
# brindlex-dump under bin/ with its manual page, and the files that let
# other projects find the library: a CMake package and a pkg-config file.
#
# Components: runtime (the shared library), development (headers, the
# unversioned link, the CMake and pkg-config files), tools (brindlex-dump
# and its manual page).
include(CMakePackageConfigHelpers)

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
  get_target_property(brindlex_manual_page brindlex-dump BRINDLEX_MANUAL_PAGE)
  if(brindlex_manual_page)
    install(FILES ${brindlex_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
  # The tool's RUNPATH leads from bin/ to the library. Where the library
  # lands in a system library directory, which the loader searches anyway
  # (a /usr install), the RUNPATH is dropped: the prefix is known only at
  # install time. The system directories are CMake's for the platform, each
  # also with the multiarch subdirectory. (The Debian packages build with
  # CMAKE_SKIP_RPATH and have none to drop: debian/rules.)
  if(UNIX AND NOT APPLE)
    set(brindlex_system_library_dirs)
    foreach(dir IN LISTS CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
      list(APPEND brindlex_system_library_dirs ${dir})
      if(CMAKE_LIBRARY_ARCHITECTURE)
        list(APPEND brindlex_system_library_dirs ${dir}/${CMAKE_LIBRARY_ARCHITECTURE})
      endif()
    endforeach()
    install(CODE "
      set(BRINDLEX_TOOL \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:brindlex-dump>\")
      set(BRINDLEX_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
      set(BRINDLEX_SYSTEM_LIBRARY_DIRS \"${brindlex_system_library_dirs}\")
      include(\"${PROJECT_SOURCE_DIR}/cmake/package/install_tool_runpath.cmake\")"
      COMPONENT tools)
  endif()
endif()

# CMake package: find_package(brindlex 1.0) gives the imported target
# brindlex::brindlex. Any 1.x satisfies a request for 1.y with y <= x.
set(BRINDLEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/brindlex)
set(brindlex_config_template ${PROJECT_SOURCE_DIR}/cmake/package/brindlexConfig.cmake.in)
configure_package_config_file(${brindlex_config_template}
  ${PROJECT_BINARY_DIR}/package/brindlexConfig.cmake
  INSTALL_DESTINATION ${BRINDLEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/brindlexConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(EXPORT brindlexTargets
  NAMESPACE brindlex::
  DESTINATION ${BRINDLEX_CMAKE_DIR}
  COMPONENT development)
install(FILES
    ${PROJECT_BINARY_DIR}/package/brindlexConfig.cmake
    ${PROJECT_BINARY_DIR}/brindlexConfigVersion.cmake
  DESTINATION ${BRINDLEX_CMAKE_DIR}
  COMPONENT development)

# The same package straight from the build tree, for brindlex_DIR=<build dir>.
export(EXPORT brindlexTargets
  NAMESPACE brindlex::
  FILE ${PROJECT_BINARY_DIR}/brindlexTargets.cmake)
configure_package_config_file(${brindlex_config_template}
  ${PROJECT_BINARY_DIR}/brindlexConfig.cmake
  INSTALL_DESTINATION ${PROJECT_BINARY_DIR}
  INSTALL_PREFIX ${PROJECT_BINARY_DIR})

# pkg-config file. By default it finds its prefix from its own folder, so
# that it holds wherever the installed tree is unpacked or moved (the
# Windows zip, a `cmake --install --prefix` tree). The way from that folder
# to the prefix depends on the prefix when the library directory is
# absolute, and `cmake --install --prefix` and CPack choose the prefix only
# at install time, so the file is written then
# (cmake/package/install_pkgconfig.cmake). A distribution's package
# (debian/rules) turns BRINDLEX_PKGCONFIG_RELOCATABLE off and gets the
# prefix written out, prefix=/usr, whose folders pkg-config recognises as
# the system's and leaves out of the flags.
option(BRINDLEX_PKGCONFIG_RELOCATABLE
  "brindlex.pc finds its prefix from its own folder (\${pcfiledir}); OFF writes the install prefix" ON)
install(CODE "
  set(BRINDLEX_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/package/brindlex.pc.in\")
  set(BRINDLEX_PC_SCRATCH \"${PROJECT_BINARY_DIR}/package\")
  set(BRINDLEX_PC_NAME \"${PROJECT_NAME}\")
  set(BRINDLEX_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(BRINDLEX_PC_VERSION \"${PROJECT_VERSION}\")
  set(BRINDLEX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(BRINDLEX_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(BRINDLEX_PC_RELOCATABLE \"${BRINDLEX_PKGCONFIG_RELOCATABLE}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/package/install_pkgconfig.cmake\")"
  COMPONENT development)
