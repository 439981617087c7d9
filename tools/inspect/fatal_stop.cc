// tobrax-inspect's fatal-stop hooks. check decodes through the engine's
// checked accessors and never meets a fatal stop; the commands that search an
// index with the engine's own search may, on a damaged index: the engine has
// printed its message, and the tool ends as for a file that cannot be read;
// lookup asks for the stop back and reports it in its explanation.
#include <cstdio>

#include "host/process.h"
#include "isam/isam.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"

void fatal_notice_hook(int16_t, const char*) {}

void fatal_exit_hook(int16_t code) {
  // A command that reports the stop itself (lookup) gets it back.
  if (inspect::engine_stops_return) throw inspect::EngineStop{code};
  std::fflush(stdout);
  std::fprintf(stderr,
               "tobrax-inspect: the engine stopped with fatal error #%d: the index is "
               "damaged (tobrax-inspect check BASE shows where)\n",
               code);
  static bool closing = false;
  if (!closing) {
    closing = true;
    (void)isam_close_all();
  }
  host::exit_process(inspect::kExitUsage);
}
