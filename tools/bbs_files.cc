// The lock file set DUMMYLOK.DAT and a node directory's configuration
// records. QORBBS.CNF holds the user file's base name at 163 and the data
// directory at 232; QORMENU.CNF holds the last caller's name at 32. Each text
// ends at its first NUL byte or at the end of the record; every other byte
// is zero.
#include <algorithm>

#include "tools/userset_builder.h"

namespace tools {

namespace {

// Puts text at offset in record, ended by a NUL when room is left before
// limit (the end of the room the text may take).
std::string put_text(Bytes& record, size_t offset, size_t limit,
                     std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos)
    return std::string(what) + " holds a NUL byte";
  if (offset + text.size() > limit)
    return std::string(what) + " is longer than " + std::to_string(limit - offset) +
           " characters";
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
  return {};
}

}  // namespace

std::string build_lock_set(const std::string& directory,
                           const LockSetOptions& options) {
  HeaderFields h = data_header(kLockRecordLength, options.node_size);
  h.mode = options.mode;
  h.active_count = static_cast<int32_t>(options.records);
  h.logical_end = static_cast<int32_t>(kHeaderSize + options.records * kLockRecordLength - 1);
  h.physical_end = h.logical_end;
  FileImage image;
  put_header(image, 0, h);
  image.bytes.resize(static_cast<size_t>(h.logical_end) + 1, 0);
  return write_file(directory + "/DUMMYLOK.DAT", image);
}

std::string encode_bbs_config(std::string_view user_file_name,
                              std::string_view data_directory, Bytes& out) {
  out.assign(kBbsConfigSize, 0);
  // The name must end before the directory's field starts.
  if (std::string e = put_text(out, kUserFileNameOffset, kDataDirectoryOffset - 1,
                               user_file_name, "the user file name");
      !e.empty())
    return e;
  return put_text(out, kDataDirectoryOffset, kBbsConfigSize, data_directory,
                  "the data directory");
}

std::string encode_menu_config(std::string_view caller_name, Bytes& out) {
  out.assign(kMenuConfigSize, 0);
  return put_text(out, kCallerNameOffset, kMenuConfigSize, caller_name,
                  "the caller name");
}

std::string write_node_configs(const std::string& node_dir,
                               std::string_view user_file_name,
                               std::string_view data_directory,
                               std::string_view caller_name) {
  Bytes bbs;
  Bytes menu;
  if (std::string e = encode_bbs_config(user_file_name, data_directory, bbs); !e.empty())
    return e;
  if (std::string e = encode_menu_config(caller_name, menu); !e.empty()) return e;
  if (std::string e = write_file(node_dir + "/QORBBS.CNF", bbs); !e.empty()) return e;
  return write_file(node_dir + "/QORMENU.CNF", menu);
}

}  // namespace tools
