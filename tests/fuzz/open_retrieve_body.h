// One iteration of the open-and-retrieve harness, shared by the libFuzzer
// target and the replay of kept inputs. The input is cut into a data file,
// an index file and a key (tests/fuzz/fuzz_input.h); the files go to the
// scratch directory as U.DAT and U.IDX, and the engine then runs the lookup
// the generator runs, over an engine of the variant given: start with 12 node buffers, 9 files and 8 sectors
// (TOBRAXM's engine opens the lock set DUMMYLOK first), open the user file set
// with the generator's own definition, retrieve the key through user_index
// into a 65535-byte record buffer, and close everything.
//
// A fatal stop comes back to the harness as the FatalStop the test hooks
// throw; isam_close_all then resets the engine. After every iteration the
// harness checks what must hold whatever the files held:
//   - isam_close_all leaves the engine stopped and no file open;
//   - the files keep every byte apart from the mode word of each file's own
//     header (offset 8);
//   - the record buffer is not written past the record length the data
//     file's header names;
//   - a failed open leaves the definition's assigned_number at -1;
//   - a fatal stop carries one of the engine's fatal numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "isam/engine_state.h"

namespace fuzz {

struct RetrieveOutcome {
  int16_t open = 0;       // the first failed isam_open_set's result; 0: all open
  int16_t retrieve = -1;  // isam_retrieve_exact's result; -1: not reached
  int16_t fatal = 0;      // the fatal stop's number; 0: none
  std::string problem;    // the first check that failed; empty: all held
};

RetrieveOutcome open_and_retrieve(EngineVariant variant, const uint8_t* data, size_t size);

// The record buffer as the last iteration left it.
const uint8_t* last_record();

}  // namespace fuzz
