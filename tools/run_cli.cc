// tobrax-run: the launcher the systemd units run (tools/run_main.cc).
#include "tools/launcher.h"

int main(int argc, char** argv) { return tools::launcher_main(argc, argv); }
