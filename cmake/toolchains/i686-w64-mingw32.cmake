# 32-bit Windows (x86) with Debian's mingw-w64 cross compilers
# (g++-mingw-w64-i686); the rest is in mingw-w64.cmake.
#
# NO_SEH: the image registers no structured exception handler. Debian's
# i686 GCC unwinds C++ exceptions with DWARF tables, not with handlers
# chained from fs:0, so there is no handler for a SafeSEH table to list.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(BRINDLEX_MINGW_TRIPLET i686-w64-mingw32)
set(BRINDLEX_MINGW_PE_FLAGS --no-seh)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
