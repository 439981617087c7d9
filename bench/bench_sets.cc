// Building the benchmark data once: user file sets, the lock file set, and
// the node sites that the whole-process benchmark runs the programs on.
#include "bench/bench_sets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "tools/userset_builder.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Prepares the files a benchmark site needs under a scratch directory that stands for drive C.
// ensure_site is the top call: it derives names and paths from a SetId, makes sure the user file
// set exists (and the lock set for the shared variant), then writes the node's configuration and
// its old bulletins. Errors travel up as texts, an empty one meaning success, and the first
// failure ends the call. The caller's number and the lookup order follow from the set's size
// alone, so they repeat from run to run.
constexpr int kOldEntries = 10;  // the old bulletin is full: one will drop

bool is_built(const std::string& stamp) { return fs::exists(stamp); }

std::string write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a write that fails only then, as on a full
  // disk, is still reported.
  out.close();
  return out ? std::string() : path + ": cannot write";
}

std::string make_directories(const std::string& path) {
  std::error_code error;
  // A directory that already exists is no error here, so callers need not test for it first.
  fs::create_directories(path, error);
  return error ? path + ": " + error.message() : std::string();
}

// A 64-bit mix (splitmix64): the randomness of the lookup order.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// One bulletin line as the program writes it, line feed as CR LF.
std::string entry_line(uint32_t k) {
  const tools::User u = tools::synthetic_user(k);
  char line[160];
  std::snprintf(line, sizeof line, " %-32s %s %ld\r\n",
                (u.first + " " + u.last).c_str(), u.from.c_str(),
                static_cast<long>(u.calls));
  return line;
}

// A full old bulletin: the heading, then ten callers other than the site's.
std::string old_bulletin(uint32_t users, uint32_t caller) {
  const std::string rule(72, '=');
  std::string text = "\r\n Last 10 Callers" + std::string(47, ' ') +
                     "01/01/24\r\n" + rule + "\r\n" +
                     " Name                             From       "
                     "               Total Calls\r\n" +
                     rule + "\r\n";
  for (int i = 0; i < kOldEntries; ++i) {
    // Spreads the entries over the set in steps of a twelfth: 1000 users give 83, 166 and so on up
    // to 830. With 1200 users the sixth would be 600, the site's own caller, so 601 takes its
    // place.
    uint32_t k = static_cast<uint32_t>((users / (kOldEntries + 2)) * (i + 1));
    if (k == caller) k = (k + 1) % users;
    text += entry_line(k);
  }
  return text;
}

}  // namespace

std::string set_name(const SetId& id) {
  std::string name = "U";
  name += std::to_string(id.users);
  name += 'C';
  // to_string widens the byte to an int, so 0x0C appears as the decimal 12.
  name += std::to_string(id.compression);
  name += id.variant == Variant::single ? 'S' : 'M';
  return name;
}

std::string set_dos_base(const SetId& id) {
  return std::string(kDataDirDos) + "\\" + set_name(id);
}

std::string host_path(const std::string& scratch, const std::string& dos_path) {
  // The path must start with the two-character drive prefix: C:\BBS\DATA turns into /C/BBS/DATA
  // below the scratch directory.
  std::string rest = dos_path.substr(2);  // after "C:"
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return scratch + "/C" + rest;
}

std::string set_host_base(const std::string& scratch, const SetId& id) {
  return host_path(scratch, set_dos_base(id));
}

std::string ensure_userset(const std::string& scratch, const SetId& id,
                           int* user_index_levels) {
  const std::string base = set_host_base(scratch, id);
  const std::string stamp = base + ".built";  // holds user_index's height
  // A build that fails returns before the stamp is written, so the next call builds the set again.
  if (!is_built(stamp)) {
    if (std::string e = make_directories(host_path(scratch, kDataDirDos)); !e.empty())
      return e;
    tools::UsersetOptions options;
    options.compression = id.compression;
    options.mode = id.variant == Variant::single ? kSingleMode : kSharedMode;
    tools::UsersetReport report;
    std::string e = tools::build_synthetic_userset(base, id.users, options, {}, &report);
    if (!e.empty()) return e;
    const size_t levels = report.indexes[tools::kUserIndex].levels.size();
    if (std::string w = write_text(stamp, std::to_string(levels) + "\n"); !w.empty())
      return w;
  }
  // The height is read from the stamp even right after a build, because a reused set has no report
  // to take it from.
  if (user_index_levels != nullptr) {
    std::ifstream in(stamp);
    in >> *user_index_levels;
    if (!in) return stamp + ": unreadable";
  }
  return {};
}

