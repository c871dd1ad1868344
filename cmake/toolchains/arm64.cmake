# SPDX-License-Identifier: GPL-3.0-or-later

# Debian arm64 (aarch64), cross-built on amd64 with Debian's cross compilers
# (crossbuild-essential-arm64) and the :arm64 multiarch libraries beside the
# machine's own. Programs the build runs, and the tests, start through
# qemu-user (qemu-arm64.cmake).
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
include ("${CMAKE_CURRENT_LIST_DIR}/qemu-arm64.cmake")
set (CMAKE_CROSSCOMPILING_EMULATOR ${VO3_QEMU_ARM64})

# Libraries and headers come from the arm64 multiarch folders (CMake looks in
# lib/aarch64-linux-gnu), programs from the machine's own.
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# JUCE's CMake files (the same for every machine) are only installed under the
# machine's own architecture; its build helper runs natively.
if (NOT DEFINED JUCE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
    set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")
endif()
