// Real DOSBox as the oracle: it lists folders of awkward host names and
// writes through the DOS names it shows, and it mounts drives from
// configurations and writes a marker on each; TOBRAX must give the same DOS
// names, resolve every one to the host file DOSBox wrote, and map every
// drive to the folder DOSBox used (or to nothing where DOSBox mounted
// nothing). DOSBox runs headless and leaves after [autoexec]; a run that
// cannot start, or lasts past its limit, fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/dos_path.h"
#include "host/dosbox_names.h"
#include "host/drive_map.h"
#include "host/host_folder.h"
#include "tests/support/os_env.h"
#include "tests/support/run_limited.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::set_env;
using test_support::unset_env;

constexpr std::chrono::seconds kRunLimit{20};

void write_text(const fs::path& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read_text(const fs::path& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// The lines of a DOS text file, without their CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs DOSBox on the configuration files, in that order.
void run_dosbox(const std::vector<std::string>& confs, const fs::path& home) {
  std::vector<std::string> args;
  for (const std::string& conf : confs) {
    args.push_back("-conf");
    args.push_back(conf);
  }
  const test_support::LimitedRun r = test_support::run_limited(
      TOBRAX_DOSBOX, args,
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home.string()}, "",
      kRunLimit);
  ASSERT_FALSE(r.timed_out) << "DOSBox did not leave within its limit";
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
}

class DosboxTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    home_ = home != nullptr ? home : "";
    root_ = test_support::make_scratch_dir("tobrax-dosbox");
    fs::create_directories(root_ / "home");
    for (char c = 'A'; c <= 'Z'; ++c) unset_env((std::string("TOBRAX_DRIVE_") + c).c_str());
    unset_env("TOBRAX_DOSBOX_CONF");
    host::drive_map_forget();
  }
  void TearDown() override {
    unset_env("TOBRAX_DOSBOX_CONF");
    unset_env("TOBRAX_DRIVE_C");
    set_env("HOME", home_);
    host::drive_map_forget();
    test_support::remove_scratch_dir(root_.string());
  }
  fs::path root_;
  std::string home_;
};

// ---------------------------------------------------------------------------
// Names. Each case is a folder of folders, made in the order given (the host
// reads them in an order of its own, as DOSBox does).

struct NameCase {
  const char* folder;  // an 8.3 name
  std::vector<std::string> names;
};

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(10 + i));
  return names;
}

const std::vector<NameCase>& name_cases() {
  static const std::vector<NameCase> cases = {
      {"LONG", {"bbs files", "userfiles", "bbs.main.dir", "My Bbs", "longextension.text",
                "node one", "user data", "bulletin folder"}},
      {"NUMBERS", [] {
         std::vector<std::string> n = {"userfilez", "userfiles", "USERFILES3", "userfiles2"};
         for (const std::string& name : numbered("longprefix", 11)) n.push_back(name);
         return n;
       }()},
      {"DOTS", {"sp ace.t x", "x.y z", "name.with.many.dots", "a.b.cd", ".hidden", ".hidden.txt",
                ".abcd", "abcd.efgh", "e.", "XYZ.", "ab.c.d", "..ab", ".abc"}},
      // The pair's lock file beside its bulletins, as the BBS's dir lists it.
      {"LOCK", {"BLT10", "BLT10G", ".BLT10.tobrax-lock"}},
      // Characters DOS does not allow in names: DOSBox shows them as they are.
      {"CHARS", {"a[b]", "a;b", "a=b", "a+b.c,d", "long[name]file.txt", "ab;cd,ef+gh=ij.t;x",
                 "a b!c", "a'b#$", "x%y"}},
      // Names that differ only after the sixth character, in the base or the
      // extension, and bases that short and long names share.
      {"SIXTH", {"abcdefghij", "abcdefghik", "abcdefgh.ij k", "abcdefgh.ijk", "abcd e.txt",
                 "ab cd.txt", "ab cd.doc", "abc d", "abcdxx yy"}},
      {"CASE", {"lower.txt", "README", "ReadMe", "readme", "Abc", "ABC", "abc", "aBc", "mixed.Txt"}},
      // Real names that look like aliases.
      {"TILDES", {"ABC~1", "a bc", "ABCDEF~1", "abcdefghij", "ABCDEF~1.TXT", "abcdefghij.txt",
                  "q~2", "q b"}},
      // Numbers that follow whichever earlier alias the search meets.
      {"ORDER", {"abcdefgh.ij k", "abcd.efgh", ".abcd"}},
      {"MIXED", [] {
         std::vector<std::string> n = {"ABC~1", "ABCDEF~1", ".abc", "ab cd.doc", "abcdefghij",
                                       "abcd e.txt", "abc d", "ab cd.txt", ".abcd", "abcdxx yy",
                                       "abcdefghik", ".hidden.txt"};
         for (const std::string& name : numbered("longprefix", 3)) n.push_back(name);
         return n;
       }()},
  };
  return cases;
}

