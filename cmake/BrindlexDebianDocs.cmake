# What Debian wants in /usr/share/doc/<package>/ of each package made from
# the components runtime, development and tools:
#   copyright            machine-readable, its notice and licence text taken
#                        from LICENSE ("Expat" is the format's name for MIT)
#   changelog.Debian.gz  cmake/package/debian/changelog
#   changelog.gz         CHANGELOG.md, the project's own changes
# The changelogs are compressed at build time (brindlex_gzip). Installed
# with EXCLUDE_FROM_ALL: a component install (CPack) has them, a plain
# `cmake --install` does not.
include(BrindlexGzip)

set(license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
file(READ ${license_file} license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE does not read as the MIT licence: no copyright line, "
                      "or no permission text after it")
endif()
set(brindlex_copyright "${CMAKE_MATCH_1}")
# The licence text as a field's continuation lines: each line indented by
# one space, an empty line written " .".
string(STRIP "${CMAKE_MATCH_2}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " brindlex_license_text " ${license_text}")

set(debian_docs ${PROJECT_BINARY_DIR}/package/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/debian/copyright.in ${debian_docs}/copyright @ONLY)
brindlex_gzip(${PROJECT_SOURCE_DIR}/cmake/package/debian/changelog ${debian_docs}/changelog.Debian.gz)
brindlex_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_docs}/changelog.gz)
add_custom_target(brindlex-debian-docs ALL
  DEPENDS ${debian_docs}/changelog.Debian.gz ${debian_docs}/changelog.gz)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.Debian.gz ${debian_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()
