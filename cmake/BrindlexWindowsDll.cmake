# brindlex_windows_self_contained(<target>): links a Windows program or DLL
# so that it runs with nothing of the toolchain beside it:
# - the GCC and C++ runtimes linked in, so that it imports only KERNEL32,
#   the C runtime and ADVAPI32 (for the stack canaries' guard: see the
#   toolchain files), and, for a program, brindlex.dll; stripped in the
#   optimised builds;
# - those runtimes of the win32 thread model when the toolchain names them
#   (BRINDLEX_MINGW_WIN32_RUNTIME_DIR), even though the compiler is the posix
#   one. The posix model's runtime brings winpthreads, which takes a TLS
#   index while a DLL loads and aborts the host when the process has none
#   left; the win32 model's needs none. The project's own objects call
#   nothing that depends on the thread model, so either runtime fits them.
function(brindlex_windows_self_contained target)
  target_link_options(${target} PRIVATE -static $<$<CONFIG:Release,MinSizeRel>:-s>)
  if(BRINDLEX_MINGW_WIN32_RUNTIME_DIR)
    target_link_directories(${target} PRIVATE ${BRINDLEX_MINGW_WIN32_RUNTIME_DIR})
  endif()
endfunction()

# brindlex_windows_dll(<target>): turns the shared library into brindlex.dll
# as a Windows host expects it:
# - exports from src/boundary/brindlex.def: the five functions by
#   undecorated name, with fixed ordinals, and nothing else;
# - named brindlex.dll, with the import library brindlex.lib beside the
#   definition file;
# - a version resource and its own manifest, generated from the project's
#   version and description and the licence's copyright line;
# - self-contained (brindlex_windows_self_contained).
#
# The import library is made by llvm-dlltool from the definition file, in
# place of the one GNU ld writes while linking. GNU ld's import objects lack
# the safe-exception-handler marker, so a Visual C++-style linker refuses
# them under /SAFESEH (lld-link's default for x86); llvm-dlltool's carry it,
# and GNU ld (-lbrindlex finds brindlex.lib) reads them too: one file for
# both. Its machine is the build's (BRINDLEX_DLLTOOL_MACHINE): import
# objects of the other width name symbols a linker does not look for.
find_program(BRINDLEX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
# The tests make import libraries of their own with it too.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(machine i386:x86-64)
else()
  set(machine i386)
endif()
set(BRINDLEX_DLLTOOL_MACHINE ${machine} CACHE INTERNAL "llvm-dlltool's -m for this build")

function(brindlex_windows_dll target)
  set(def_file ${PROJECT_SOURCE_DIR}/src/boundary/brindlex.def)
  set(windows_dir ${PROJECT_SOURCE_DIR}/src/boundary/windows)
  set(BRINDLEX_MANIFEST ${windows_dir}/brindlex.manifest)
  set(license ${PROJECT_SOURCE_DIR}/LICENSE)
  file(STRINGS ${license} BRINDLEX_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT BRINDLEX_COPYRIGHT)
    message(FATAL_ERROR "${license} has no line starting 'Copyright '")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license})
  set(resource_script ${CMAKE_CURRENT_BINARY_DIR}/brindlex.rc)
  configure_file(${windows_dir}/brindlex.rc.in ${resource_script} @ONLY)
  target_sources(${target} PRIVATE ${def_file} ${resource_script})
  # windres reads the manifest while compiling the script.
  set_source_files_properties(${resource_script} PROPERTIES OBJECT_DEPENDS ${BRINDLEX_MANIFEST})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    IMPORT_PREFIX ""
    IMPORT_SUFFIX ".lib"
    # For the package, which ships the definition file beside the import
    # library.
    BRINDLEX_DEF_FILE ${def_file})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${BRINDLEX_LLVM_DLLTOOL} -m ${BRINDLEX_DLLTOOL_MACHINE} -d ${def_file} -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "Writing the import library $<TARGET_LINKER_FILE_NAME:${target}> with llvm-dlltool"
    VERBATIM)
  brindlex_windows_self_contained(${target})
endfunction()
