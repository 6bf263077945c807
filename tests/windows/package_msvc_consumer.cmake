# The Visual C++-style host (msvc_style_host.c) against the unpacked ZIP:
# clang-cl compiles it for TARGET (i686- or x86_64-pc-windows-msvc), as C or
# as C++, with /W4 /WX and the packaged header; lld-link links it with its
# own defaults, /SAFESEH among them on x86, against the packaged import
# library (found through
# /LIBPATH: a path that starts with '/' would read as an option); it then runs
# with the packaged DLL beside it. /GS- and /NODEFAULTLIB because there is
# no C runtime to link: the host has its own entry point, and a kernel32
# import library made here from kernel32.def.
# -DCLANG_CL=<clang-cl> -DLLD_LINK=<lld-link> -DDLLTOOL=<llvm-dlltool>
# -DMACHINE=<llvm-dlltool's machine: i386 or i386:x86-64>
# -DTARGET=<clang-cl's target triple> -DLANGUAGE=C|CXX -DROOT=<the unpacked package's top folder>
# -DSOURCE=<msvc_style_host.c> -DKERNEL32_DEF=<kernel32.def> -DWORK=<scratch folder>
# -DEMULATOR=<command that runs a Windows program, '|'-joined>
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "'${command}' failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

if(LANGUAGE STREQUAL "C")
  set(language_option /TC)
else()
  set(language_option /TP)
endif()
run(${CLANG_CL} --target=${TARGET} /nologo ${language_option} /W4 /WX /GS-
    /DBRINDLEX_SHARED /I${ROOT}/include /c /Fohost.obj -- ${SOURCE})
# x64 names carry no decoration: the definition file's goes.
if(MACHINE STREQUAL "i386")
  set(kernel32_def ${KERNEL32_DEF})
else()
  file(READ ${KERNEL32_DEF} definitions)
  string(REGEX REPLACE "@[0-9]+" "" definitions "${definitions}")
  set(kernel32_def ${WORK}/kernel32.def)
  file(WRITE ${kernel32_def} "${definitions}")
endif()
run(${DLLTOOL} -m ${MACHINE} -k -d ${kernel32_def} -l kernel32.lib)
run(${LLD_LINK} /nologo /NODEFAULTLIB /ENTRY:HostEntry /SUBSYSTEM:CONSOLE
    /LIBPATH:${ROOT}/lib host.obj brindlex.lib kernel32.lib /OUT:host.exe)

file(COPY ${ROOT}/bin/brindlex.dll DESTINATION ${WORK})
run(${EMULATOR} ${WORK}/host.exe)
if(NOT output STREQUAL "the five functions answered as expected\n")
  message(FATAL_ERROR "host.exe printed:\n${output}")
endif()
message(STATUS "${output}")