// The DOS names TOBRAX gives the names of folder, sorted.
std::vector<std::string> tobrax_listing(const fs::path& folder) {
  std::vector<std::string> names;
  EXPECT_TRUE(host::host_folder_names(folder.c_str(), names));
  std::vector<std::string> dos_names;
  std::vector<int> numbers;
  host::dosbox_short_names(names, dos_names, numbers);
  std::vector<std::string> listing;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "." && names[i] != "..") listing.push_back(dos_names[i]);
  }
  std::sort(listing.begin(), listing.end());
  return listing;
}

bool has_case_variant(const fs::path& folder, const std::string& dos_name) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == dos_name.size() &&
        std::equal(name.begin(), name.end(), dos_name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == b;
        })) {
      return true;
    }
  }
  return false;
}

TEST_F(DosboxTest, NamesResolveToTheFilesDosboxWritesThroughThem) {
  const fs::path c = root_ / "c";
  fs::create_directories(c);
  std::string list_lines;
  for (const NameCase& nc : name_cases()) {
    fs::create_directories(c / nc.folder);
    for (const std::string& name : nc.names) fs::create_directory(c / nc.folder / name);
    list_lines += std::string("dir /b C:\\") + nc.folder + " > C:\\" + nc.folder + ".LST\n";
  }
  const std::string mount = "[autoexec]\nmount c \"" + c.string() + "\"\n";
  write_text(root_ / "list.conf", mount + list_lines + "exit\n");
  ASSERT_NO_FATAL_FAILURE(run_dosbox({(root_ / "list.conf").string()}, root_ / "home"));

  // A marker through every name DOSBox lists, holding the name it went by.
  std::map<std::string, std::vector<std::string>> listed;
  std::string marks;
  for (const NameCase& nc : name_cases()) {
    listed[nc.folder] = lines_of(read_text(c / (std::string(nc.folder) + ".LST")));
    ASSERT_FALSE(listed[nc.folder].empty()) << nc.folder;
    for (const std::string& dos_name : listed[nc.folder]) {
      const std::string path = std::string("C:\\") + nc.folder + "\\" + dos_name;
      marks += "echo " + path + ">" + path + "\\MARK.TXT\n";
    }
  }
  // From a batch file: [autoexec] holds only so many lines.
  write_text(c / "MARK.BAT", marks);
  write_text(root_ / "mark.conf", mount + "call C:\\MARK.BAT\nexit\n");
  ASSERT_NO_FATAL_FAILURE(run_dosbox({(root_ / "mark.conf").string()}, root_ / "home"));

  set_env("TOBRAX_DOSBOX_CONF", (root_ / "mark.conf").string());
  host::drive_map_forget();
  int written = 0;
  for (const NameCase& nc : name_cases()) {
    SCOPED_TRACE(nc.folder);
    std::vector<std::string> shown = listed[nc.folder];
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(tobrax_listing(c / nc.folder), shown);
    for (const std::string& name : nc.names) {
      const std::string mark = read_text(c / nc.folder / name / "MARK.TXT");
      if (mark.empty()) continue;  // DOS cannot spell it (";", "=", "[")
      ++written;
      const std::string dos_path = lines_of(mark).at(0);
      const std::string host = (c / nc.folder / name).string();
      char out[host::kHostPathSize];
      set_env("TOBRAX_DOSBOX_CONF", (root_ / "mark.conf").string());
      host::drive_map_forget();
      ASSERT_EQ(host::resolve_dos_path(dos_path.c_str(), false, out, sizeof out), 0) << dos_path;
      EXPECT_EQ(std::string(out), host) << dos_path;
      // Through TOBRAX_DRIVE_C a name found as spelled or in another case
      // wins; an alias is found where nothing else matches.
      const std::string dos_name = dos_path.substr(dos_path.rfind('\\') + 1);
      if (has_case_variant(c / nc.folder, dos_name)) continue;
      unset_env("TOBRAX_DOSBOX_CONF");
      set_env("TOBRAX_DRIVE_C", c.string());
      host::drive_map_forget();
      ASSERT_EQ(host::resolve_dos_path(dos_path.c_str(), false, out, sizeof out), 0) << dos_path;
      EXPECT_EQ(std::string(out), host) << dos_path << " through TOBRAX_DRIVE_C";
      unset_env("TOBRAX_DRIVE_C");
    }
  }
  EXPECT_GT(written, 50);  // DOSBox wrote through most of the names
}

