# Runs when brindlex-dump has been installed: drops its RUNPATH when the
# library is installed into one of the system library directories, where
# the loader finds it without one. Called from the install script with
# BRINDLEX_TOOL (the tool's path below the prefix), BRINDLEX_LIBDIR (the
# library directory, relative to the prefix or absolute) and
# BRINDLEX_SYSTEM_LIBRARY_DIRS set.
set(library_dir "${BRINDLEX_LIBDIR}")
if(NOT IS_ABSOLUTE "${library_dir}")
  set(library_dir "${CMAKE_INSTALL_PREFIX}/${library_dir}")
endif()
set(tool "${BRINDLEX_TOOL}")
if(NOT IS_ABSOLUTE "${tool}")
  set(tool "${CMAKE_INSTALL_PREFIX}/${tool}")
endif()
cmake_path(SET library_dir NORMALIZE "${library_dir}")
# (list(FIND): install scripts run under CMake's oldest policies.)
list(FIND BRINDLEX_SYSTEM_LIBRARY_DIRS "${library_dir}" system_dir_index)
if(NOT system_dir_index EQUAL -1)
  file(RPATH_REMOVE FILE "$ENV{DESTDIR}${tool}")
endif()
