// tobrax-html: the web page of an ANSI twin (or of any DOS text file) as a
// DOS screen shows it, or with --json the JSON twin of a plain bulletin.
// The page replaces its old file whole (a new file beside it, flushed, then
// renamed over it), so a web server never serves half a page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/code_page.h"
#include "host/dos_path.h"
#include "host/file_io.h"
#include "host/process.h"
#include "host/text_file.h"
#include "tools/html/bulletin_json.h"
#include "tools/html/page.h"
#include "tools/options.h"

namespace {

// Turns one input file into one output text in a straight line: the arguments are parsed, the
// input is read into memory, html::bulletin_json or html::render_page builds the result as a
// string, and write_output puts it out. The output is touched last, once the text is complete, so
// a refused input leaves OUT alone. Failures go through fail, whose return value travels up
// through main as the exit status.
constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kNotWritten = 3;

constexpr const char* kUsageText =
    "usage: tobrax-html TWIN [OUT]\n"
    "       tobrax-html --json PLAIN [OUT]\n"
    "       tobrax-html --help\n"
    "       tobrax-html --version\n"
    "\n"
    "Writes the web page of the ANSI twin TWIN (code page 437 text with ANSI\n"
    "colour sequences) as a DOS screen shows it, or with --json the JSON of\n"
    "the plain bulletin PLAIN: its date and entries. OUT is replaced whole\n"
    "(standard output when it is not given). Paths are DOS paths under the\n"
    "drive map, or host paths. Exit status: 0 written, 1 the input cannot be\n"
    "read or is not usable (nothing is written), 2 wrong usage, 3 OUT (or\n"
    "standard output) cannot be written; the old OUT stays as it was.\n";

// Hands back the status it was given, so a caller can report and leave in a single return
// statement.
int fail(int status, const std::string& what) {
  std::fprintf(stderr, "tobrax-html: %s\n", what.c_str());
  return status;
}

std::string reason(int error) {
  return std::string(std::strerror(error)) + " (error " + std::to_string(error) + ")";
}

// The whole input, or its start when it is larger than a page is made of.
// It is opened as the programs open the BBS's files (its path walked
// folder by folder, a link followed only where no other account may have
// put it), so that a bulletin swapped for a link to another file between
// the run that wrote it and this read is refused, not published.
int read_input(const char* path, std::vector<uint8_t>& bytes) {
  int error = 0;
  const int handle =
      host::open_existing(path, host::Access::read_only, host::Sharing::deny_none, &error);
  if (handle < 0) {
    return fail(kBadInput, std::string(path) + ": cannot be opened: " + reason(error));
  }
  static uint8_t chunk[16384];
  long got = 0;
  while (bytes.size() <= html::kMaxTextBytes &&
         (got = host::read_file(handle, chunk, sizeof chunk)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  error = got < 0 ? errno : 0;
  (void)host::close_file(handle);
  if (got < 0) return fail(kBadInput, std::string(path) + ": cannot be read: " + reason(error));
  return kDone;
}

int write_output(const char* path, const std::string& text) {
  if (path == nullptr) {
    if (host::console_write(text.data(), text.size())) return kDone;
    return fail(kNotWritten, "standard output cannot be written");
  }
  host::TextWriter writer;
  int error = host::text_create_beside(path, writer);
  if (error == 0) {
    host::text_write_bytes(writer, text.data(), text.size());
    error = host::text_commit(writer);
  } else {
    host::text_discard(writer);
  }
  if (error != 0) {
    return fail(kNotWritten, std::string(path) + ": cannot be written: " + reason(error));
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, because the option parser below works on the argv this returns.
  argv = host::dos_arguments(argc, argv);
  static constexpr tools::KnownOption kKnown[] = {
      {"--json", false}, {"--help", false}, {"-h", false}, tools::kVersionOption};
  tools::ParsedOptions options;
  std::string problem;
  if (!tools::parse_options(tools::Arguments(argv + 1, argv + argc), kKnown, &options, &problem)) {
    return fail(kUsage, problem + "\n" + kUsageText);
  }
  // Help and version are answered before the operands are counted, so they work without an input
  // file. With both given, help wins.
  if (options.has("--help") || options.has("-h")) {
    std::fputs(kUsageText, stdout);
    return kDone;
  }
  if (options.has("--version")) {
    tools::print_version("tobrax-html");
    return kDone;
  }
  const bool json = options.has("--json");
  const std::vector<std::string>& operands = options.operands;
  if (operands.empty() || operands.size() > 2) {
    return fail(kUsage, std::string(operands.empty() ? "no input file given"
                                                     : "more than two files given") +
                            "\n" + kUsageText);
  }
  const char* input = operands[0].c_str();
  const char* output = operands.size() == 2 ? operands[1].c_str() : nullptr;

  // One table serves both renderers. It is filled before the input is opened, so a failed
  // conversion ends the run without reading anything.
  char32_t code_points[256];
  if (int error = host::cp437_code_points(code_points); error != 0) {
    return fail(kBadInput, "code page 437 cannot be converted: " + reason(error));
  }
  std::vector<uint8_t> bytes;
  if (int status = read_input(input, bytes); status != kDone) return status;
  const std::string name = input;
  std::string text;
  if (json) {
    switch (html::bulletin_json(bytes.data(), bytes.size(), code_points, text)) {
      case html::JsonResult::done: break;
      case html::JsonResult::not_text: return fail(kBadInput, name + ": not a text file (a NUL byte)");
      case html::JsonResult::too_large: return fail(kBadInput, name + ": larger than 1 MiB");
      case html::JsonResult::not_a_bulletin:
        return fail(kBadInput, name + ": not a plain bulletin (no \"Last 10 Callers\" heading)");
    }
  } else {
    // render_page sets this for not_text alone, so the offset is used in that one case.
    size_t where = 0;
    switch (html::render_page(bytes.data(), bytes.size(), code_points, text, &where)) {
      case html::PageResult::done: break;
      case html::PageResult::not_text:
        return fail(kBadInput, name + ": not a text file (a NUL byte at offset " +
                                   std::to_string(where) + ")");
      case html::PageResult::too_large: return fail(kBadInput, name + ": larger than 1 MiB");
      case html::PageResult::too_many_rows:
        return fail(kBadInput, name + ": needs more than " + std::to_string(html::kMaxRows) +
                                   " screen lines");
    }
  }
  // Reached only with a finished text, since the failing cases above have returned.
  return write_output(output, text);
}
