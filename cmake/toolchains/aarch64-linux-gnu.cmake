# Cross build for 64-bit ARM Linux (Debian arm64, as on a Raspberry Pi 3, 4
# or 5) with Debian's cross compiler (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TOBRAX_TARGET aarch64-linux-gnu)
set(TOBRAX_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
