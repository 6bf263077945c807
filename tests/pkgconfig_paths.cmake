# brindlex_pkgconfig_flags(<result> PKG_CONFIG <pkg-config> PC_DIR <folder of brindlex.pc>
#                          ROOT <tree>)
# Runs `pkg-config --cflags --libs brindlex` with PKG_CONFIG_PATH=PC_DIR
# and checks that the flags name folders inside ROOT, the tree that holds
# the file: at least one -I and one -L, each below ROOT once "." and ".."
# are resolved. Sets <result> to the flags, as a list. For script mode
# (cmake -P).
function(brindlex_pkgconfig_flags result)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PKG_CONFIG;PC_DIR;ROOT" "")
  set(ENV{PKG_CONFIG_PATH} "${arg_PC_DIR}")
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  execute_process(COMMAND ${arg_PKG_CONFIG} --cflags --libs brindlex
                  RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs brindlex failed:\n${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  cmake_path(NORMAL_PATH arg_ROOT OUTPUT_VARIABLE root)
  set(seen)
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-([IL])(.+)$")
      list(APPEND seen ${CMAKE_MATCH_1})
      cmake_path(NORMAL_PATH CMAKE_MATCH_2 OUTPUT_VARIABLE folder)
      cmake_path(IS_PREFIX root "${folder}" NORMALIZE inside)
      if(NOT inside)
        message(FATAL_ERROR "pkg-config's ${flag} is not inside ${root}:\n${flags}")
      endif()
    endif()
  endforeach()
  if(NOT "I" IN_LIST seen OR NOT "L" IN_LIST seen)
    message(FATAL_ERROR "pkg-config gives no -I or no -L: ${flags}")
  endif()
  set(${result} "${flags}" PARENT_SCOPE)
endfunction()
