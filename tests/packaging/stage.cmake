# Installs the build into an empty staging prefix, as `cmake --install
# --prefix` would for a user.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGING_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGING_DIR}"
    --config "${CONFIG}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing into ${STAGING_DIR} failed")
endif()
