// Exact retrievals per second through user_index, beside SQLite point
// lookups of the same users on the same data, in one process.
//
// The engine is opened the way the program opens it (open_user_file_set,
// with the program's definitions and modes; in TOBRAXM's build the lock file
// set too), and each lookup is one isam_retrieve_exact of a prebuilt 32-byte
// name key into the program's record buffer. SQLite gets the same users in
// the same order, as prebuilt name texts bound to a prepared statement.
//
//   tobrax-bench-retrieval-{single,shared} [--sets=DIR] [--users=N,N,...]
//                                          [Google Benchmark flags]
//
// DIR is the scratch directory of bench_sets.h (built there when missing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/bbs_records.h"
#include "app/caller_lookup.h"
#include "app/user_file_set.h"
#include "bench/bench_sets.h"
#include "bench/sqlite_users.h"
#include "isam/engine_state.h"
#include "isam/isam.h"
#include "tools/userset_builder.h"

namespace bench {
namespace {

// TOBRAX_BENCH_SHARED_ENGINE: 1 for TOBRAXM's engine, 0 for TOBRAXS's.
constexpr Variant kVariant = TOBRAX_BENCH_SHARED_ENGINE ? Variant::shared : Variant::single;
constexpr const char* kProgram = TOBRAX_BENCH_SHARED_ENGINE ? "TOBRAXM" : "TOBRAXS";
constexpr size_t kLookupLimit = size_t{1} << 16;  // distinct users looked up
constexpr size_t kVerified = 2000;                // lookups checked first
constexpr uint8_t kCompressions[] = {0x00, 0x0C};

// The users of one set size, in lookup order, as both sides take them.
struct Lookups {
  std::vector<uint32_t> users;
  std::vector<tools::Bytes> keys;  // 32-byte user_index keys
  std::vector<std::string> first;
  std::vector<std::string> last;
};

Lookups make_lookups(uint32_t users) {
  Lookups l;
  l.users = lookup_order(users, kLookupLimit);
  for (uint32_t k : l.users) {
    const tools::User u = tools::synthetic_user(k);
    l.keys.push_back(tools::user_name_key(u.first, u.last));
    l.first.push_back(u.first);
    l.last.push_back(u.last);
  }
  return l;
}

std::string scratch_dir = "tobrax-bench-data";
std::string open_set;  // name of the user file set the engine has open
Engine engine;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tobrax-bench-retrieval: %s\n", what.c_str());
  std::exit(2);
}

// Opens the set through the program's own open, closing the one open before.
void open_engine_on(const SetId& id) {
  if (open_set == set_name(id)) return;
  (void)isam_close_all(engine);
  open_set.clear();
  tobrax::data_dir = kDataDirDos;
  tobrax::user_file_path = set_dos_base(id);
  if (tobrax::open_user_file_set(engine) != 0) fail("cannot open " + set_name(id));
  open_set = set_name(id);
}

bool retrieves(const Lookups& l, size_t i) {
  return isam_retrieve_exact(engine, tobrax::user_index_no, l.keys[i].data(),
                             tobrax::user_record) == 0;
}

// Both sides must return each user's own record before anything is timed.
void verify(const SetId& id, const Lookups& l, SqliteLookup& db) {
  open_engine_on(id);
  uint8_t from_sqlite[tools::kUserRecordLength];
  for (size_t i = 0; i < l.users.size() && i < kVerified; ++i) {
    const std::vector<uint8_t> expected = user_record_bytes(l.users[i]);
    if (!retrieves(l, i) ||
        std::memcmp(tobrax::user_record, expected.data(), expected.size()) != 0) {
      fail(set_name(id) + ": wrong record for user " + std::to_string(l.users[i]));
    }
    if (!db.find(l.first[i], l.last[i], from_sqlite) ||
        std::memcmp(from_sqlite, expected.data(), expected.size()) != 0) {
      fail("SQLite: wrong record for user " + std::to_string(l.users[i]));
    }
  }
}

// The kernel's count of read system calls this process has made (syscr in
// /proc/self/io), or -1 where there is none.
double read_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// Rate, and read system calls per lookup.
void finish(benchmark::State& state, double reads_before, size_t failures) {
  if (failures != 0) state.SkipWithError("a lookup failed");
  const auto lookups = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  if (reads_before >= 0 && lookups > 0) {
    state.counters["reads_per_lookup"] = (read_calls() - reads_before) / lookups;
  }
}

void run_tobrax(benchmark::State& state, SetId id, const Lookups* l, size_t* next) {
  open_engine_on(id);
  size_t failures = 0;
  const double reads = read_calls();
  for (auto _ : state) {
    failures += retrieves(*l, *next) ? 0 : 1;
    if (++*next == l->keys.size()) *next = 0;
    benchmark::ClobberMemory();
  }
  finish(state, reads, failures);
}

void run_sqlite(benchmark::State& state, SqliteLookup* db, const Lookups* l,
                size_t* next) {
  uint8_t record[tools::kUserRecordLength];
  size_t failures = 0;
  const double reads = read_calls();
  for (auto _ : state) {
    failures += db->find(l->first[*next], l->last[*next], record) ? 0 : 1;
    if (++*next == l->keys.size()) *next = 0;
    benchmark::ClobberMemory();
  }
  finish(state, reads, failures);
}

// Everything one set size needs, alive while the benchmarks run.
struct SizeContext {
  Lookups lookups;
  SqliteLookup normal;
  SqliteLookup exclusive;
  std::map<std::string, size_t> next;  // per benchmark: the next lookup
};
std::vector<std::unique_ptr<SizeContext>> contexts;

void register_size(uint32_t users) {
  auto ctx = std::make_unique<SizeContext>();
  ctx->lookups = make_lookups(users);
  if (std::string e = ensure_sqlite_db(scratch_dir, users); !e.empty()) fail(e);
  const std::string db = sqlite_db_path(scratch_dir, users);
  if (std::string e = ctx->normal.open(db, SqliteLocking::normal); !e.empty()) fail(e);
  if (std::string e = ctx->exclusive.open(db, SqliteLocking::exclusive); !e.empty())
    fail(e);
  const std::string size = "/users:" + std::to_string(users);
  SizeContext* c = ctx.get();
  for (uint8_t compression : kCompressions) {
    const SetId id{users, compression, kVariant};
    if (std::string e = ensure_userset(scratch_dir, id); !e.empty()) fail(e);
    verify(id, c->lookups, c->normal);
    const std::string name =
        std::string(kProgram) + size + "/compression:" + std::to_string(compression);
    benchmark::RegisterBenchmark(name.c_str(), run_tobrax, id, &c->lookups, &c->next[name]);
  }
  const std::string normal = "SQLite" + size;
  const std::string exclusive = "SQLite_exclusive" + size;
  benchmark::RegisterBenchmark(normal.c_str(), run_sqlite, &c->normal, &c->lookups,
                               &c->next[normal]);
  benchmark::RegisterBenchmark(exclusive.c_str(), run_sqlite, &c->exclusive,
                               &c->lookups, &c->next[exclusive]);
  contexts.push_back(std::move(ctx));
}

std::vector<uint32_t> parse_users(const std::string& list) {
  std::vector<uint32_t> users;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma - at);
    char* end = nullptr;
    const unsigned long n = std::strtoul(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 1 || n > 10000000) fail("bad --users " + list);
    users.push_back(static_cast<uint32_t>(n));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return users;
}

