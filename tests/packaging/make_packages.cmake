# Makes the Debian packages of the build into an empty PACKAGE_DIR.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PACKAGE_DIR}")
execute_process(COMMAND ${CPACK} -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
    -C "${CONFIG}" -B "${PACKAGE_DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed")
endif()
