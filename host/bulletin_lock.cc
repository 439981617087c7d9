// The bulletin lock: where the lock file of a pair is, and the bounded wait
// for it, a series of tries kPauseMs apart (a run holds the lock for a few
// milliseconds, and a try costs one system call). The platform opens the
// lock file and makes each try (bulletin_lock_posix.cc,
// bulletin_lock_windows.cc, native_file.h); a held lock is a handle of the
// host's table.
#include "host/bulletin_lock.h"

#include "host/bounded_wait.h"
#include "host/bulletin_lock_parts.h"
#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/link_target.h"
#include "host/native_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr char kLockEnding[] = "lock";  // ".<name>.tobrax-lock"
constexpr long kLongestWaitSeconds = 24L * 60 * 60;  // a day
constexpr int64_t kPauseMs = 1;

int reason(int error) { return error != 0 ? error : kIoError; }

// The plain bulletin's host path, links followed, into lock.plain_target,
// and its folder, held open, into lock.plain_folder. No lock file is made
// beside a folder, a FIFO or a device: the pair could not be replaced
// anyway.
int take_target(const char* dos_plain_path, BulletinLock& lock) {
  detail::native_release_folder(lock.plain_folder);
  lock.plain_folder = detail::kNoNative;
  detail::Native folder = detail::kNoNative;
  int error = detail::find_target(dos_plain_path, lock.plain_target, kHostPathSize,
                                  &lock.plain_facts, &folder);
  lock.plain_folder = folder;
  if (error == 0 && !lock.plain_facts.file_or_nothing) error = kAccessDenied;
  return error;
}

void forget_target(BulletinLock& lock) {
  lock.plain_target[0] = '\0';
  detail::native_release_folder(lock.plain_folder);
  lock.plain_folder = detail::kNoNative;
}

// A lock file that is not there and cannot be made: the directory refuses
// new files, so it refuses the new bulletins too and no run can replace the
// pair in it. Such a run only reads the old bulletin and needs no lock.
bool nothing_to_lock(detail::Native folder, const char* path, int error) {
  return error == kAccessDenied && detail::name_missing_in(folder, path);
}

// Opens the lock file beside the target; *none when there is nothing to
// lock. Its path buffer lives in a frame of its own, apart from the deeper
// calls of the lookup before it.
[[gnu::noinline]] int open_lock_beside(detail::Native folder, const char* target,
                                       detail::Native* file, bool* none) {
  char path[kHostPathSize];
  int error = detail::name_beside(target, kLockEnding, path, sizeof path);
  if (error != 0) return error;
  error = detail::fault_point(Op::open, &error) ? reason(error)
                                                : detail::open_lock_file(folder, path, file);
  *none = error != 0 && nothing_to_lock(folder, path, error);
  return error;
}

// One counted try: 0 taken, busy while another holds it.
int try_lock(detail::Native file, bool& busy) {
  int injected = 0;
  if (detail::fault_point(Op::lock, &injected)) return reason(injected);
  const int result = detail::native_try_lock(file);
  busy = result == detail::kLockHeld;
  return busy ? kLockWaitExpired : result;
}

}  // namespace

long bulletin_lock_wait_ms() {
  return detail::seconds_setting_ms("TOBRAX_LOCK_WAIT", kLockWaitDefaultMs,
                                    kLongestWaitSeconds);
}

int bulletin_lock_take(const char* dos_plain_path, long wait_ms,
                       BulletinLock& lock) {
  // Reset in place: a fresh BulletinLock would be a second 4 KB on the stack.
  lock.handle = -1;
  lock.plain_target[0] = '\0';
  lock.plain_facts = FileFacts();
  int error = take_target(dos_plain_path, lock);
  if (error != 0) {
    forget_target(lock);
    return error;
  }
  detail::Native file = detail::kNoNative;
  bool none = false;
  error = open_lock_beside(lock.plain_folder, lock.plain_target, &file, &none);
  if (error != 0) {
    if (none) return 0;
    forget_target(lock);
    return reason(error);
  }
  int tries = 0;
  error = detail::retry_within(wait_ms, kPauseMs, [&](bool& busy) {
    ++tries;
    return try_lock(file, busy);
  });
  // Another run held the pair meanwhile: what it left is looked at anew.
  if (error == 0 && tries > 1) error = take_target(dos_plain_path, lock);
  if (error == 0) {
    lock.handle = detail::handle_adopt(file);
    if (lock.handle < 0) error = kTooManyOpen;
  }
  if (error != 0) {
    (void)detail::native_close(file);
    forget_target(lock);
  }
  return error;
}

void bulletin_lock_release(BulletinLock& lock) {
  detail::handle_forget(lock.handle);  // closing lets the lock go
  lock.handle = -1;
  detail::native_release_folder(lock.plain_folder);
  lock.plain_folder = detail::kNoNative;
}

}  // namespace host
