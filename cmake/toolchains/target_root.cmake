# What every cross toolchain file shares, once it has set TOBRAX_TARGET
# (the target triplet): the target's binutils, and the target's headers,
# libraries and packages looked for in Debian's /usr/<triplet> only (the
# programs that run in the build are the host's).
set(CMAKE_OBJCOPY ${TOBRAX_TARGET}-objcopy CACHE FILEPATH "objcopy of the target")
set(CMAKE_OBJDUMP ${TOBRAX_TARGET}-objdump CACHE FILEPATH "objdump of the target")
set(CMAKE_STRIP ${TOBRAX_TARGET}-strip CACHE FILEPATH "strip of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${TOBRAX_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
