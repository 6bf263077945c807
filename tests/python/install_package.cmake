# Creates a fresh virtual environment at VENV with PYTHON and installs the
# package from PACKAGE_DIR into it as a user would, with pip; then makes the
# sdist and, from the sdist, the wheel, into DIST, for the tests to open.
# Every build runs without isolation, on the interpreter's own setuptools
# and wheel, and nothing is fetched from a package index.
file(REMOVE_RECURSE "${VENV}" "${DIST}")
execute_process(COMMAND "${PYTHON}" -m venv --system-site-packages "${VENV}"
  COMMAND_ERROR_IS_FATAL ANY)
set(pip "${VENV}/bin/python" -m pip --disable-pip-version-check)
execute_process(
  COMMAND ${pip} install --no-build-isolation --no-index --no-cache-dir "${PACKAGE_DIR}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${VENV}/bin/python" -c
    "import sys, setuptools.build_meta as backend; backend.build_sdist(sys.argv[1])" "${DIST}"
  WORKING_DIRECTORY "${PACKAGE_DIR}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB sdist "${DIST}/brindlex-*.tar.gz")
execute_process(
  COMMAND ${pip} wheel --no-build-isolation --no-index --no-cache-dir --no-deps
          --wheel-dir "${DIST}" "${sdist}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
