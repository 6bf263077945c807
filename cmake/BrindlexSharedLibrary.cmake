# brindlex_shared_library(<target> VERSION_SCRIPT <file>): the link rules of
# a shared library that exports the C interface and nothing else.
# - BRINDLEX_EXPORTS while it is built and BRINDLEX_SHARED for whatever
#   links it, so that the header marks the functions exported or imported;
# - every other symbol hidden, inline functions included;
# - on ELF platforms, the version script lists what is exported and under
#   which version, and the link fails on any undefined symbol
#   (--no-undefined, -z defs), so that a missing dependency shows at build
#   time and not when a host loads the library. Windows builds take their
#   exports from a definition file instead (BrindlexWindowsDll.cmake).
function(brindlex_shared_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_SCRIPT" "")
  target_compile_definitions(${target} PRIVATE BRINDLEX_EXPORTS INTERFACE BRINDLEX_SHARED)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32)
    if(NOT arg_VERSION_SCRIPT)
      message(FATAL_ERROR "brindlex_shared_library(${target}): no VERSION_SCRIPT")
    endif()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${arg_VERSION_SCRIPT}"
      "LINKER:--no-undefined"
      "LINKER:-z,defs")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_VERSION_SCRIPT})
  endif()
endfunction()
