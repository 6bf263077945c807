# CPack's post-build script for the Windows zip: writes each package again
# with reproducible_zip.py, dated CPACK_BRINDLEX_SOURCE_DATE_EPOCH, so that
# two builds of one commit give the same zip.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(
    COMMAND ${CPACK_BRINDLEX_PYTHON} ${CPACK_BRINDLEX_REPRODUCIBLE_ZIP}
            ${package} ${CPACK_BRINDLEX_SOURCE_DATE_EPOCH}
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reproducible_zip.py ${package} failed (${status}):\n${error}")
  endif()
endforeach()
