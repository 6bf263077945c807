# 32-bit Windows with Debian's mingw-w64 cross compilers (g++-mingw-w64-i686).
#
# The compilers of the posix thread model: the test suite uses std::thread,
# which the win32 thread model of GCC 12 does not provide. Programs are
# linked statically so that they run (under Wine or on Windows) without the
# toolchain's runtime DLLs beside them.
#
# The DLL links the win32 thread model's runtime instead (see
# cmake/BrindlexWindowsDll.cmake); BRINDLEX_MINGW_WIN32_RUNTIME_DIR says where
# it is.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(BRINDLEX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINDLEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRINDLEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

execute_process(COMMAND ${BRINDLEX_MINGW_TRIPLET}-gcc-win32 -print-libgcc-file-name
                OUTPUT_VARIABLE win32_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE win32_status)
if(win32_status EQUAL 0 AND EXISTS "${win32_libgcc}")
  get_filename_component(win32_runtime_dir "${win32_libgcc}" DIRECTORY)
  set(BRINDLEX_MINGW_WIN32_RUNTIME_DIR "${win32_runtime_dir}" CACHE PATH
      "libstdc++ and libgcc of the win32 thread model, for the DLL")
endif()