// ---------------------------------------------------------------------------
// Mounts. Each case is one or more configuration files ("@/" stands for the
// case's folder, which holds the folders a, b, "with space", "tab<TAB>here" and the file
// "file"); a last file writes a marker on every drive C to L and leaves.

struct MountCase {
  const char* name;
  std::vector<std::string> confs;
  std::string mounted;  // the drives DOSBox mounts a folder on
};

void PrintTo(const MountCase& c, std::ostream* os) { *os << c.name; }

const MountCase kMountCases[] = {
    {"Remount", {"[autoexec]\nmount c @/a\nmount c @/b\nmount d @/b\nmount -u d\nmount d @/a\n"},
     "CD"},
    {"UnmountUnmounted", {"[autoexec]\nmount -u e\nmount e @/b\nmount -u f\n"}, "E"},
    {"Refused", {"[autoexec]\nmount c @/none\nmount d @/file\nmount e @/file/\nmount c @/b\n"},
     "C"},
    {"CommandWithPath",
     {"[autoexec]\nz:\\mount c @/a\nmount.com d \"@/with space\"\nZ:\\MOUNT.COM e @/b/\n"
      "z:mount f @/a\nMOUNT g @/b -t floppy\n"},
     "CDEFG"},
    {"TwoFiles",
     {"[autoexec]\nmount c @/a\n", "[sdl]\nmount h @/a\n[autoexec]\nmount d @/b\nmount c @/b\n"},
     "CD"},
    {"CrLf", {"[AUTOEXEC]\r\nmount c @/a\r\n  mount   d   @/b  \r\n@mount e @/a\r\n"}, "CDE"},
    {"QuotesHomeAndOptions",
     {"[autoexec]\nmount c \"@/with space\" -label BBS\nmount d ~/bbs\nmount e @/b -freesize 10\n"},
     "CDE"},
    // A tab inside a line is part of its word: no command, no drive, a
    // folder's own name; one after "@" goes, and so do words after the folder.
    {"TabsAndLaterWords",
     {"[autoexec]\nmount\tc\t@/a\nmount d\t@/b\nmount e @/tab\there\n@\tmount f @/a\n"
      "mount g @/b\t-label X\nmount h @/b \t-label X\n\tmount i @/a\t\nmount j @/a extra\n"},
     "EFHIJ"},
};

class DosboxMounts : public DosboxTest, public testing::WithParamInterface<MountCase> {};

std::string rooted(const std::string& text, const std::string& root) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "@/") == 0) {
      out += root + "/";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST_P(DosboxMounts, DrivesMapToTheFoldersDosboxMounted) {
  const MountCase& mc = GetParam();
  const fs::path site = root_ / "site";
  for (const char* folder : {"a", "b", "with space", "tab\there"}) {
    fs::create_directories(site / folder);
  }
  fs::create_directories(root_ / "home" / "bbs");
  write_text(site / "file", "");
  std::vector<std::string> confs;
  for (size_t i = 0; i < mc.confs.size(); ++i) {
    const fs::path conf = root_ / ("case" + std::to_string(i) + ".conf");
    write_text(conf, rooted(mc.confs[i], site.string()));
    confs.push_back(conf.string());
  }
  std::string marks = "[autoexec]\n";
  for (char d = 'C'; d <= 'L'; ++d) marks += std::string("echo x> ") + d + ":\\" + d + ".MRK\n";
  write_text(root_ / "marks.conf", marks + "exit\n");
  confs.push_back((root_ / "marks.conf").string());
  ASSERT_NO_FATAL_FAILURE(run_dosbox(confs, root_ / "home"));

  std::map<char, fs::path> used;  // drive -> folder DOSBox wrote its marker in
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 5 && name.substr(1) == ".MRK") used[name[0]] = entry.path().parent_path();
  }
  std::string mounted;
  for (const auto& [letter, folder] : used) mounted += letter;
  EXPECT_EQ(mounted, mc.mounted) << "what DOSBox itself did";

  std::string list;
  for (const std::string& conf : confs) list += (list.empty() ? "" : ":") + conf;
  set_env("HOME", (root_ / "home").string());
  set_env("TOBRAX_DOSBOX_CONF", list);
  host::drive_map_forget();
  for (char d = 'C'; d <= 'L'; ++d) {
    SCOPED_TRACE(std::string("drive ") + d);
    const char* folder = host::drive_folder(d);
    if (used.count(d) == 0) {
      EXPECT_EQ(folder, nullptr) << folder;
    } else {
      ASSERT_NE(folder, nullptr);
      EXPECT_TRUE(fs::equivalent(folder, used[d])) << folder << " but DOSBox used " << used[d];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, DosboxMounts, testing::ValuesIn(kMountCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
