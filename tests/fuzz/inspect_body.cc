/*
 * Lays the input down as a data file and an index file and runs the inspect tool's check and users
 * commands on them in the same process. Either command must end with a known status and leave the
 * engine stopped; only users may meet a fatal stop. Afterwards no file handle may remain open and
 * both files must hold the bytes they started with, since inspecting must not alter them.
 */
#include "tests/fuzz/inspect_body.h"

#include <filesystem>

#include "isam/engine_state.h"
#include "isam/isam.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/scratch_files.h"
#include "tests/support/os_env.h"
#include "tests/support/test_hooks.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"

namespace fuzz {

namespace {

void fail(InspectOutcome& out, const std::string& problem) {
  if (out.problem.empty()) out.problem = problem;
}

long open_descriptors() { return test_support::open_file_count(); }

bool known_status(int status) { return status >= 0 && status <= 2; }

// Runs one command; a fatal stop comes back as FatalStop and leaves the
// engine to be stopped here.
int run(int (*command)(const inspect::Arguments&), const inspect::Arguments& args,
        bool fatal_allowed, InspectOutcome& out) {
  // Stays -1 when a fatal stop cuts the command short, which sets that case apart from a real
  // status of 0 to 2.
  int status = -1;
  try {
    status = command(args);
    if (!known_status(status)) fail(out, args[0] + " ended with status " + std::to_string(status));
  } catch (const FatalStop& stop) {
    if (!fatal_allowed) fail(out, args[0] + " met fatal stop " + std::to_string(stop.code));
    (void)isam_close_all(inspect::command_engine());
  }
  // Checked on both ways out: after a normal return the command must have stopped the engine
  // itself, after a fatal stop the handler above did.
  if (inspect::command_engine().file_controls != nullptr) fail(out, args[0] + " left the engine started");
  return status;
}

}  // namespace

InspectOutcome inspect_set(const uint8_t* data, size_t size) {
  InspectOutcome out;
  const SetInput in = split_set_input(data, size);
  const std::string base = scratch_dir() + "/U";
  if (!write_bytes(base + ".DAT", in.dat) || !write_bytes(base + ".IDX", in.idx)) {
    fail(out, "cannot write the scratch files");
    return out;
  }
  const long descriptors = open_descriptors();
  out.check = run(inspect::check_command, {"--max", "5", base}, false, out);
  out.users = run(inspect::users_command, {base}, true, out);
  // A negative first count means there is nothing to compare with, so the check is skipped.
  if (descriptors >= 0 && open_descriptors() != descriptors) {
    fail(out, "a file handle stayed open");
  }
  const Bytes dat = read_bytes(base + ".DAT");
  const Bytes idx = read_bytes(base + ".IDX");
  // Passing both ends makes a file that grew or shrank count as changed too.
  if (!std::equal(in.dat.begin(), in.dat.end(), dat.begin(), dat.end())) {
    fail(out, "the data file changed");
  }
  if (!std::equal(in.idx.begin(), in.idx.end(), idx.begin(), idx.end())) {
    fail(out, "the index file changed");
  }
  return out;
}

}  // namespace fuzz
