/*
 * Loads two fixed-size configuration records into global buffers and cuts the texts the program
 * needs out of them at fixed offsets. A loader derives its texts only after its file was opened,
 * so a failed open keeps the earlier values. The caller look-up and the opening of the user files
 * work from these globals, so both loads come first.
 */
#include "app/bbs_records.h"

#include <cstring>

#include "host/file_io.h"

namespace tobrax {

BbsConfig bbs_config = {};
MenuConfig menu_config = {};
std::string data_dir;
std::string user_file_path;
std::string caller_name;

namespace {

// Reads up to size bytes of "<node_dir>\<file_name>" into record in one read.
// How many bytes arrived is not looked at: a short file leaves the rest of
// the record as it was (zero), and so does a failing read.
int16_t read_config_record(const char* node_dir, const char* file_name,
                           uint8_t* record, size_t size) {
  std::string path = std::string(node_dir) + "\\" + file_name;
  int error = 0;
  int handle = host::open_existing(path.c_str(), host::Access::read_only,
                                   host::Sharing::compatibility, &error);
  if (handle < 0) {
    // An open that fails with error 0 must still return nonzero, because the loaders take 0 as
    // success.
    return static_cast<int16_t>(error != 0 ? error : host::kIoError);
  }
  (void)host::read_file(handle, record, size);
  (void)host::close_file(handle);
  return 0;
}

}  // namespace

std::string record_text(const uint8_t* bytes, size_t size, size_t offset) {
  if (offset >= size) {
    return std::string();
  }
  const uint8_t* start = bytes + offset;
  const void* nul = std::memchr(start, 0, size - offset);
  // Without a NUL the text runs to the record's end: from offset 32 of 89, at most 57 bytes.
  size_t length = nul != nullptr
                      ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - start)
                      : size - offset;
  return std::string(reinterpret_cast<const char*>(start), length);
}

std::string& trim_trailing_blanks(std::string& text) {
  size_t end = text.size();
  // Testing end first stops an all-blank text at length 0.
  while (end > 0 && text[end - 1] == ' ') {
    --end;
  }
  text.resize(end);
  return text;
}

int16_t load_bbs_config(const char* node_dir) {
  int16_t result =
      read_config_record(node_dir, "QORBBS.CNF", bbs_config.bytes, kBbsConfigSize);
  if (result != 0) {
    return result;
  }
  data_dir = record_text(bbs_config.bytes, kBbsConfigSize, kDataDirectoryOffset);
  trim_trailing_blanks(data_dir);
  std::string name =
      record_text(bbs_config.bytes, kBbsConfigSize, kUserFileNameOffset);
  trim_trailing_blanks(name);
  // Both parts are already trimmed; blanks left on data_dir would land in the middle of the path.
  user_file_path = data_dir + "\\" + name;
  return 0;
}

int16_t load_menu_config(const char* node_dir) {
  int16_t result = read_config_record(node_dir, "QORMENU.CNF", menu_config.bytes,
                                      kMenuConfigSize);
  if (result != 0) {
    return result;
  }
  caller_name = record_text(menu_config.bytes, kMenuConfigSize, kCallerNameOffset);
  return 0;
}

}  // namespace tobrax
