# The hardening every Linux build of the project gets, the same flags as
# Debian's `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` on
# amd64 (and stack clash protection), so that a build by hand and the Debian packages are alike:
#   -fstack-protector-strong            canaries in functions with arrays or
#                                       address-taken locals
#   -fstack-clash-protection            a large stack frame is probed page
#                                       by page, never jumped over (not yet in
#                                       Debian 12's dpkg-buildflags, but
#                                       hardening-check asks for it)
#   -Wformat -Werror=format-security    no printf format from data
#   -D_FORTIFY_SOURCE=3                 checked memcpy, memset, printf... in
#                                       optimised builds; GCC 12 with glibc
#                                       2.36 takes level 3, which also checks
#                                       sizes known only at run time
#                                       (dpkg-buildflags still says 2). -O0
#                                       has nothing to check with and glibc
#                                       warns, so Debug builds go without.
#   -z relro -z now                     the whole GOT read-only after start
#   -z noexecstack                      a stack that is never executable
# PIE comes from Debian's compiler, which makes it by default. Control-flow
# protection (-fcf-protection) is left out: Debian 12's C start files carry
# no x86 feature note, so the linker drops IBT and SHSTK from every program
# and library anyway.
#
# BRINDLEX_HARDENING=OFF leaves the flags to whoever configures: the
# sanitizer, coverage and fuzz presets, whose runtimes bring their own.
# Directory-wide, so that every target of the project has them and a parent
# project that adds brindlex with add_subdirectory keeps its own flags.
set(brindlex_hardening_default OFF)
if(UNIX AND NOT APPLE AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(brindlex_hardening_default ON)
endif()
option(BRINDLEX_HARDENING "Build with stack protector, FORTIFY, full RELRO and no executable stack"
  ${brindlex_hardening_default})

if(BRINDLEX_HARDENING)
  add_compile_options(
    -fstack-protector-strong
    -fstack-clash-protection
    -Wformat -Werror=format-security
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endif()
