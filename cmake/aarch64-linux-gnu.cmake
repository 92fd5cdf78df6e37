# Cross build for 64-bit ARM Linux (Raspberry Pi 4/5 and the like) with Debian's cross
# compiler (g++-aarch64-linux-gnu); the tests run under qemu-user (qemu-aarch64), which
# CTest and GoogleTest's test discovery use as the emulator:
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build/aarch64 && ctest --test-dir build/aarch64
# Without Qt and libpulse for the target this builds the signal core and its tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KAVO_AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KAVO_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KAVO_AARCH64_TRIPLE}-g++)

# Debian's cross libraries live here; look for the target's libraries and headers there
# only, and for programs on the build machine.
set(KAVO_AARCH64_SYSROOT /usr/${KAVO_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${KAVO_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${KAVO_AARCH64_SYSROOT})
