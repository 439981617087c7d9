#pragma once
// What the tests of the ARM Linux cross builds meet under qemu-user, where
// an ARM machine would behave otherwise (TOBRAX_UNDER_QEMU_USER, set by the
// build for those builds).
namespace test_support {

// qemu-user runs the child of a posix_spawn as a plain fork: an exec that
// fails there ends the child with status 127 instead of failing the spawn,
// so a program that cannot be started looks like one that ended with 127.
inline constexpr bool kSpawnReportsExecFailure = !TOBRAX_UNDER_QEMU_USER;

}  // namespace test_support
