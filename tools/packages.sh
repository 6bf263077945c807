# The Debian packages each job needs; sourced by the job scripts. Each
# feature's test packages go on a line of their own.
# shellcheck shell=bash
BRINDLEX_BUILD_PACKAGES=(cmake ninja-build g++ make)
BRINDLEX_TEST_PACKAGES=("${BRINDLEX_BUILD_PACKAGES[@]}" libgtest-dev binutils python3)
# packaging: consumers through pkg-config, Debian packages (dpkg-shlibdeps
# needs dpkg-dev and file), the ctypes module.
BRINDLEX_TEST_PACKAGES+=(pkg-config dpkg-dev file python3)