// Takes --sets= and --users= out of the arguments; the rest are Google
// Benchmark's.
std::vector<uint32_t> take_own_flags(int& argc, char** argv) {
  std::string users = "1000,100000,1000000";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sets=", 7) == 0) {
      scratch_dir = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--users=", 8) == 0) {
      users = argv[i] + 8;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return parse_users(users);
}

}  // namespace
}  // namespace bench

// A fatal stop ends the benchmark: the data is broken.
void stop_bench(void*, int16_t code) { bench::fail("fatal stop " + std::to_string(code)); }

int main(int argc, char** argv) {
  engine_init(bench::engine,
              TOBRAX_BENCH_SHARED_ENGINE ? EngineVariant::shared_access
                                         : EngineVariant::single_user,
              FatalHooks{nullptr, stop_bench, nullptr});
  const std::vector<uint32_t> users = bench::take_own_flags(argc, argv);
  // The sets are named by DOS paths on drive C, as the program names them.
  setenv("TOBRAX_DRIVE_C", (bench::scratch_dir + "/C").c_str(), 1);
  if (bench::kVariant == bench::Variant::shared) {
    if (std::string e = bench::ensure_lock_set(bench::scratch_dir); !e.empty())
      bench::fail(e);
  }
  for (uint32_t n : users) bench::register_size(n);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)isam_close_all(bench::engine);
  return 0;
}
