# What both MinGW-w64 toolchain files share; they set TOBRAX_MINGW (the
# target triplet) and CMAKE_SYSTEM_PROCESSOR first. Debian's posix thread
# model compilers; the test programs run under Wine (cmake/wine-run), in a
# Wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOBRAX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOBRAX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOBRAX_MINGW}-windres)
set(TOBRAX_TARGET ${TOBRAX_MINGW})
include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)

# Single .exe files: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
