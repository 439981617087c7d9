// tobrax-bench-sets: builds the benchmark data (bench_sets.h) for the given
// set sizes and prints one line per site for scripts/bench, tab-separated:
//
//   site variant users compression levels node_dir bulletin bulletin_host
//   caller sqlite_db sqlite_query
//
//   tobrax-bench-sets DIR [--users N,N,...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_sets.h"
#include "bench/sqlite_users.h"

namespace {

// Turns the command line into benchmark data and a table on standard output. For each size, main
// first makes the SQLite database, then print_site builds and prints one site for each pairing of
// compression and variant, four lines per size. A line appears only after its site's data is
// ready, and any failure goes through fail, which ends the program with status 2.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tobrax-bench-sets: %s\n", what.c_str());
  std::exit(2);
}

std::vector<uint32_t> parse_users(const char* list) {
  std::vector<uint32_t> users;
  for (const char* at = list; *at != '\0';) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(at, &end, 10);
    // Rejects an item without digits, as in "1000,,5", and any other separator. A number too large
    // for strtoul comes back as its maximum, so the upper bound catches it before the cast to 32
    // bits.
    if (end == at || n < 1 || n > 10000000 || (*end != ',' && *end != '\0')) {
      fail(std::string("bad --users ") + list);
    }
    users.push_back(static_cast<uint32_t>(n));
    at = *end == ',' ? end + 1 : end;
  }
  return users;
}

void print_site(const std::string& scratch, const bench::SetId& id) {
  bench::Site site;
  if (std::string e = bench::ensure_site(scratch, id, &site); !e.empty()) fail(e);
  int levels = 0;
  // ensure_site has already built the set, so this call only reads the index height from the
  // stamp.
  if (std::string e = bench::ensure_userset(scratch, id, &levels); !e.empty()) fail(e);
  std::printf("%s\t%s\t%u\t%u\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n", site.name.c_str(),
              id.variant == bench::Variant::single ? "TOBRAXS" : "TOBRAXM", id.users,
              id.compression, levels, site.node_dir_dos.c_str(),
              site.bulletin_dos.c_str(),
              bench::host_path(scratch, site.bulletin_dos).c_str(), site.caller.c_str(),
              bench::sqlite_db_path(scratch, id.users).c_str(),
              bench::sqlite_cli_query(bench::site_caller(id.users)).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') fail("usage: tobrax-bench-sets DIR [--users N,N,...]");
  const std::string scratch = argv[1];
  std::vector<uint32_t> users = {1000, 100000, 1000000};
  for (int i = 2; i < argc; ++i) {
    // Without a value after it, --users falls through to the unknown argument error.
    if (std::strcmp(argv[i], "--users") == 0 && i + 1 < argc) {
      users = parse_users(argv[++i]);
    } else {
      fail(std::string("unknown argument ") + argv[i]);
    }
  }
  for (uint32_t n : users) {
    // One database serves all four sites of this size.
    if (std::string e = bench::ensure_sqlite_db(scratch, n); !e.empty()) fail(e);
    for (uint8_t compression : {uint8_t{0x00}, uint8_t{0x0C}}) {
      for (bench::Variant v : {bench::Variant::single, bench::Variant::shared}) {
        print_site(scratch, {n, compression, v});
      }
    }
  }
  return 0;
}
