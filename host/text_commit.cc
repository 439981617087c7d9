// Putting a pair of new text files in place of the old pair, so that a
// failure at any step leaves the old pair whole and no new file behind.
//
// The steps: each new file is written out, takes its old file's owner and
// permission bits (POSIX), is flushed to disk and closed, and takes its old
// file's attributes (Windows). Then the old first file gets a second name
// (a hard link; moved aside where the file system has none), the new first
// file is moved over the old one, and the new second file over its old one.
// When that last move fails, the old first file returns over the new one.
// Removing new files and second names is clean-up, never a step that can
// fail the commit. How each step is done is the platform's
// (text_commit_posix.cc, text_commit_windows.cc).
//
// Windows replaces no file that another program holds open (a caller
// reading the bulletin on another node): the run waits for both old files
// to be free, and each move is tried again, for a bounded time
// (TOBRAX_REPLACE_WAIT seconds, 5 when unset); then the commit fails like a
// failed write.
#include <cerrno>

#include "host/bounded_wait.h"
#include "host/fault_point.h"
#include "host/file_io.h"
#include "host/native_file.h"
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

constexpr int kNameAttempts = 100;
constexpr long kDefaultReplaceWaitMs = 5000;
constexpr long kLongestReplaceWaitSeconds = 3600;
constexpr int64_t kRetryPauseMs = 20;

// The old first file kept under a second name while the pair is replaced.
struct OldFile {
  char path[kHostPathSize];
  bool kept = false;   // path names the old file
  bool moved = false;  // the old file left its own name (no second name possible)
};

int reason(int error) { return error != 0 ? error : kIoError; }

// A step, tried again while another program holds its file up.
template <typename Step>
int held_up(Step step) {
  const long wait_ms = detail::seconds_setting_ms(
      "TOBRAX_REPLACE_WAIT", kDefaultReplaceWaitMs, kLongestReplaceWaitSeconds);
  return detail::retry_within(wait_ms, kRetryPauseMs, step);
}

// One counted rename-class step: the switch, then the step.
template <typename Step>
int counted(Step step) {
  int injected = 0;
  if (detail::fault_point(Op::rename, &injected)) return reason(injected);
  return held_up(step);
}

void sync_new_file(TextWriter& writer) {
  int injected = 0;
  if (detail::fault_point(Op::sync, &injected)) {
    detail::text_fail(writer, injected);
    return;
  }
  const int error = detail::native_sync(detail::handle_native(writer.handle));
  if (error != 0) detail::text_fail(writer, error);
}

// Writes, flushes and closes a new file; 0, or the reason it failed.
int finish_new_file(TextWriter& writer) {
  if (writer.handle < 0) {
    detail::text_fail(writer, EBADF);
    return writer.error;
  }
  detail::text_flush(writer);
  if (!writer.failed) detail::take_old_owner_and_mode(writer);
  if (!writer.failed) sync_new_file(writer);
  if (close_file(writer.handle) != 0) detail::text_fail(writer, errno);
  writer.handle = -1;
  if (!writer.failed) detail::take_old_attributes(writer);
  return writer.failed ? writer.error : 0;
}

// Waits until the old file may be replaced. 0 when free or missing.
int await_replaceable(const TextWriter& writer) {
  if (!writer.old.present) return 0;
  return held_up([&](bool& busy) {
    return detail::probe_replaceable(writer.folder, writer.target, busy);
  });
}

// The old file's second name, when the file can have none: it is moved
// aside instead.
int move_aside(detail::Native folder, const char* target, OldFile& old_file) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error = detail::sibling_name(target, old_file.path, kHostPathSize);
    if (error != 0) return error;
    if (!detail::name_missing_in(folder, old_file.path)) continue;
    const int moved = counted([&](bool& busy) {
      return detail::move_to_free_name(folder, target, old_file.path, busy);
    });
    old_file.kept = old_file.moved = moved == 0;
    return moved;
  }
  return EEXIST;
}

// Gives the old first file a second name. 0 with old_file.kept false when
// there is no old file.
int keep_old_file(const TextWriter& first, OldFile& old_file) {
  if (!first.old.present) return 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int error = detail::sibling_name(first.target, old_file.path, kHostPathSize);
    if (error != 0) return error;
    const int linked = counted([&](bool& busy) {
      return detail::link_name(first.folder, first.target, old_file.path, busy);
    });
    if (linked == 0) {
      old_file.kept = true;
      return 0;
    }
    if (detail::no_hard_links(linked)) return move_aside(first.folder, first.target, old_file);
    if (linked != EEXIST) return linked;
  }
  return EEXIST;
}

void put_back(detail::Native folder, const char* from, const char* to) {
  (void)held_up([&](bool& busy) { return detail::rename_over(folder, from, to, busy); });
}

// The first move failed: the old first file is where it was, or is put
// back there.
void let_old_file_go(detail::Native folder, const char* target, const OldFile& old_file) {
  if (!old_file.kept) return;
  if (old_file.moved) {
    put_back(folder, old_file.path, target);
  } else {
    detail::remove_file(folder, old_file.path);
  }
}

// The second move failed: the old first file returns over the new one.
// Should even that fail, its second name stays: better a stray file than a
// lost bulletin.
void restore_old_file(detail::Native folder, const char* target, const OldFile& old_file) {
  if (old_file.kept) {
    put_back(folder, old_file.path, target);
  } else {
    detail::remove_file(folder, target);
  }
}

int move_over(detail::Native folder, const char* from, const char* to) {
  return counted([&](bool& busy) { return detail::rename_over(folder, from, to, busy); });
}

// Both new files are on disk; puts them in place of the old ones.
int replace_pair(TextWriter& first, TextWriter& second) {
  int error = await_replaceable(first);
  if (error == 0) error = await_replaceable(second);
  if (error != 0) return error;
  OldFile old_first;
  error = keep_old_file(first, old_first);
  if (error != 0) return error;
  error = move_over(first.folder, first.temp, first.target);
  if (error != 0) {
    let_old_file_go(first.folder, first.target, old_first);
    return error;
  }
  first.temp[0] = '\0';
  error = move_over(second.folder, second.temp, second.target);
  if (error != 0) {
    restore_old_file(first.folder, first.target, old_first);
    return error;
  }
  second.temp[0] = '\0';
  if (old_first.kept) detail::remove_file(first.folder, old_first.path);
  detail::pair_in_place(first.folder, first.target, second.folder, second.target);
  return 0;
}

}  // namespace

int text_commit_pair(TextWriter& first, TextWriter& second) {
  const int first_error = finish_new_file(first);
  const int second_error = finish_new_file(second);
  int error = first_error != 0 ? first_error : second_error;
  if (error == 0) error = replace_pair(first, second);
  text_discard(first);
  text_discard(second);
  return error;
}

int text_commit(TextWriter& writer) {
  int error = finish_new_file(writer);
  if (error == 0) error = await_replaceable(writer);
  if (error == 0) error = move_over(writer.folder, writer.temp, writer.target);
  if (error == 0) {
    writer.temp[0] = '\0';
    detail::pair_in_place(writer.folder, writer.target, writer.folder, writer.target);
  }
  text_discard(writer);
  return error;
}

}  // namespace host
