# 64-bit ARM Linux from an amd64 Debian with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 libraries installed multiarch (libfoo-dev:arm64, in /usr/lib/aarch64-linux-gnu), as in the
# cross root of scripts/arm64.sh. Programs built here run under qemu-user.
set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set (CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set (CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# ctest's tests and the build's own test discovery run arm64 programs through qemu; the arm64
# loader and libraries are where multiarch puts them, so qemu needs no other root.
find_program (HALVORTINE_QEMU NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set (CMAKE_CROSSCOMPILING_EMULATOR "${HALVORTINE_QEMU}")

# Headers and libraries of the arm64 architecture only; programs (juceaide, pkg-config) from the
# build machine. pkg-config answers for arm64.
set (CMAKE_FIND_ROOT_PATH /)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
