# The Debian packages each job needs; sourced by the job scripts. Each
# feature's test packages go on a line of their own.
# shellcheck shell=bash
BRINDLEX_BUILD_PACKAGES=(cmake ninja-build g++ make)
BRINDLEX_TEST_PACKAGES=("${BRINDLEX_BUILD_PACKAGES[@]}" libgtest-dev binutils python3)
# Robustness: clang with libFuzzer and its sanitizer runtimes (fuzz preset),
# llvm-cov and llvm-profdata (coverage preset), valgrind (valgrind preset).
# gcc's ASan, UBSan and TSan runtimes come with g++.
BRINDLEX_TEST_PACKAGES+=(clang llvm libclang-rt-14-dev valgrind)
