/*
 * One hook stores the notice number, the other throws the code as FatalStop to its catcher.
 */
#include "tests/support/test_hooks.h"

int16_t last_fatal_notice = 0;

namespace {

void note_fatal(void*, int16_t number, const char*) { last_fatal_notice = number; }

void throw_fatal(void*, int16_t code) { throw FatalStop{code}; }

}  // namespace

FatalHooks test_fatal_hooks() { return FatalHooks{note_fatal, throw_fatal, nullptr}; }
