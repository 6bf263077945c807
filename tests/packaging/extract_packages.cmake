# Unpacks Debian packages into an empty folder with dpkg-deb -x, as they
# would land below / when installed. Takes DPKG_DEB, PACKAGE_DIR, ROOT and
# PACKAGES (file names joined by '|').
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}")
string(REPLACE "|" ";" packages "${PACKAGES}")
foreach(package IN LISTS packages)
  execute_process(COMMAND ${DPKG_DEB} -x "${PACKAGE_DIR}/${package}" "${ROOT}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${package} failed")
  endif()
endforeach()
