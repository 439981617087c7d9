// TOBRAXM: the multi-node program, over the shared-access engine.
#include "app/program.h"
#include "host/process.h"

int main(int argc, char** argv) {
  return tobrax_main(argc, host::dos_arguments(argc, argv), EngineVariant::shared_access);
}
