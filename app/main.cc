/*
 * Hands the command line to tobrax_main, which ends the process.
 */
#include "app/program.h"

int main(int argc, char** argv) { return tobrax_main(argc, argv); }
