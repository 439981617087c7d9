// tobrax-setup.exe under Wine on a BBS of eight nodes, as the sysop runs it
// once: every node found through the drive map, its settings written in
// %APPDATA%\tobrax and checked by tobrax-run.exe, tobrax-watch's logon task
// registered; a second run changes nothing; --remove takes all of it away.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/logon_task_windows.h"
#include "tests/tools/node_site.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The settings file's name of a Windows path's instance (see
// windows_launcher_test.cc).
std::string settings_name(const std::string& path) {
  std::string rooted = "/" + native(path).erase(1, 1);
  std::replace(rooted.begin(), rooted.end(), '\\', '/');
  std::string name = instance_of(rooted);
  std::replace(name.begin(), name.end(), '\\', '%');
  return name + ".conf";
}

// The accounts that path's access list lets write, "S-1-5-18 S-1-5-32-544 ..."
// in its order, and whether it is its own (inherits nothing).
std::string writers(const std::string& path, bool* own) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "unreadable";
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  *own = (control & SE_DACL_PROTECTED) != 0;
  std::string text;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
        (allowed->Mask & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL)) == 0) {
      continue;
    }
    LPSTR sid = nullptr;
    if (ConvertSidToStringSidA(&allowed->SidStart, &sid)) {
      text += (text.empty() ? "" : " ") + std::string(sid);
      LocalFree(sid);
    }
  }
  LocalFree(descriptor);
  return text;
}

std::string own_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  char buffer[256];
  DWORD size = sizeof buffer;
  GetTokenInformation(token, TokenUser, buffer, size, &size);
  CloseHandle(token);
  LPSTR sid = nullptr;
  ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
  std::string text = sid != nullptr ? sid : "";
  LocalFree(sid);
  return text;
}

TEST(WindowsSetup, SetsUpEveryNodeWithTheWatchersTaskOnceAndRemovesIt) {
  EightNodeSite site;
  for (const char* built : {TOBRAX_WATCH_PATH, TOBRAX_SETUP_PATH}) {
    fs::copy_file(built, site.bin(fs::path(built).filename().string()));
  }
  const std::string appdata = site.root() + "/appdata";
  fs::create_directory(appdata);
  const std::string settings = appdata + "/tobrax";
  const std::map<std::string, std::string> env{{"APPDATA", native(appdata)},
                                               {"TOBRAX_DRIVE_C", native(site.drive_c())}};
  const fs::path task = logon_task_file("tobrax-watch");
  const std::string setup = site.bin("tobrax-setup.exe");

  const ToolRun first = run_tool(setup, {"--user", "--bulletin", "C:\\BBS\\BLT10"}, env);
  EXPECT_EQ(first.status, 0) << first.out;
  for (int i = 0; i < kEightNodes; ++i) {
    const std::string file = settings + "/" + settings_name(site.host(eight_node_name(i)));
    const std::string text = site.read(file);
    EXPECT_NE(text.find("\nTOBRAX_BULLETIN=C:\\BBS\\BLT10\nTOBRAX_DRIVE_C=" +
                        native(site.drive_c()) + "\nTOBRAX_PROGRAM=TOBRAXM\n"),
              std::string::npos)
        << file << "\n" << text << first.out;
  }
  size_t sound = 0;
  for (size_t at = 0; (at = first.out.find(": sound\r\n", at)) != std::string::npos; ++at) {
    ++sound;
  }
  EXPECT_EQ(sound, 8u) << first.out;
  EXPECT_NE(first.out.find("8 nodes set up\r\n"), std::string::npos) << first.out;
  // The folder and each file: write for SYSTEM, Administrators and the sysop
  // alone. (Wine keeps no access list of its own on a Linux file system: it
  // shows the one it makes of the file's mode, which the list set up
  // leaves without the others' write.)
  const std::vector<std::string> trusted{"S-1-5-18", "S-1-5-32-544", own_sid()};
  for (const std::string& path :
       {settings, settings + "/" + settings_name(site.host(eight_node_name(0)))}) {
    bool own = false;
    std::string rest = writers(native(path), &own) + " ";
    EXPECT_NE(rest.find(own_sid() + " "), std::string::npos) << path << ": " << rest;
    for (size_t end; (end = rest.find(' ')) != std::string::npos; rest.erase(0, end + 1)) {
      const std::string sid = rest.substr(0, end);
      EXPECT_NE(std::find(trusted.begin(), trusted.end(), sid), trusted.end()) << path << sid;
    }
  }
  EXPECT_TRUE(fs::exists(task));

  const ToolRun again = run_tool(setup, {"--user", "--bulletin", "C:\\BBS\\BLT10"}, env);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("nothing to change\r\n"), std::string::npos) << again.out;

  const ToolRun removed = run_tool(setup, {"--remove", "--user"}, env);
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(fs::exists(task));
  for (const auto& entry : fs::directory_iterator(settings)) {
    EXPECT_NE(entry.path().extension(), ".conf") << entry.path();
  }
}

}  // namespace
}  // namespace tools_test
