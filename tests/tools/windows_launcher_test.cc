// tobrax-run.exe under Wine, as the sysop's after-call task runs it: the
// node's settings judged by their access lists and their folder's; --check;
// a run of TOBRAXM.EXE beside it that writes the same pair as the program run
// by hand, byte for byte, in one line; the page published by tobrax-html.exe
// beside it; a failed run that says why.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The instance of a Windows path: spelled as MSYS does (the drive letter
// as the first folder), escaped as systemd-escape --path escapes a path.
std::string windows_instance(const std::string& path) {
  std::string rooted = "/" + native(path).erase(1, 1);
  for (char& c : rooted) {
    if (c == '\\') c = '/';
  }
  return instance_of(rooted);
}

// Its settings file's name: the escapes' backslashes, which no Windows file
// name may hold, as '%'.
std::string file_name_of(std::string instance) {
  for (char& c : instance) {
    if (c == '\\') c = '%';
  }
  return instance;
}

// Output in text mode ends its lines in CR LF on Windows.
ToolRun lines_of(ToolRun run) {
  std::erase(run.out, '\r');
  return run;
}

// Adds an entry to path's access list that lets everyone write it.
void let_everyone_write(const std::string& path) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, sid, &size));
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &old, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPLICIT_ACCESSA entry{};
  entry.grfAccessPermissions = FILE_GENERIC_WRITE | FILE_GENERIC_READ;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPSTR>(sid);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclA(1, &entry, old, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  const DWORD set = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                                          nullptr);
  LocalFree(acl);
  LocalFree(descriptor);
  ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
}

class WindowsLauncher : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(TOBRAX_HTML_PATH, site.bin("tobrax-html.exe"));
  }
  std::string node() const { return native(site.node_dir()); }
  std::string instance() const { return windows_instance(site.node_dir()); }
  std::string settings_file() const {
    return site.etc() + "/" + file_name_of(instance()) + ".conf";
  }
  void settings(const std::string& extra = "") const {
    site.write(settings_file(), "TOBRAX_BULLETIN=C:\\BBS\\BLT10\r\nTOBRAX_DRIVE_C=" +
                                    native(site.drive_c()) + "\r\n" + extra);
  }
  ToolRun run(bool check = false) const {
    std::vector<std::string> args{"--config-dir", native(site.etc())};
    if (check) args.push_back("--check");
    args.push_back(instance());
    return lines_of(run_tool(site.bin("tobrax-run.exe"), args));
  }
  std::string line(const char* priority, const std::string& text) const {
    return std::string(priority) + "tobrax-run: " + node() + ": " + text + "\n";
  }
  NodeSite site;
};

TEST_F(WindowsLauncher, RunsTheProgramBesideItAsItRunsByHandAndPublishes) {
  const std::string page = native(site.drive_c()) + "\\BBS\\LAST10.HTM";
  settings("TOBRAX_HTML=C:\\BBS\\LAST10.HTM\r\n");
  const ToolRun checked = run(true);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("\nsound: a run has what it needs\n"), std::string::npos)
      << checked.out;
  EXPECT_FALSE(std::filesystem::exists(site.drive_c() + "/BBS/BLT10"));

  const ToolRun ran = run();
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, line("<6>", "\"JOHN SMITH\" listed in C:\\BBS\\BLT10 (42 calls), "
                                 "published to C:\\BBS\\LAST10.HTM"));
  // The same BBS run by hand: the program, then the page from its twin.
  NodeSite twin;
  const ToolRun by_hand = run_tool(TOBRAXM_PATH, {native(twin.node_dir()),
                                   "C:\\BBS\\BLT10"}, {{"TOBRAX_DRIVE_C", native(twin.drive_c())}});
  ASSERT_EQ(by_hand.status, 0) << by_hand.out;
  for (const char* name : {"/BBS/BLT10", "/BBS/BLT10G"}) {
    EXPECT_EQ(site.read(site.drive_c() + name), twin.read(twin.drive_c() + name)) << name;
  }
  const ToolRun html = run_tool(TOBRAX_HTML_PATH, {native(twin.drive_c()) + "\\BBS\\BLT10G"});
  ASSERT_EQ(html.status, 0);
  EXPECT_EQ(site.read(page), html.out);

  const ToolRun again = run();
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, line("<6>", "\"JOHN SMITH\" already heads C:\\BBS\\BLT10: nothing written"));
}

// Settings that an account other than the sysop, SYSTEM and Administrators
// may change are refused before anything runs, as the file or as its folder.
TEST_F(WindowsLauncher, RefusesSettingsOthersMayChange) {
  struct Case {
    const char* label;
    bool folder;
  };
  for (const Case c : {Case{"the file", false}, Case{"its folder", true}}) {
    SCOPED_TRACE(c.label);
    settings();
    const std::string target = c.folder ? native(site.etc()) : native(settings_file());
    let_everyone_write(target);
    const ToolRun r = run();
    EXPECT_EQ(r.status, 77) << r.out;
    const std::string shown = c.folder ? "the folder " + native(site.etc())
                                       : native(site.etc()) + "/" + file_name_of(instance()) +
                                             ".conf";
    EXPECT_EQ(r.out, "<3>tobrax-run: " + shown + " is writable by Everyone (only the account "
                     "that runs it, SYSTEM and Administrators may write it: icacls "
                     "/inheritance:r, and grant the others read alone)\n");
    EXPECT_FALSE(std::filesystem::exists(site.drive_c() + "/BBS/BLT10"));
    const ToolRun checked = run(true);
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("problem: "), std::string::npos) << checked.out;
    std::filesystem::remove(settings_file());
    if (c.folder) {
      std::filesystem::remove(site.etc());
      std::filesystem::create_directory(site.etc());
    }
  }
}

TEST_F(WindowsLauncher, AFailedRunSaysWhy) {
  settings();
  std::filesystem::rename(site.drive_c() + "/BBS/DATA", site.drive_c() + "/BBS/GONE");
  const ToolRun r = run();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out.rfind(line("<3>", "TOBRAXM failed with status 1, \"Could Not Open ISAM Files! "
                                    "Error 0, File 0\": at ").substr(0, 80),
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\"DATA\" is not in"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tools_test
