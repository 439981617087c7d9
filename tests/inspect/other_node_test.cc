// check on a set that another node has changed for a while: the live test's
// writer (tests/live) adds, updates and removes users in user_index as a BBS
// node does, splitting leaves, branches and the root in the B-link order, and
// leaves a removed user's record marked deleted. Its tree is laid down by
// code of its own, not the builder's; check must find user_index sound,
// every entry where the writer put it. (The writer keeps only user_index; the
// other indexes still name the users of the start, which check reports.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/inspect/inspect_run.h"
#include "tests/support/scratch_dir.h"

namespace inspect_test {
namespace {

TEST(AfterAnotherNode, UserIndexIsSoundWhateverTheWriterDid) {
  for (const char* compression : {"0", "12"}) {
    SCOPED_TRACE(std::string("compression ") + compression);
    ScratchDir dir("tobrax-inspect");
    const test_support::LimitedRun writer = test_support::run_limited(
        LIVE_NODE_WRITER_PATH,
        {dir.file("USERS"), "--compression", compression, "--pause-us", "0", "--step-pause-us",
         "0", "--max-seconds", "1"},
        {}, dir.path(), std::chrono::seconds(60));
    ASSERT_EQ(writer.exit_status, 0) << writer.out << writer.err;
    ASSERT_NE(writer.out.find("writer check: ok"), std::string::npos) << writer.out;

    const test_support::LimitedRun run = run_inspect({"check", "--json", "--max", "1000000", "USERS"},
                                               dir.path());
    ASSERT_FALSE(run.timed_out);
    const Json doc = json_of(run);
    ASSERT_TRUE(doc.is_object()) << run.err;
    for (const Json& f : doc["findings"]) {
      EXPECT_NE(f["index"], "user_index") << f.dump();
      EXPECT_TRUE(f["index"].is_string()) << f.dump();  // nothing outside the indexes
    }
    EXPECT_EQ(doc["indexes"][0]["entries"], doc["records"]["active"]);
  }
}

}  // namespace
}  // namespace inspect_test
