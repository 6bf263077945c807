# Writes brindlex.pc while the project is installed, when the prefix is
# known: `cmake --install --prefix P` and CPack each get a file that names
# their own prefix. Called from the install script with BRINDLEX_PC_*
# set; BRINDLEX_PC_LIBDIR and BRINDLEX_PC_INCLUDEDIR are the install
# directories, relative to the prefix or absolute.
set(BRINDLEX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(pc_dir "${BRINDLEX_PC_LIBDIR}/pkgconfig")
foreach(kind LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${BRINDLEX_PC_${kind}}")
    set(BRINDLEX_PC_${kind} "\${prefix}/${BRINDLEX_PC_${kind}}")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${pc_dir}")
  set(pc_dir "${CMAKE_INSTALL_PREFIX}/${pc_dir}")
endif()

# One scratch copy per destination, so that installs to different places
# (a staging prefix and CPack's tree) may run side by side.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(scratch "${BRINDLEX_PC_SCRATCH}/${destination_key}/brindlex.pc")
configure_file("${BRINDLEX_PC_TEMPLATE}" "${scratch}" @ONLY)
# file(INSTALL) applies DESTDIR and records the file in the install manifest.
file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${scratch}")
