# CPack makes the Windows zip, set up by BrindlexWindowsPackage.cmake before
# this file is included. The Linux packages are the distribution's own:
# libbrindlex1, libbrindlex-dev and brindlex-tools are built from debian/
# with dpkg-buildpackage (debian/rules), and CPack has no part in them.
#
# Included from the top-level project only, so that a project that adds
# brindlex with add_subdirectory keeps its own CPack setup. include(CPack)
# happens here, once.
if(NOT WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "brindlex developers")
set(CPACK_PACKAGE_CONTACT "brindlex developers <dev@brindlex.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

include(CPack)
