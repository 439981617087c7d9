# What the ARM Linux toolchain files share; they set TOBRAX_TARGET (the
# target triplet), TOBRAX_QEMU (qemu-user's program for the target) and
# CMAKE_SYSTEM_PROCESSOR first. The programs link against Debian's cross
# packages in /usr/<triplet>, and run under qemu-user (cmake/qemu-run) in
# the build steps and in the tests, on the target's own Debian runtime.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TOBRAX_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TOBRAX_TARGET}-g++)
include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../qemu-run;${TOBRAX_QEMU}")
