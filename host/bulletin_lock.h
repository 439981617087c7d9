// The lock of a bulletin pair: one update of a pair at a time, among all the
// runs of either program on every node that shares the bulletin.
//
// The lock is an exclusive advisory lock on a small file of our own beside
// the plain bulletin (a link followed to the file it names), named after it:
// ".<name>.tobrax-lock". The file is created when missing and is never
// replaced or removed, so the lock outlives the renames that replace the
// bulletin files; the operating system releases it when its holder ends, in
// whatever way. No byte of the bulletins or of the BBS's files is locked.
// The lock file is opened without following a link and must be a regular
// file of the run's user or of the folder's owner (POSIX); a new one is
// open to the folder's owner and group only.
//
// A run that finds the lock held waits for it, at most the bound it is
// given; the configured bound is TOBRAX_LOCK_WAIT seconds, 30 when unset.
#pragma once

#include <cstdint>

#include "host/dos_path.h"
#include "host/link_target.h"

namespace host {

// The lock failed to come within its bound: another run held it all along.
inline constexpr int kLockWaitExpired = 110;

// Default bound on the wait for the lock, in milliseconds.
inline constexpr long kLockWaitDefaultMs = 30000;

// A taken lock also tells where the plain bulletin is: its host path with
// any link followed, and what was seen there, so that the run that
// replaces it looks it up once (text_create_locked).
struct BulletinLock {
  int handle = -1;  // the open lock file, a handle of the host's table; -1: none
  intptr_t plain_folder = -1;  // the plain bulletin's folder, held open by the
                               // walk that found it (POSIX; -1: none)
  FileFacts plain_facts;
  char plain_target[kHostPathSize] = {};  // empty unless taken; last, as a
                                          // run uses only its start
};

// The configured bound in milliseconds: TOBRAX_LOCK_WAIT (whole or decimal
// seconds, 0 for a single try) when it is set to such a number, otherwise
// kLockWaitDefaultMs.
long bulletin_lock_wait_ms();

// Takes the exclusive lock of the pair whose plain bulletin is dos_plain_path,
// waiting at most wait_ms for another holder to let go. 0 when held, or the
// errno-style reason it was not: kLockWaitExpired, or why the lock file could
// not be found, created or opened (among them a link chain that loops or
// is too long, a link that may not be followed, and a lock file that is a
// link, not a regular file or another account's: kAccessDenied).
int bulletin_lock_take(const char* dos_plain_path, long wait_ms,
                       BulletinLock& lock);

// Lets the lock go. Harmless when it is not held.
void bulletin_lock_release(BulletinLock& lock);

}  // namespace host
