# Creates a fresh virtual environment at VENV with PYTHON and installs the
# package from PACKAGE_DIR into it as a user would, with pip. The build runs
# without isolation, on the interpreter's own setuptools and wheel, and
# nothing is fetched from a package index.
file(REMOVE_RECURSE "${VENV}")
execute_process(COMMAND "${PYTHON}" -m venv --system-site-packages "${VENV}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${VENV}/bin/python" -m pip install --no-build-isolation --no-index
          --no-cache-dir --disable-pip-version-check "${PACKAGE_DIR}"
  COMMAND_ERROR_IS_FATAL ANY)
