// The seed corpora: inputs the fuzzers start from, made by the project's own
// builder so that they reach deep into the engine and the generator from the
// first execution.
//
// Open and retrieve: user file sets of every layout the builder makes (no
// compression, leading-byte, trailing-pad and both; forward and backward
// keys; 1024-, 256- and 128-byte nodes; trees three levels deep; sets left in
// the middle of a leaf or branch split; deleted users; the level index's
// duplicate keys), each with a key that is there, one that is not and a
// deleted user's, and then the damaged sets of the damaged-files table and a
// few damaged compressed ones.
//
// Generator input: configuration records as the builder writes them, short,
// padded and missing ones, caller names of every shape, and old bulletins of
// every shape the reader meets (none, short, full, long lines, lone CR, the
// end-of-file byte, NUL bytes, the caller already on top).
#pragma once

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"

namespace fuzz {

// What a seed must give beyond the harness's own checks: the record (found),
// the deleted-record result of the engine at hand (deleted), the retrieval's
// result code (failed) or a fatal stop (fatal). The damaged-files table's
// sets promise nothing here; the table itself pins their outcomes.
enum class Expectation { any, found, deleted, failed, fatal };

struct Seed {
  std::string name;  // also its file name
  Bytes input;
  Expectation expect = Expectation::any;
  int16_t code = 0;  // failed: the retrieval's result; fatal: the stop's number
  Bytes record;      // found: the record the retrieval must deliver
};

// The sets are built under directory. Throws std::runtime_error when the
// builder refuses one.
std::vector<Seed> retrieve_seeds(const std::string& directory);
std::vector<Seed> generator_seeds();

}  // namespace fuzz
