// tobrax-run's whole run for one node, as a function: tobrax-run is this
// and nothing else, and tobrax-watch calls it in a child process of its own
// for each run it starts, so that a node runs the same way under both.
#pragma once

namespace tools {

// argv as tobrax-run's main takes it (argv[0] included); the status
// tobrax-run exits with. The run's one line goes to standard error.
int launcher_main(int argc, char** argv);

}  // namespace tools
