// tobrax-inspect's fatal stop for its commands. check decodes through the
// engine's checked accessors and never meets a fatal stop; the commands that
// search an index with the engine's own search may, on a damaged index: the
// engine has printed its message, and the tool ends as for a file that
// cannot be read. lookup handles its own (lookup_walk.cc).
#include <cstdio>

#include "host/process.h"
#include "isam/isam.h"
#include "tools/inspect/commands.h"
#include "tools/inspect/engine_stop.h"

void inspect::stop_command(void* engine, int16_t code) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "tobrax-inspect: the engine stopped with fatal error #%d: the index is "
               "damaged (tobrax-inspect check BASE shows where)\n",
               code);
  static bool closing = false;
  if (!closing) {
    closing = true;
    (void)isam_close_all(*static_cast<Engine*>(engine));
  }
  host::exit_process(inspect::kExitUsage);
}
