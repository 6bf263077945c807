# brindlex_warnings(<target>): the project's warning set, as errors when
# BRINDLEX_WARNINGS_AS_ERRORS is on (CI and every preset turn it on).
function(brindlex_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${BRINDLEX_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
      $<$<BOOL:${BRINDLEX_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()
