// What a tobrax-inspect command prints: human text on standard output, or,
// with --json, one JSON document instead, printed when the command finishes.
// Errors go to standard error whatever the mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace inspect {

using Json = nlohmann::ordered_json;

class Output {
 public:
  explicit Output(bool json);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool json() const { return json_; }
  // A line (or part of one) of human text; nothing in --json mode.
  void text(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The document that finish prints in --json mode (an object).
  Json& document() { return document_; }
  // Prints the document in --json mode, flushes standard output, and
  // returns status.
  int finish(int status);

 private:
  bool json_;
  Json document_ = Json::object();
};

// "tobrax-inspect: " and the text on standard error, with a line end.
void print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bytes as text that is safe on any terminal and in JSON: printable ASCII as
// it is, every other byte as \xNN, and a backslash doubled where an "x" or a
// backslash follows it (tools::unambiguous_escaped).
std::string shown_bytes(const uint8_t* bytes, size_t length);
// Bytes as lower-case hexadecimal digits, two per byte.
std::string hex_bytes(const uint8_t* bytes, size_t length);

}  // namespace inspect
