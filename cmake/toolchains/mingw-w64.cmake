# What the two Windows toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and BRINDLEX_MINGW_TRIPLET, then includes this file. Debian's mingw-w64
# cross compilers (g++-mingw-w64-i686, g++-mingw-w64-x86-64).
#
# The compilers of the posix thread model: the test suite uses std::thread,
# which the win32 thread model of GCC 12 does not provide. Programs are
# linked statically so that they run (under Wine or on Windows) without the
# toolchain's runtime DLLs beside them.
#
# The DLL links the win32 thread model's runtime instead (see
# cmake/BrindlexWindowsDll.cmake); BRINDLEX_MINGW_WIN32_RUNTIME_DIR says where
# it is.
#
# Every program and DLL of the build, those it ships and those its tests
# run, is built the same way:
# - hardened: stack canaries (-fstack-protector-strong; under -static the
#   guard's code comes from libssp.a, which seeds the guard through
#   ADVAPI32's random number functions), and the PE flags a Windows
#   checker looks for stated rather than left to ld's defaults: a
#   relocatable image (DYNAMIC_BASE), a non-executable stack and heap
#   (NX_COMPAT), plus what the toolchain file of each width adds
#   (BRINDLEX_MINGW_PE_FLAGS);
# - reproducible: no link time in the image (--no-insert-timestamp), the
#   linker's own preferred load address in place of one it would hash from
#   the output's path (--disable-auto-image-base; the loader moves the image
#   anyway), and the source and build folders mapped to fixed names in whatever the
#   compiler writes down (-ffile-prefix-map), so that two builds of one
#   commit in two folders give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${BRINDLEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRINDLEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(source_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(BRINDLEX_MINGW_COMPILE_FLAGS
  "-fstack-protector-strong -ffile-prefix-map=${source_root}=brindlex -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
set(CMAKE_C_FLAGS_INIT "${BRINDLEX_MINGW_COMPILE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${BRINDLEX_MINGW_COMPILE_FLAGS}")
list(JOIN BRINDLEX_MINGW_PE_FLAGS "," pe_flags)
set(BRINDLEX_MINGW_LINK_FLAGS
  "-fstack-protector-strong -Wl,--dynamicbase,--nxcompat,${pe_flags},--no-insert-timestamp,--disable-auto-image-base")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${BRINDLEX_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${BRINDLEX_MINGW_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${BRINDLEX_MINGW_LINK_FLAGS}")

execute_process(COMMAND ${BRINDLEX_MINGW_TRIPLET}-gcc-win32 -print-libgcc-file-name
                OUTPUT_VARIABLE win32_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE win32_status)
if(win32_status EQUAL 0 AND EXISTS "${win32_libgcc}")
  get_filename_component(win32_runtime_dir "${win32_libgcc}" DIRECTORY)
  set(BRINDLEX_MINGW_WIN32_RUNTIME_DIR "${win32_runtime_dir}" CACHE PATH
      "libstdc++ and libgcc of the win32 thread model, for the DLL")
endif()
