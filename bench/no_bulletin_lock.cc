// The programs as they were before the bulletin lock, for the benchmarks
// that measure what the lock costs and what it saves: linked ahead of the
// host library, these stand in for the lock's take and release, and do
// nothing.
#include "host/bulletin_lock.h"

namespace host {

int bulletin_lock_take(const char*, long, BulletinLock& lock) {
  lock = BulletinLock();
  return 0;
}

void bulletin_lock_release(BulletinLock& lock) { lock = BulletinLock(); }

}  // namespace host
