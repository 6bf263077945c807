# CPack: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr
# (the `packaging` preset) makes the Debian packages
#
#   libbrindlex1     the shared library (runtime component)
#   libbrindlex-dev  headers, the libbrindlex.so link, the CMake and
#                    pkg-config files (development); needs libbrindlex1 of
#                    the same version
#   brindlex-tools   brindlex-dump (tools); needs libbrindlex1
#
# brindlex-dump has a package of its own because a library package holds
# only the library: libbrindlex1 and a later libbrindlex2 must be
# installable side by side, which a /usr/bin file in both would prevent.
#
# Each package also carries, in /usr/share/doc/<package>/, the copyright
# file in Debian's machine-readable format (written from LICENSE), the
# Debian changelog (cmake/package/debian/changelog) and the project's
# CHANGELOG.md as the upstream changelog. These are installed only by
# component installs, as CPack makes them, not by a plain `cmake --install`.
#
# Included from the top-level project only, so that a project that adds
# brindlex with add_subdirectory keeps its own CPack setup. include(CPack)
# happens here, once: the Windows package's CPACK_* settings must be made
# before this file is included.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "brindlex developers")
set(CPACK_PACKAGE_CONTACT "brindlex developers <dev@brindlex.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(NOT WIN32)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  if(TARGET brindlex-dump)
    list(APPEND CPACK_COMPONENTS_ALL tools)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Version 1.0.5.2-1, the first Debian revision of 1.0.5.2. A package with
  # a revision keeps the Debian changelog as changelog.Debian.gz, beside the
  # project's own as changelog.gz; lintian holds a package without one to
  # a single changelog.gz.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(BRINDLEX_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  # Each package's summary is the first line of its own description; the
  # project's DESCRIPTION names the Windows DLL and stays out of them.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
  # Depends: from the ELF files (dpkg-shlibdeps), plus the exact version
  # of the library package for the packages built beside it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  # brindlex-dump needs libbrindlex.so.1, which is in no installed package
  # yet: dpkg-shlibdeps finds it where it was built.
  get_target_property(brindlex_library_dir brindlex LIBRARY_OUTPUT_DIRECTORY)
  if(NOT brindlex_library_dir)
    get_target_property(brindlex_library_dir brindlex BINARY_DIR)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${brindlex_library_dir})

  set(brindlex_debian_soname_package libbrindlex${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${brindlex_debian_soname_package})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # A shlibs file in the library's package, so that packages built against
  # the library get "Depends: libbrindlex1 (>= this version)".
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # ldconfig through dpkg's trigger, as Debian's own library packages do
  # (CPack also adds postinst and postrm scripts that call it).
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/package/debian/triggers)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(brindlex_debian_about
    "brindlex splits a tag block taken from a monitor profile into one record
per tag and answers each tag's size and value bytes through a plain C
interface, with one parser per calling thread.")
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "monitor profile tag block parser - shared library
${brindlex_debian_about}

This package holds the shared library, libbrindlex.so.${PROJECT_VERSION_MAJOR}.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbrindlex-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "monitor profile tag block parser - development files
${brindlex_debian_about}

This package holds the C header, the libbrindlex.so link and the files
that CMake's find_package(brindlex) and pkg-config read.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME brindlex-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "print the tags of a monitor profile tag block
brindlex-dump parses a tag block from a file or standard input with the
brindlex library and prints every tag it holds with its size and value
bytes, as text or as JSON. Its exit status tells whether the block parsed.")

  include(BrindlexDebianDocs)
endif()

include(CPack)
