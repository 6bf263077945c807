# Writes brindlex.pc while the project is installed, when the prefix is
# known. Called from the install script with BRINDLEX_PC_* set;
# BRINDLEX_PC_LIBDIR and BRINDLEX_PC_INCLUDEDIR are the install
# directories, relative to the prefix or absolute.
#
# With BRINDLEX_PC_RELOCATABLE on, the file names its prefix relative to its
# own folder (${pcfiledir}), so that it stays true wherever the tree is
# unpacked or copied: the Windows zip, a `cmake --install --prefix` tree
# that is moved. Off, it names the install prefix itself (the Debian
# package's /usr). Directories given as absolute paths stay absolute.
set(pc_dir "${BRINDLEX_PC_LIBDIR}/pkgconfig")
foreach(kind LIBDIR INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${BRINDLEX_PC_${kind}}")
    set(BRINDLEX_PC_${kind} "\${prefix}/${BRINDLEX_PC_${kind}}")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${pc_dir}")
  set(pc_dir "${CMAKE_INSTALL_PREFIX}/${pc_dir}")
endif()
# A relative --prefix is relative to the working folder, as file(INSTALL)
# takes it.
get_filename_component(absolute_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(absolute_pc_dir "${pc_dir}" ABSOLUTE)
file(RELATIVE_PATH pc_dir_to_prefix "${absolute_pc_dir}" "${absolute_prefix}")
string(REGEX REPLACE "/$" "" pc_dir_to_prefix "${pc_dir_to_prefix}")
if(BRINDLEX_PC_RELOCATABLE)
  set(BRINDLEX_PC_PREFIX "\${pcfiledir}")
  if(pc_dir_to_prefix)
    string(APPEND BRINDLEX_PC_PREFIX "/${pc_dir_to_prefix}")
  endif()
else()
  set(BRINDLEX_PC_PREFIX "${absolute_prefix}")
endif()

# One scratch copy per destination, so that installs to different places
# (a staging prefix and CPack's tree) may run side by side.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(scratch "${BRINDLEX_PC_SCRATCH}/${destination_key}/brindlex.pc")
configure_file("${BRINDLEX_PC_TEMPLATE}" "${scratch}" @ONLY)
# file(INSTALL) applies DESTDIR and records the file in the install manifest.
file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${scratch}")
