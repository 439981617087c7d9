#pragma once
// What the tests of the ARM Linux cross builds meet under qemu-user, where
// an ARM machine would behave otherwise (TOBRAX_UNDER_QEMU_USER and, for
// the 32-bit build under qemu-arm, TOBRAX_UNDER_QEMU_ARM, set by the build).
namespace test_support {

// qemu-user runs the child of a posix_spawn as a plain fork: an exec that
// fails there ends the child with status 127 instead of failing the spawn,
// so a program that cannot be started looks like one that ended with 127.
inline constexpr bool kSpawnReportsExecFailure = !TOBRAX_UNDER_QEMU_USER;

// qemu-arm (Debian's 7.2) loses the children of a 32-bit program: a forked
// child that ends through exit() dies of SIGSEGV, and children started from
// several threads at once bring the emulator down.
inline constexpr bool kForkedChildrenSurvive = !TOBRAX_UNDER_QEMU_ARM;

}  // namespace test_support
