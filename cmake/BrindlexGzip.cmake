# brindlex_gzip(<input> <output>): a build rule that writes <output>, the
# bytes of <input> compressed with gzip -9n. Without the file's name and
# time in the header, the same input always gives the same output, which
# Debian's reproducible packages need.
find_program(BRINDLEX_GZIP gzip REQUIRED)

function(brindlex_gzip input output)
  set(script ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${BRINDLEX_GZIP} -DINPUT=${input} -DOUTPUT=${output}
            -P ${script}
    DEPENDS ${input} ${script}
    VERBATIM)
endfunction()
