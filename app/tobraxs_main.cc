// TOBRAXS: the single-node program, over the single-user engine.
#include "app/program.h"
#include "host/process.h"

int main(int argc, char** argv) {
  return tobrax_main(argc, host::dos_arguments(argc, argv), EngineVariant::single_user);
}
