// tobrax-inspect users on sets made by the builder: the listing orders, the
// deleted slots, and the CSV that tobrax-mkset builds the same records from.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/file_bytes.h"
#include "tests/support/site.h"
#include "tests/inspect/inspect_run.h"

namespace inspect_test {
namespace {

constexpr size_t kRecordLength = 414;
constexpr size_t kFirstRecord = 64;
constexpr size_t kSerialAt = 104;
constexpr size_t kSerialLength = 4;

// The standard users and some that need CSV quoting or keep odd bytes.
std::vector<tools::User> users_to_export() {
  std::vector<tools::User> users = app_test::standard_users();
  tools::User u;
  u.first = "QUOTE";
  u.last = "MARKS";
  u.handle = "a,b";
  u.level = -7;
  u.calls = -12;
  u.from = "Say \"hi\", then \"bye\"";
  users.push_back(u);
  u.first = "NO";
  u.last = "HANDLE";
  u.handle = "";  // stored as blanks
  u.calls = 13;
  u.from = "  padded  ";
  users.push_back(u);
  u.first = "H\xe9L\xe8NE";
  u.last = "O'NEIL";
  u.handle = "\xe9t\xe9";
  u.calls = 14;
  u.from = "Qu\xe9" "bec";
  users.push_back(u);
  u.first = "LINE";
  u.last = "BREAK";
  u.handle = "x";
  u.calls = 15;
  u.from = "up\r\ndown";
  users.push_back(u);
  return users;
}

class UsersCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    users_ = users_to_export();
    site_.build_user_set("USERS", users_);
    base_ = site_.host_path("BBS\\DATA\\USERS");
  }

  test_support::LimitedRun users(std::vector<std::string> args) {
    args.insert(args.begin(), {"users", base_});
    test_support::LimitedRun run = run_inspect(args, site_.drive_c());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
  }

  // tobrax-mkset users --csv of the text into the data directory as name.
  std::string rebuild(const std::string& csv, const std::string& name) {
    const std::string file = site_.host_path("BBS\\" + name + ".csv");
    test_support::write_bytes(file, csv);
    const std::string base = site_.host_path("BBS\\DATA\\" + name);
    const test_support::LimitedRun run = test_support::run_limited(
        MKSET_PATH, {"users", "--csv", file, base}, {}, site_.drive_c(), std::chrono::seconds(20));
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return base;
  }

  std::string record_of(const std::string& dat, size_t k) {
    return dat.substr(kFirstRecord + k * kRecordLength, kRecordLength);
  }

  app_test::Site site_;
  std::vector<tools::User> users_;
  std::string base_;
};

TEST_F(UsersCommand, ListsTheActiveUsersInUserIndexOrder) {
  const Json doc = json_of(users({"--json"}));
  EXPECT_EQ(doc["order"], "user_index");
  // user_index orders the users by their key: last name, then first name.
  std::vector<std::pair<tools::Bytes, int32_t>> expected;
  for (const tools::User& u : users_) {
    if (!u.deleted) expected.push_back({tools::user_name_key(u.first, u.last), u.calls});
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(doc["count"], expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Json& u = doc["users"][i];
    EXPECT_EQ(u["calls"], expected[i].second) << "user " << i;
    EXPECT_EQ(u["deleted"], false);
  }
}

TEST_F(UsersCommand, OtherIndexGivesItsOrder) {
  const Json doc = json_of(users({"--index", "level_index", "--json"}));
  ASSERT_EQ(doc["count"], users_.size() - 1);
  for (size_t i = 1; i < doc["users"].size(); ++i) {
    EXPECT_GE(doc["users"][i - 1]["level"].get<int>(), doc["users"][i]["level"].get<int>());
  }
}

TEST_F(UsersCommand, AllListsEverySlotInFileOrderWithDeletedOnesMarked) {
  const Json doc = json_of(users({"--all", "--json"}));
  ASSERT_EQ(doc["count"], users_.size());
  for (size_t k = 0; k < users_.size(); ++k) {
    EXPECT_EQ(doc["users"][k]["position"], kFirstRecord + k * kRecordLength);
    EXPECT_EQ(doc["users"][k]["deleted"], users_[k].deleted);
    EXPECT_EQ(doc["users"][k]["calls"], users_[k].calls);
  }
}

TEST_F(UsersCommand, CsvQuotesAsRfc4180AndKeepsTheBytes) {
  const std::string csv = users({"--all", "--csv"}).out;
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "first,last,handle,level,calls,from,deleted\n");
  EXPECT_NE(csv.find("QUOTE,MARKS,\"a,b\",-7,-12,\"Say \"\"hi\"\", then \"\"bye\"\"\",0\n"),
            std::string::npos);
  EXPECT_NE(csv.find("NO,HANDLE,               ,-7,13,  padded  ,0\n"), std::string::npos);
  EXPECT_NE(csv.find("H\xe9L\xe8NE,O'NEIL,\xe9t\xe9,-7,14,Qu\xe9" "bec,0\n"), std::string::npos)
      << "bytes as stored";
  EXPECT_NE(csv.find("LINE,BREAK,x,-7,15,\"up\r\ndown\",0\n"), std::string::npos);
}

// Every slot in file order, deleted ones included: the rebuilt data file is
// the original, byte for byte. (The index is not: a deleted record's first
// byte is its mark, so the key the builder indexed it under is gone.)
TEST_F(UsersCommand, CsvOfEverySlotRebuildsTheDataFileByteForByte) {
  const std::string rebuilt = rebuild(users({"--all", "--csv"}).out, "AGAIN");
  EXPECT_TRUE(read_bytes(rebuilt + ".DAT") == read_bytes(base_ + ".DAT"));
}

// The active users in name order: the rebuilt set holds the same users, each
// record byte for byte the original's but for the serial number, which the
// builder gives by row.
TEST_F(UsersCommand, CsvInNameOrderRebuildsTheSameUsers) {
  const std::string csv = users({"--csv"}).out;
  const std::string rebuilt = rebuild(csv, "SORTED");
  const test_support::LimitedRun again = run_inspect({"users", rebuilt, "--csv"}, site_.drive_c());
  EXPECT_EQ(again.out, csv);

  const Json original = json_of(users({"--json"}));
  const Json copy = json_of(run_inspect({"users", rebuilt, "--json"}, site_.drive_c()));
  ASSERT_EQ(copy["count"], original["count"]);
  const std::string dat = read_bytes(base_ + ".DAT");
  const std::string dat_copy = read_bytes(rebuilt + ".DAT");
  for (size_t i = 0; i < original["users"].size(); ++i) {
    const size_t at = original["users"][i]["position"].get<size_t>();
    const size_t at_copy = copy["users"][i]["position"].get<size_t>();
    std::string a = dat.substr(at, kRecordLength);
    std::string b = dat_copy.substr(at_copy, kRecordLength);
    a.replace(kSerialAt, kSerialLength, kSerialLength, '\0');
    b.replace(kSerialAt, kSerialLength, kSerialLength, '\0');
    EXPECT_TRUE(a == b) << "user " << i;
  }
}

TEST_F(UsersCommand, DosBaseNameAndMissingSet) {
  const test_support::LimitedRun dos =
      run_inspect({"users", "C:\\bbs\\data\\users", "--csv"}, site_.drive_c());
  EXPECT_EQ(dos.exit_status, 0);
  EXPECT_EQ(dos.out, users({"--csv"}).out);
  const test_support::LimitedRun missing =
      run_inspect({"users", "C:\\BBS\\DATA\\NOSUCH"}, site_.drive_c());
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("Error 12, File 0"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace inspect_test
