// One iteration of the tobrax-inspect harness, on the inputs of the
// open-and-retrieve harness (tests/fuzz/fuzz_input.h; the key is not used):
// the files go to the scratch directory as U.DAT and U.IDX, and `check` and
// `users` run on them through their command functions, as the executable
// runs them. Whatever the files hold:
//   - each command ends with status 0, 1 or 2;
//   - check never meets a fatal stop (it decodes through the engine's checked
//     accessors); users may only where it searches with the engine's own
//     search, and the tool then ends with status 2;
//   - the files keep every byte, the mode word too;
//   - afterwards the engine is stopped and no file handle is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct InspectOutcome {
  int check = -1;  // check's status
  int users = -1;  // users' status; -1 after a fatal stop
  std::string problem;  // the first check that failed; empty: all held
};

InspectOutcome inspect_set(const uint8_t* data, size_t size);

}  // namespace fuzz
