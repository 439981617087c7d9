/*
 * Runs the generator's reading and writing code once over files cut from the input. The files are
 * laid down in a fresh directory, the program's globals are cleared, and the two records are
 * loaded; a refused record ends the run there. The name key is checked next, the old bulletin is
 * read, and a new pair is written only if the caller does not already head the list. The written
 * pair is compared with its texts and read back as the next run would read it. Checks report
 * through fail into the outcome, which all the steps share.
 */
#include "tests/fuzz/generator_input_body.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/bbs_records.h"
#include "app/bulletin.h"
#include "app/caller_lookup.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/scratch_files.h"

namespace fuzz {

namespace {

constexpr int16_t kMissing = 2;
// The bytes from the name's offset to the end of the record; a longer name must have been read
// from beyond it.
constexpr size_t kLongestName = tobrax::kMenuConfigSize - tobrax::kCallerNameOffset;
constexpr size_t kFromField = tobrax::kUserRecordSize - tobrax::kFromOffset;
// A slot gives one of its kLineSize bytes to the terminator.
constexpr size_t kLongestRead = tobrax::kLineSize - 1;
constexpr size_t kNameColumn = 32;
constexpr const char* kOldTwinText = "\x1b[0;1;34m\r\n an old twin\r\n";

struct Paths {
  std::string dir;   // everything of one run lies here
  std::string node;  // the node directory
  std::string plain;
  std::string twin;
};

// Built on the first call and kept, so all iterations in a process use the same directory.
const Paths& paths() {
  static const Paths p = [] {
    const std::string dir = scratch_dir() + "/gen";
    return Paths{dir, dir + "/NODE", dir + "/BLT", dir + "/BLTG"};
  }();
  return p;
}

// Keeps the first problem only; later checks may still run, but their complaints are often just
// consequences.
void fail(GeneratorOutcome& out, const std::string& problem) {
  if (out.problem.empty()) out.problem = problem;
}

// The result is a view, so the text must outlive it. A temporary string passed in the same
// expression as the write lasts long enough.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool holds_any(const std::string& text, const char* bytes, size_t count) {
  return std::any_of(text.begin(), text.end(),
                     [&](char c) { return std::memchr(bytes, c, count) != nullptr; });
}
// A line feed or an end-of-file byte makes a text read back differently.
bool reads_back(const std::string& text) { return !holds_any(text, "\n\x1a", 2); }

// A text as an entry shows it: 0x01 to 0x1F and 0x7F as "?".
std::string shown(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: an accented byte such as 0xE9 would be negative and
    // wrongly turn into "?".
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

// The text is cut to the field's size first and then at the first NUL, so "Reno", a NUL and more
// bytes give "Reno". Without a NUL, find returns npos and the whole cut text stays.
std::string text_of(Piece p, size_t most) {
  std::string text(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(std::min(p.size(), most)));
  return text.substr(0, text.find('\0'));
}

std::string file_text(const std::string& path) {
  const Bytes bytes = read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A carriage return goes before each line feed and nothing else changes, so a carriage return
// already in the text is kept as well.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A fresh directory with the files this input names.
bool lay_down(const GeneratorInput& in, GeneratorOutcome& out) {
  std::error_code ec;
  // An earlier run's bulletin or twin would otherwise still be there when this input's flags ask
  // for it to be missing.
  std::filesystem::remove_all(paths().dir, ec);
  make_directory(paths().node);
  bool ok = true;
  if ((in.flags & kNoBbsConfig) == 0) ok = ok && write_bytes(paths().node + "/QORBBS.CNF", in.bbs);
  if ((in.flags & kNoMenuConfig) == 0)
    ok = ok && write_bytes(paths().node + "/QORMENU.CNF", in.menu);
  if ((in.flags & kNoBulletin) == 0) ok = ok && write_bytes(paths().plain, in.bulletin);
  if ((in.flags & kOldTwin) != 0) ok = ok && write_bytes(paths().twin, bytes_of(kOldTwinText));
  if (!ok) fail(out, "cannot write the scratch files");
  return ok;
}

// The program keeps its records and texts in globals, which outlive an iteration. Without this, a
// name from the previous input could show up in this one and a failure would not replay from its
// input alone.
void reset_program_state() {
  std::memset(&tobrax::bbs_config, 0, sizeof tobrax::bbs_config);
  std::memset(&tobrax::menu_config, 0, sizeof tobrax::menu_config);
  tobrax::data_dir.clear();
  tobrax::user_file_path.clear();
  tobrax::caller_name.clear();
}

// Returns false when either record was not loaded, even if that was expected because its flag
// marks the file as missing. The caller then stops without a problem being noted.
bool load_configs(const GeneratorInput& in, GeneratorOutcome& out) {
  out.bbs = tobrax::load_bbs_config(paths().node.c_str());
  if (out.bbs != ((in.flags & kNoBbsConfig) != 0 ? kMissing : 0)) {
    fail(out, "load_bbs_config returned " + std::to_string(out.bbs));
  }
  if (out.bbs != 0) return false;
  out.menu = tobrax::load_menu_config(paths().node.c_str());
  if (out.menu != ((in.flags & kNoMenuConfig) != 0 ? kMissing : 0)) {
    fail(out, "load_menu_config returned " + std::to_string(out.menu));
  }
  if (out.menu != 0) return false;

  const std::string& dir = tobrax::data_dir;
  const std::string& name = tobrax::caller_name;
  if (dir.find('\0') != std::string::npos || (!dir.empty() && dir.back() == ' ')) {
    fail(out, "data_dir holds a NUL or a trailing blank");
  }
  if (name.find('\0') != std::string::npos || name.size() > kLongestName) {
    fail(out, "caller_name reaches past its record");
  }
  return true;
}

// Each half has 15 bytes without a NUL and then one NUL, at offsets 15 and 31; everything from
// offset 32 on is zero.
void check_name_key(GeneratorOutcome& out) {
  tobrax::build_name_key(tobrax::caller_name);
  const uint8_t* k = tobrax::name_key;
  const auto no_nul = [](const uint8_t* b, const uint8_t* e) { return std::find(b, e, 0) == e; };
  const bool halves = no_nul(k, k + 15) && k[15] == 0 && no_nul(k + 16, k + 31) && k[31] == 0;
  const bool rest_zero =
      std::all_of(k + 32, k + tobrax::kNameKeySize, [](uint8_t b) { return b == 0; });
  if (!halves || !rest_zero) fail(out, "the name key lost its layout");
}

void read_bulletin(tobrax::KeptLines& kept, GeneratorOutcome& out) {
  tobrax::read_old_bulletin(paths().plain.c_str(), kept);
  for (const char* slot : kept.slots) {
    // The search stays inside the slot, so a missing terminator is found without reading past it.
    if (std::memchr(slot, 0, tobrax::kLineSize) == nullptr)
      fail(out, "a kept line slot is not ended");
  }
}

// The next run's view of the new pair.
void check_read_back(const GeneratorInput& in, const tobrax::KeptLines& kept,
                     const std::string& entry_line, GeneratorOutcome& out) {
  tobrax::KeptLines again;
  read_bulletin(again, out);
  // Control bytes are written as "?", so every name reads back, even one
  // with a line feed or an end-of-file byte in it.
  if (!tobrax::same_caller(again, tobrax::caller_name)) {
    fail(out, "the new bulletin does not name the caller on top");
  }
  // A NUL inside an old line hides what follows it from string comparison, so the carry-over check
  // is left out for such bulletins.
  const bool old_text_plain =
      std::find(in.bulletin.begin(), in.bulletin.end(), 0) == in.bulletin.end();
  // The extra 1 is the entry's line feed: with 80-byte slots, an entry of up to 78 characters fits
  // in one read, and a longer one would take up further slots.
  if (!reads_back(entry_line) || entry_line.size() + 1 > kLongestRead || !old_text_plain) return;
  // The new entry takes slot 0, so old slot 0 is expected in slot 1 and so on; the last old slot
  // drops off and has nothing to be compared with.
  for (int i = 0; i + 1 < tobrax::kKeptLineCount; ++i) {
    if (std::strcmp(again.slots[i + 1], kept.slots[i]) != 0) {
      fail(out, "kept line " + std::to_string(i + 1) + " did not carry over");
    }
  }
}

void write_pair(const GeneratorInput& in, const tobrax::KeptLines& kept, GeneratorOutcome& out) {
  const tobrax::BulletinEntry entry{tobrax::caller_name, text_of(in.from, kFromField), in.calls};
  // A fixed date keeps the output dependent on the input alone.
  const std::string date = tobrax::date_text(12, 31, 1999);
  const std::string plain = tobrax::plain_bulletin(kept, entry, date);
  const std::string ansi = tobrax::ansi_bulletin(kept, entry, date);
  out.written = tobrax::write_bulletin_pair(paths().plain, plain, paths().twin, ansi);
  if (out.written != 0) {
    fail(out, "the pair was not written (error " + std::to_string(out.written) + ")");
    return;
  }
  if (file_text(paths().plain) != with_crlf(plain))
    fail(out, "the plain bulletin differs from its text");
  if (file_text(paths().twin) != with_crlf(ansi)) fail(out, "the twin differs from its text");
  // The directory must hold exactly these names, so any temporary file left by the writing shows
  // up here.
  const std::vector<std::string> expected{"BLT", "BLTG", "NODE"};
  if (names_in(paths().dir) != expected) fail(out, "a scratch file was left beside the pair");

  std::string padded = shown(entry.name);
  // "JOHN SMITH" has 10 characters and gets 22 blanks; a name of 32 or more is left whole, not cut
  // to the column.
  if (padded.size() < kNameColumn) padded.append(kNameColumn - padded.size(), ' ');
  const std::string entry_line =
      " " + padded + " " + shown(entry.from) + " " + std::to_string(entry.calls);
  // The line feeds on both sides make this match a whole line, not part of a longer one.
  if (plain.find("\n" + entry_line + "\n") == std::string::npos) {
    fail(out, "the new entry is not its name and From with control bytes as ?");
  }
  check_read_back(in, kept, entry_line, out);
}

}  // namespace

GeneratorOutcome read_configs_and_bulletin(const uint8_t* data, size_t size) {
  GeneratorOutcome out;
  const GeneratorInput in = split_generator_input(data, size);
  if (!lay_down(in, out)) return out;
  reset_program_state();
  if (!load_configs(in, out)) return out;
  check_name_key(out);

  tobrax::KeptLines kept;
  read_bulletin(kept, out);
  out.same_caller = tobrax::same_caller(kept, tobrax::caller_name);
  // With the caller already on top nothing is written, and out.written stays -1.
  if (!out.same_caller) write_pair(in, kept, out);
  return out;
}

}  // namespace fuzz
