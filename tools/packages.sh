# The Debian packages each job needs; sourced by the job scripts and by
# tools/ensure-packages, whose --set names stand beside each set. Each
# feature's test packages go on a line of their own.
# shellcheck shell=bash

# --set build: the library and brindlex-dump with the tests off.
BRINDLEX_BUILD_PACKAGES=(cmake ninja-build g++ make)

# --set linux: the dev and release presets with their tests: GoogleTest,
# nm and readelf, the Python package (pip-installed into a virtual
# environment without a package index: venv with its own pip, and the
# build backend), groff for the manual page's test.
BRINDLEX_LINUX_PACKAGES=("${BRINDLEX_BUILD_PACKAGES[@]}" libgtest-dev binutils python3)
BRINDLEX_LINUX_PACKAGES+=(python3-venv python3-setuptools python3-wheel)
BRINDLEX_LINUX_PACKAGES+=(groff-base)

# --set packaging: the packaging preset: consumers through pkg-config,
# Debian packages (dpkg-buildpackage in dpkg-dev with debhelper builds them
# from debian/, git lists the tree to copy and dates it; lintian checks
# them, diffoscope shows how two builds differ, man reads the manual page).
BRINDLEX_PACKAGING_PACKAGES=("${BRINDLEX_LINUX_PACKAGES[@]}" pkg-config dpkg-dev debhelper file git lintian diffoscope-minimal man-db)

# --set windows: the Windows DLLs, 32-bit and 64-bit: mingw-w64 cross
# compilers of each width (posix for the build, win32 for the runtime the
# DLL links), GoogleTest's sources for the cross build, 32-bit and 64-bit
# Wine to run the tests; llvm-dlltool (llvm)
# for the import library; clang-cl (clang-tools-14, with clang) and
# lld-link (lld) for the Visual C++-style host; pefile for the DLL's checks;
# pkg-config for the zip's pkg-config file.
BRINDLEX_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 googletest wine wine32:i386)
BRINDLEX_WINDOWS_PACKAGES+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64)
BRINDLEX_WINDOWS_PACKAGES+=(llvm clang clang-tools-14 lld python3-pefile pkg-config)

# --set test: everything tools/run-tests runs.
BRINDLEX_TEST_PACKAGES=("${BRINDLEX_PACKAGING_PACKAGES[@]}")
BRINDLEX_TEST_PACKAGES+=("${BRINDLEX_WINDOWS_PACKAGES[@]}")
# Robustness: clang with libFuzzer and its sanitizer runtimes (fuzz preset),
# llvm-cov and llvm-profdata (coverage preset), valgrind (valgrind preset).
# gcc's ASan, UBSan and TSan runtimes come with g++.
BRINDLEX_TEST_PACKAGES+=(clang llvm libclang-rt-14-dev valgrind)
# Benchmarks (tools/run-benchmarks and the bench workflow).
BRINDLEX_TEST_PACKAGES+=(libbenchmark-dev)
