# Cross build for 32-bit ARM Linux (Debian armhf, as Raspberry Pi OS's
# 32-bit image) with Debian's cross compiler (g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TOBRAX_TARGET arm-linux-gnueabihf)
set(TOBRAX_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
