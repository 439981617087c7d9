# Cross build for 32-bit ARM Linux (Debian armhf, as Raspberry Pi OS's
# 32-bit image) with Debian's cross compiler (g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TOBRAX_TARGET arm-linux-gnueabihf)
set(TOBRAX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes where passing a structure changed in GCC 7.1 on this target
# (-Wpsabi): everything here is built by one compiler, so the notes say
# nothing. (The package preset gives its own flags, with the same option.)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
