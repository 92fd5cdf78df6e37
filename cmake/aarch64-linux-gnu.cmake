# Cross build for 64-bit ARM Linux (Raspberry Pi 4/5 and the like) with Debian's cross
# compiler (g++-aarch64-linux-gnu) and Debian's multiarch libraries for arm64
# (`scripts/install-deps arm64`: Qt, libpulse, libsndfile, libpipewire, GoogleTest);
# the tests run under qemu-user (qemu-aarch64), which CTest and GoogleTest's test
# discovery use as the emulator:
#   cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build/aarch64 && ctest --test-dir build/aarch64
# Without those libraries for arm64 this builds the signal core and its tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KAVO_AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KAVO_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KAVO_AARCH64_TRIPLE}-g++)

# Multiarch: the target's libraries and CMake packages are in /usr/lib/aarch64-linux-gnu,
# beside the build machine's, and the headers are shared in /usr/include. CMake looks in
# the folder of this architecture only; programs are the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${KAVO_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KAVO_AARCH64_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Qt's build tools (moc, rcc, uic) come from the build machine's Qt.
if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Prefix of the build machine's Qt and its tools")
endif()

# qemu runs the target's programs with the arm64 loader and libraries of this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
