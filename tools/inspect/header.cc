// tobrax-inspect header BASE: every field of the data file's header and of
// each index member's header, named as the engine names them, with its value.
#include <cinttypes>
#include <string>

#include "isam/header_format.h"
#include "isam/inspect_view.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"
#include "tools/inspect/options.h"
#include "tools/inspect/output.h"
#include "tools/inspect/user_set.h"

namespace inspect {

namespace {

// One row of the table of header fields. value widens whatever type the accessor returns to
// int64_t, so that one loop can print them all.
struct Field {
  const char* name;
  int64_t (*value)(const uint8_t* h);
  bool hex;  // shown in hexadecimal too
};

// The label is the accessor's own name, so label and value cannot drift apart. The lambda captures
// nothing, which lets it convert to the plain function pointer in Field.
#define TOBRAX_FIELD(accessor, hex) \
  {#accessor, [](const uint8_t* h) -> int64_t { return accessor(h); }, hex}

const Field kFields[] = {
    TOBRAX_FIELD(hdr_magic, true),          TOBRAX_FIELD(hdr_node_size, false),
    TOBRAX_FIELD(hdr_record_length, false), TOBRAX_FIELD(hdr_extend_size, false),
    TOBRAX_FIELD(hdr_mode, true),           TOBRAX_FIELD(hdr_file_type, false),
    TOBRAX_FIELD(hdr_update_flag, true),    TOBRAX_FIELD(hdr_key_type, true),
    TOBRAX_FIELD(hdr_duplicates, false),    TOBRAX_FIELD(hdr_active_count, false),
    TOBRAX_FIELD(hdr_deleted_head, false),  TOBRAX_FIELD(hdr_logical_end, false),
    TOBRAX_FIELD(hdr_physical_end, false),  TOBRAX_FIELD(hdr_serial, false),
    TOBRAX_FIELD(hdr_root, false),          TOBRAX_FIELD(hdr_leaf_bytes, false),
    TOBRAX_FIELD(hdr_branch_bytes, false),  TOBRAX_FIELD(hdr_leaf_slots, false),
    TOBRAX_FIELD(hdr_branch_slots, false),  TOBRAX_FIELD(hdr_key_length, false),
    TOBRAX_FIELD(hdr_member_count, false),  TOBRAX_FIELD(hdr_member_number, false),
};

#undef TOBRAX_FIELD

// The bytes no field covers, kept as read.
struct Reserved {
  const char* name;
  int offset;
  int length;
};
// Each offset is also spelled into the name by hand: reserved_44 covers bytes 44 to 49. Change
// both together and keep the range inside kHeaderSize, as show_header reads from h + offset
// unchecked.
const Reserved kReserved[] = {{"reserved_12", 12, 4}, {"reserved_19", 19, 1}, {"reserved_44", 44, 6}};

// The header of an open file number as it is on disk; null after printing
// why it cannot be read.
bool read_header(int16_t file_number, uint8_t* h) {
  // A non-zero result is the error number, and the caller must not use h then.
  if (int16_t e = inspect_read_header(command_engine(), file_number, h)) {
    print_error("the header of file %d cannot be read (error %d)", file_number, e);
    return false;
  }
  return true;
}

// Prints the fields as text under title and returns the same values as a JSON object, which the
// caller places in the document.
Json show_header(Output& out, const std::string& title, const uint8_t* h) {
  out.text("%s\n", title.c_str());
  Json fields = Json::object();
  for (const Field& f : kFields) {
    const int64_t v = f.value(h);
    if (f.hex) {
      out.text("  %-18s %" PRId64 " (0x%" PRIx64 ")\n", f.name, v, v);
    } else {
      out.text("  %-18s %" PRId64 "\n", f.name, v);
    }
    fields[f.name] = v;
  }
  for (const Reserved& r : kReserved) {
    const std::string bytes = hex_bytes(h + r.offset, static_cast<size_t>(r.length));
    out.text("  %-18s %s\n", r.name, bytes.c_str());
    fields[r.name] = bytes;
  }
  return fields;
}

}  // namespace

int header_command(const Arguments& args) {
  static constexpr KnownOption kOptions[] = {kJsonOption};
  ParsedOptions options;
  int status = kExitUsage;
  // When parsing ends the command, status carries the exit status out. operands[0] below relies on
  // the one operand asked for here.
  if (!parse_command_line("header", args, kOptions, 1, &options, &status)) return status;
  UserSet set;
  if (!open_user_set(options.operands[0], &set)) return kExitUsage;
  Output out(options.has("--json"));
  const std::string data = set_file_name(set, ".DAT");
  const std::string index = set_file_name(set, ".IDX");
  uint8_t h[kHeaderSize];
  Json files = Json::array();
  // From here on, each way out closes the set first. h is the one buffer for all headers: each is
  // turned into text and JSON before the next read overwrites it.
  if (!read_header(set.data_file, h)) {
    close_user_set();
    return kExitUsage;
  }
  Json d = Json::object();
  d["file"] = data;
  // The data file has no member or index, but the keys are present as null, so that the entries of
  // headers share one shape.
  d["member"] = nullptr;
  d["index"] = nullptr;
  d["fields"] = show_header(out, data + " (file " + std::to_string(set.data_file) + ")",
                            h);
  files.push_back(std::move(d));
  // The members share one file name, so each header is read by its own key number. A failure here
  // leaves without out.finish, after the earlier headers have been shown.
  for (int i = 0; i < set.index_count; ++i) {
    if (!read_header(set.key_number(i), h)) {
      close_user_set();
      return kExitUsage;
    }
    out.text("\n");
    Json m = Json::object();
    m["file"] = index;
    m["member"] = i;
    m["index"] = user_index_name(i);
    m["fields"] = show_header(out,
                              index + " member " + std::to_string(i) + ": " + user_index_name(i) +
                                  " (file " + std::to_string(set.key_number(i)) + ")",
                              h);
    files.push_back(std::move(m));
  }
  out.document()["command"] = "header";
  out.document()["base"] = set.base;
  out.document()["headers"] = std::move(files);
  close_user_set();
  return out.finish(kExitDone);
}

}  // namespace inspect
