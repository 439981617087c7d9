// Putting a pair of new text files in place of the old pair, so that a
// failure at any step leaves the old pair whole and no new file behind.
//
// The steps: each new file is written out, flushed to disk and closed, and
// takes its old file's permission bits or attributes. Then the old first
// file gets a second name, the new first file is moved over the old one,
// and the new second file over its old one. When that last move fails, the
// old first file returns over the new one. Removing new files and second
// names is clean-up, never a step that can fail the commit. How each step
// is done is the platform's (text_commit_posix.cc, text_commit_windows.cc).
#include "host/text_commit_parts.h"
#include "host/text_file.h"
#include "host/text_writer_parts.h"

namespace host {

namespace {

// Both new files are on disk; puts them in place of the old ones.
int replace_pair(TextWriter& first, TextWriter& second) {
  int error = detail::await_replaceable(first.target, second.target);
  if (error != 0) return error;
  detail::OldFile old_first;
  error = detail::keep_old_file(first.target, old_first);
  if (error != 0) return error;
  error = detail::move_over(first.temp, first.target);
  if (error != 0) {
    detail::let_old_file_go(first.target, old_first);
    return error;
  }
  first.temp[0] = '\0';
  error = detail::move_over(second.temp, second.target);
  if (error != 0) {
    detail::restore_old_file(first.target, old_first);
    return error;
  }
  second.temp[0] = '\0';
  if (old_first.kept) detail::remove_file(old_first.path);
  detail::pair_in_place(first.target, second.target);
  return 0;
}

}  // namespace

int text_commit_pair(TextWriter& first, TextWriter& second) {
  const int first_error = detail::finish_new_file(first);
  const int second_error = detail::finish_new_file(second);
  int error = first_error != 0 ? first_error : second_error;
  if (error == 0) error = replace_pair(first, second);
  text_discard(first);
  text_discard(second);
  return error;
}

int text_commit(TextWriter& writer) {
  int error = detail::finish_new_file(writer);
  if (error == 0) error = detail::await_replaceable(writer.target, writer.target);
  if (error == 0) error = detail::move_over(writer.temp, writer.target);
  if (error == 0) {
    writer.temp[0] = '\0';
    detail::pair_in_place(writer.target, writer.target);
  }
  text_discard(writer);
  return error;
}

}  // namespace host
