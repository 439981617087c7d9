#include "tests/support/test_hooks.h"

#include "isam/fatal_hooks.h"

int16_t last_fatal_notice = 0;

void fatal_notice_hook(int16_t number, const char*) {
  last_fatal_notice = number;
}

void fatal_exit_hook(int16_t code) { throw FatalStop{code}; }
