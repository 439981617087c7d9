// tobrax-run, as the systemd service runs it: a sound node runs the program
// beside it with the node's settings; a wrong instance name, settings file
// or DOSBox configuration gives a clear message and changes no file. And
// tobrax-inspect drives on the same kind of configuration.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

// What systemd-escape --path makes of a host path.
std::string escaped(const std::string& path) {
  std::string out;
  for (size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/') {
      out += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
               (c == '.' && i > 1)) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// Settings that work: the bulletin, and the drives from the DOSBox
// configuration the fixture writes.
std::string sound(const NodeSite& site) {
  return "# node 1\nTOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DOSBOX_CONF='" +
         site.root() + "/dosbox.conf'\n";
}

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    site.write(site.root() + "/dosbox.conf",
               "[sdl]\r\nfullscreen=false\r\n[autoexec]\r\nmount c \"" + site.drive_c() +
                   "\"\r\nmount d /media/cdrom -t cdrom\r\nc:\r\n");
  }
  std::string settings_file() const { return site.etc() + "/" + instance() + ".conf"; }
  std::string instance() const { return escaped(site.node_dir()); }
  void settings(const std::string& text) const { site.write(settings_file(), text); }
  ToolRun run(const std::string& name, bool check = false) const {
    std::vector<std::string> args{"--config-dir", site.etc()};
    if (check) args.push_back("--check");
    args.push_back(name);
    return run_tool(site.bin("tobrax-run"), args);
  }
  NodeSite site;
};

TEST_F(Launcher, RunsTheProgramWithTheNodesSettings) {
  settings(sound(site) + "TOBRAX_PROGRAM=\"TOBRAXS\"\n");
  const ToolRun checked = run(instance(), true);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out, site.bin("TOBRAXS") + " " + site.node_dir() + " C:\\BBS\\BLT10\n");
  EXPECT_FALSE(std::filesystem::exists(site.drive_c() + "/BBS/BLT10"));

  const ToolRun ran = run(instance());
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("TOBRAX v6.0/S"), std::string::npos) << ran.out;
  EXPECT_NE(site.read(site.drive_c() + "/BBS/BLT10").find("JOHN SMITH"), std::string::npos);
}

struct BadCase {
  const char* name;
  std::function<std::string(const NodeSite&)> instance;  // null: the node's
  std::function<std::string(const NodeSite&)> settings;  // null: none written
  int status;
  const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class LauncherRefuses : public Launcher, public testing::WithParamInterface<BadCase> {};

const BadCase kBadCases[] = {
    {"SlashInInstance", [](const NodeSite&) { return std::string("srv/bbs"); }, sound, 64,
     "is not a node directory escaped with systemd-escape --path"},
    {"EscapedSlash", [](const NodeSite&) { return std::string("srv\\x2fbbs"); }, sound, 64,
     "escapes a NUL, a slash or a backslash"},
    {"DotDot", [](const NodeSite&) { return std::string("srv-..-etc"); }, sound, 64,
     "\"..\""},
    {"NoSettingsFile", nullptr, nullptr, 78, "No such file or directory"},
    {"UnknownName", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_BULLETIN_TWO=x\n"; }, 78,
     "line 4: unknown name \"TOBRAX_BULLETIN_TWO\""},
    {"NotNameValue", nullptr, [](const NodeSite& s) { return sound(s) + "rm -rf /\n"; }, 78,
     "line 4: not NAME=VALUE"},
    {"GivenTwice", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_BULLETIN=C:\\X\n"; }, 78,
     "TOBRAX_BULLETIN given twice"},
    {"UnclosedQuote", nullptr, [](const NodeSite&) {
       return std::string("TOBRAX_BULLETIN='C:\\BBS\\BLT10\n"); }, 78,
     "a quote is not closed"},
    {"NoBulletin", nullptr,
     [](const NodeSite&) { return std::string("TOBRAX_PROGRAM=TOBRAXM\n"); }, 78,
     "TOBRAX_BULLETIN is not given"},
    {"RelativeBulletin", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=BLT10\nTOBRAX_DRIVE_C=" + s.root() + "/C\n";
     },
     78, "must be a full DOS path"},
    {"BulletinOnCdrom", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=D:\\BLT10\nTOBRAX_DOSBOX_CONF=" +
              s.root() + "/dosbox.conf\n";
     },
     78, "mounted as a CD-ROM"},
    {"BulletinFolderMissing", nullptr,
     [](const NodeSite& s) {
       return "TOBRAX_BULLETIN=C:\\NOWHERE\\BLT10\nTOBRAX_DRIVE_C=" +
              s.root() + "/C\n";
     },
     78, "its folder does not exist"},
    {"DosboxConfMissing", nullptr,
     [](const NodeSite&) {
       return std::string("TOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DOSBOX_CONF=/no/such.conf\n");
     },
     78, "TOBRAX_DOSBOX_CONF /no/such.conf: No such file or directory"},
    {"UnknownProgram", nullptr,
     [](const NodeSite& s) { return sound(s) + "TOBRAX_PROGRAM=/bin/sh\n"; }, 78,
     "TOBRAX_PROGRAM must be TOBRAXM or TOBRAXS"},
    {"NodeWithoutQormenu",
     [](const NodeSite& s) {
       return escaped(s.root() + "/C/BBS");
     },
     sound, 66, "holds no QORBBS.CNF"},
};

