# 64-bit Windows (x64) with Debian's mingw-w64 cross compilers
# (g++-mingw-w64-x86-64); the rest is in mingw-w64.cmake.
#
# HIGH_ENTROPY_VA: the image may be placed anywhere in the 64-bit address
# space. (x64 exceptions are table-based: there is no SEH marking to make.)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(BRINDLEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(BRINDLEX_MINGW_PE_FLAGS --high-entropy-va)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
