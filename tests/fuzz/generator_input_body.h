// One iteration of the generator-input harness, shared by the libFuzzer
// target and the replay of kept inputs. The input is cut into QORBBS.CNF,
// QORMENU.CNF, the caller's From text and calls, and the old plain bulletin
// (tests/fuzz/fuzz_input.h); the files go to the scratch directory, and the
// generator's own reading and writing code runs over them as one run of the
// program does: load_bbs_config, load_menu_config, build_name_key, the read of
// the old bulletin, the same-caller test and, unless the caller already heads
// the list, the writing of the new pair.
//
// What must hold whatever the input held:
//   - a configuration record is refused only when its file is missing, and
//     then with error 2;
//   - the texts taken from the records stay inside them (no NUL inside, no
//     trailing blank on the data directory, at most 57 characters of name);
//   - the name key keeps its layout (a NUL ends each half, bytes 32 on zero);
//   - every kept line slot is NUL-terminated inside its 80 bytes;
//   - the pair is written, byte for byte as its texts with CR LF line ends,
//     and no scratch file is left beside it;
//   - read back as the next run reads it, the new pair names the caller on
//     top (a name holding a line feed or an end-of-file byte aside), and
//     carries the old kept lines on, each one slot further down, whenever
//     the old text and the new entry line read back the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct GeneratorOutcome {
  int16_t bbs = 0;   // load_bbs_config's result
  int16_t menu = 0;  // load_menu_config's result
  bool same_caller = false;
  int written = -1;  // write_bulletin_pair's result; -1: not reached
  std::string problem;
};

GeneratorOutcome read_configs_and_bulletin(const uint8_t* data, size_t size);

}  // namespace fuzz
