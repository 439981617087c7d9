# What both MinGW-w64 toolchain files share; they set TOBRAX_MINGW (the
# target triplet) and CMAKE_SYSTEM_PROCESSOR first. Debian's posix thread
# model compilers; the test programs run under Wine (cmake/wine-run), in a
# Wine prefix of the build's own.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOBRAX_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOBRAX_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOBRAX_MINGW}-windres)
set(CMAKE_OBJDUMP ${TOBRAX_MINGW}-objdump CACHE FILEPATH "objdump of the target")
set(CMAKE_STRIP ${TOBRAX_MINGW}-strip CACHE FILEPATH "strip of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${TOBRAX_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Single .exe files: the C and C++ runtimes and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
