// The programs as they were before the bulletin lock, for the benchmarks
// that measure what the lock costs and what it saves: linked ahead of the
// host library, these stand in for the whole of the lock (its bound, its
// take and its release). Taking it only finds the plain bulletin, as the
// writer expects of a taken lock; no lock file is made or locked.
#include "host/bulletin_lock.h"
#include "host/native_file.h"
#include "host/text_writer_parts.h"

namespace host {

long bulletin_lock_wait_ms() { return 0; }

int bulletin_lock_take(const char* dos_plain_path, long, BulletinLock& lock) {
  lock = BulletinLock();
  detail::Native folder = detail::kNoNative;
  const int error = detail::find_target(dos_plain_path, lock.plain_target, kHostPathSize,
                                        &lock.plain_facts, &folder);
  lock.plain_folder = folder;
  if (error != 0) lock.plain_target[0] = '\0';
  return error;
}

void bulletin_lock_release(BulletinLock& lock) {
  detail::native_release_folder(lock.plain_folder);
  lock = BulletinLock();
}

}  // namespace host