std::string ensure_lock_set(const std::string& scratch) {
  const std::string dir = host_path(scratch, kDataDirDos);
  // The data file itself is the marker here, with no separate stamp. The shared sites use this one
  // set, so later calls return at once.
  if (fs::exists(dir + "/DUMMYLOK.DAT")) return {};
  if (std::string e = make_directories(dir); !e.empty()) return e;
  tools::LockSetOptions options;
  options.mode = kSharedMode;  // the lock set is opened by TOBRAXM only
  return tools::build_lock_set(dir, options);
}

std::vector<uint32_t> lookup_order(uint32_t users, size_t limit) {
  std::vector<uint32_t> all(users);
  std::iota(all.begin(), all.end(), 0u);
  const size_t count = std::min<size_t>(users, limit);
  // A partial Fisher-Yates shuffle: the first count places are the sample.
  for (size_t i = 0; i < count; ++i) {
    // j lies between i and users - 1, so a place already filled is not touched again and no number
    // comes twice. The divisor cannot be 0, as i stays below count and count is at most users. The
    // size in the upper 32 bits gives sets of different sizes different inputs to mix.
    const size_t j = i + mix(i ^ (uint64_t{users} << 32)) % (users - i);
    std::swap(all[i], all[j]);
  }
  all.resize(count);
  return all;
}

std::vector<uint8_t> user_record_bytes(uint32_t k) {
  std::vector<uint8_t> record(tools::kUserRecordLength, 0);
  const tools::User u = tools::synthetic_user(k);
  (void)tools::encode_user_record(u, k + 1, false, record.data());
  return record;
}

// Rounds down: 1001 users give user 500. The node configuration and the old bulletin both rely on
// this number, so they agree on who the caller is.
uint32_t site_caller(uint32_t users) { return users / 2; }

std::string user_display_name(uint32_t k) {
  const tools::User u = tools::synthetic_user(k);
  return u.first + " " + u.last;
}

Site site_for(const SetId& id) {
  Site site;
  site.name.push_back(id.variant == Variant::single ? 'S' : 'M');
  site.name.append(std::to_string(id.users)).append("C");
  site.name.append(std::to_string(id.compression));
  site.node_dir_dos = std::string("C:\\BBS\\NODES\\").append(site.name);
  site.bulletin_dos =
      std::string("C:\\BBS\\BLT\\").append(site.name).append("\\BLT10");
  site.caller = user_display_name(site_caller(id.users));
  return site;
}

std::string ensure_site(const std::string& scratch, const SetId& id, Site* out) {
  const Site site = site_for(id);
  // Filled before any file is made, so the names and paths are there even when a later step fails.
  if (out != nullptr) *out = site;
  if (std::string e = ensure_userset(scratch, id); !e.empty()) return e;
  if (id.variant == Variant::shared) {
    if (std::string e = ensure_lock_set(scratch); !e.empty()) return e;
  }
  const std::string node_dir = host_path(scratch, site.node_dir_dos);
  const std::string plain = host_path(scratch, site.bulletin_dos);
  const std::string blt_dir = fs::path(plain).parent_path().string();
  for (const std::string& dir : {node_dir, blt_dir}) {
    if (std::string e = make_directories(dir); !e.empty()) return e;
  }
  // Unlike the file sets, the configuration and bulletins are written anew on every call.
  if (std::string e = tools::write_node_configs(node_dir, set_name(id), kDataDirDos,
                                                site.caller);
      !e.empty())
    return e;
  const std::string old = old_bulletin(id.users, site_caller(id.users));
  // The second path is the twin, named with a G at the end. Both the .OLD copy and the live file
  // get the same bytes, so a full bulletin is in place even before the first restore.
  for (const std::string& path : {plain, plain + "G"}) {
    if (std::string e = write_text(path + ".OLD", old); !e.empty()) return e;
    if (std::string e = write_text(path, old); !e.empty()) return e;
  }
  return {};
}

}  // namespace bench
