#include "app/program.h"

#include <cstring>
#include <string>

#include "app/bbs_records.h"
#include "app/bulletin.h"
#include "app/caller_lookup.h"
#include "app/messages.h"
#include "app/user_file_set.h"
#include "host/bulletin_lock.h"
#include "host/process.h"
#include "isam/engine_state.h"
#include "isam/isam.h"

namespace tobrax {

namespace {

void say(const char* text) { host::console_write(text, std::strlen(text)); }

const char* usage_command(const Engine& e) {
  return e.shared_access ? "          TOBRAXM <[NODE path]> <[path]Fname>\n\n"
                         : "          TOBRAXS <[QOR path]> <[path]Fname>\n\n";
}

// The program's fatal stop: it shuts the engine down and ends the process.
void stop_program(void* engine, int16_t) {
  shut_down_and_exit(*static_cast<Engine*>(engine), 1);
}

int16_t out_file_error() {
  say("\n\n\aError Opening Out File!\n");
  return -1;
}

// Rewrites both bulletins with the caller on top, unless the caller already
// heads the old one. The pair's lock is held. Returns the exit code.
int16_t update_locked_bulletin(const std::string& plain_path,
                               const host::BulletinLock& lock) {
  KeptLines kept;
  read_locked_bulletin(lock, kept);
  if (same_caller(kept, caller_name)) {
    return 0;
  }
  const std::string twin_path = plain_path + "G";
  int month = 0;
  int day = 0;
  int year = 0;
  host::local_date(&month, &day, &year);
  std::string date = date_text(month, day, year);
  BulletinEntry entry{caller_name, caller_from(), caller_calls()};
  if (write_bulletin_pair(plain_path, plain_bulletin(kept, entry, date),
                          twin_path, ansi_bulletin(kept, entry, date), &lock) != 0) {
    return out_file_error();
  }
  return 0;
}

// Updates the pair under its lock, so that no other run on any node reads or
// replaces it in between. A lock that cannot be had within its bound is a
// pair that cannot be written.
int16_t update_bulletin(const std::string& plain_path) {
  // In static storage, as the engine record is: on the stack its 4 KB path
  // would push the lock's own calls a page deeper. One update per process.
  static host::BulletinLock lock;
  if (host::bulletin_lock_take(plain_path.c_str(), host::bulletin_lock_wait_ms(),
                               lock) != 0) {
    return out_file_error();
  }
  const int16_t code = update_locked_bulletin(plain_path, lock);
  host::bulletin_lock_release(lock);
  return code;
}

}  // namespace

// Written in one piece, without printf: a run that goes well formats
// nothing else, and printf's machinery would cost it pages.
// Appended piece by piece: text put in front of a temporary string is what
// GCC 12 at -O3 takes for an overlapping copy on 32-bit ARM (-Wrestrict).
void show_banner(const Engine& e) {
  std::string text = "\nTOBRAX v";
  text.reserve(64);
  text += std::to_string(kVersion);
  text += '.';
  text += kRevision;
  text += e.shared_access ? "/M" : "/S";
  text += " - QOR \"Last 10 Callers\" Bulletin Generator\n";
  host::console_write(text.data(), text.size());
}

void show_usage(Engine& e) {
  say("\a Usage:\n");
  say(usage_command(e));
  say(" TOBRAX should be executed with two arguments as shown above.\n\n");
  say(" The first argument must be the directory where TOBRAX will find "
      "QORBBS.CNF\n");
  say(" for the current node.  DO NOT include \"QORBBS.CNF\" in this path.\n\n");
  say(" The second argument is the full path to the output file for TOBRAX.\n\n");
  shut_down_and_exit(e, 1);
}

void shut_down_and_exit(Engine& e, int16_t code) {
  // The bulletin files are never open here: they are read, and written,
  // inside one step each. A fatal stop met while the engine shuts down comes
  // back here; the engine is then not shut down a second time.
  static bool shutting_down = false;
  if (!shutting_down) {
    shutting_down = true;
    (void)isam_close_all(e);
  }
  host::exit_process(static_cast<uint8_t>(code));
}

}  // namespace tobrax

int tobrax_main(int argc, char** argv, EngineVariant variant) {
  using namespace tobrax;
  // The engine record lives as long as the process; its tables are sized by
  // the open and released by the shut-down.
  static Engine engine;
  engine_init(engine, variant, FatalHooks{nullptr, stop_program, &engine});
  show_banner(engine);
  if (argc < 3) {
    show_usage(engine);
  }
  int16_t result = load_bbs_config(argv[1]);
  if (result != 0) {
    host::console_printf("\n\n\a%s\n\n", kNoBbsConfigMessage);
    shut_down_and_exit(engine, result);
  }
  result = load_menu_config(argv[1]);
  if (result != 0) {
    host::console_printf("\n\n\a%s\n\n", kNoMenuConfigMessage);
    shut_down_and_exit(engine, result);
  }
  if (open_user_file_set(engine) != 0) {
    shut_down_and_exit(engine, 1);
  }
  look_up_caller(engine);
  shut_down_and_exit(engine, update_bulletin(argv[2]));
}
