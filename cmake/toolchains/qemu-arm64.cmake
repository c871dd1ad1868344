# SPDX-License-Identifier: GPL-3.0-or-later

# How arm64 programs start here: through qemu-user, named outright (binfmt may
# not be set up). Their libraries are the arm64 multiarch ones when Debian's
# libc6:arm64 is installed (then the loader must be its twin, from /), else
# the cross compiler's own copy.
if (EXISTS /lib/ld-linux-aarch64.so.1)
    set (VO3_QEMU_ARM64 qemu-aarch64-static -L /)
else()
    set (VO3_QEMU_ARM64 qemu-aarch64-static -L /usr/aarch64-linux-gnu)
endif()
