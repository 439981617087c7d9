// The arguments of a run on Windows are DOS path bytes: a batch file in a
// console hands them over in the OEM code page, while the C runtime gives
// main the ANSI code page. A bulletin named with a byte above 127 must be
// written under its DOS name, whatever the ANSI code page makes of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/site.h"

namespace app_test {
namespace {

// The host path of a site's DOS name whose bytes are in the OEM code page.
std::wstring oem_host_path(const Site& site, const std::string& dos_name) {
  std::wstring path;
  for (const char c : site.host_path("")) path += static_cast<wchar_t>(c == '/' ? '\\' : c);
  wchar_t name[64] = {};
  const int n = MultiByteToWideChar(CP_OEMCP, 0, dos_name.c_str(), -1, name, 64);
  return n > 0 ? path + name : std::wstring();
}

bool exists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DosArgumentsTest : public testing::TestWithParam<Build> {};

// 0x82 is e acute in the DOS code page 437 and a low quotation mark in the
// ANSI code page 1252.
TEST_P(DosArgumentsTest, BulletinNamedInTheDosCodePageIsWrittenUnderThatName) {
  const Build& build = GetParam();
  Site site;
  site.build_standard();
  const std::string plain = "BBS\\CAF\x82";
  const RunResult r = site.run(build, {"C:\\BBS\\NODE1", "C:\\" + plain});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, banner(build));
  EXPECT_TRUE(exists(oem_host_path(site, plain)));
  EXPECT_TRUE(exists(oem_host_path(site, plain + "G")));
}

INSTANTIATE_TEST_SUITE_P(Builds, DosArgumentsTest, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& b) {
                           return std::string(b.param.label);
                         });

}  // namespace
}  // namespace app_test
