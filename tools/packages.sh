# The Debian packages each job needs; sourced by the job scripts. Each
# feature's test packages go on a line of their own.
# shellcheck shell=bash
BRINDLEX_BUILD_PACKAGES=(cmake ninja-build g++ make)
BRINDLEX_TEST_PACKAGES=("${BRINDLEX_BUILD_PACKAGES[@]}" libgtest-dev binutils python3)
BRINDLEX_TEST_PACKAGES+=(libbenchmark-dev)