TEST_P(LauncherRefuses, WithAClearMessageAndNoFileChanged) {
  const BadCase& c = GetParam();
  const std::string name = c.instance ? c.instance(site) : instance();
  if (c.settings) site.write(site.etc() + "/" + name + ".conf", c.settings(site));
  const auto before = site.snapshot();
  const ToolRun r = run(name);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("tobrax-run: ", 0), 0u) << r.out;
  EXPECT_EQ(site.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherRefuses, testing::ValuesIn(kBadCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// tobrax-inspect drives.

TEST(InspectDrives, ShowsEachDrivesFolderOrWhyItIsUnmapped) {
  NodeSite site;
  const std::string conf = site.root() + "/dosbox.conf";
  const std::string more = site.root() + "/more.conf";
  const std::string c = site.drive_c();  // exists
  site.write(conf, "[Autoexec]\nmount c " + c + "\nmount d /cd -t cdrom\nmount e bbs\n");
  site.write(more, "[autoexec]\nmount c " + site.etc() + "\nmount f " + c + "/none\n");
  const ToolRun r = run_tool(TOBRAX_INSPECT_PATH, {"drives"},
                             {{"TOBRAX_DOSBOX_CONF", conf + ":" + more},
                              {"TOBRAX_DRIVE_H", "/srv/h"}});
  EXPECT_EQ(r.status, 1);
  char mapped[128];
  std::snprintf(mapped, sizeof mapped, "C:  %-40s configuration line 2 of ", c.c_str());
  EXPECT_EQ(r.out,
            "DOSBox configuration: " + conf + ":" + more + " (7 lines)\n" + mapped + conf +
                "\n"
                "    line 2 of " + more + " refused by DOSBox: drive C already mounted\n"
                "D:  unmapped: mounted as a CD-ROM, " + conf + " line 3: cdrom\n"
                "E:  unmapped: mount line not understood, " + conf +
                " line 4: relative folder (DOSBox takes it from where it was started)\n"
                "F:  unmapped: DOSBox refuses the mount: no such folder, " + more +
                " line 3: " + c + "/none\n"
                "H:  /srv/h                                   TOBRAX_DRIVE_H\n");
  const ToolRun json = run_tool(TOBRAX_INSPECT_PATH, {"drives", "--json"},
                                {{"TOBRAX_DOSBOX_CONF", conf + ".missing"}});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"state\": \"unreadable\""), std::string::npos) << json.out;
  EXPECT_EQ(run_tool(TOBRAX_INSPECT_PATH, {"drives"}).status, 0);
}

}  // namespace
}  // namespace tools_test
