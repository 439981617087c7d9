// tobrax-inspect lookup against the real programs: on each world, built by
// the project's builder, the explanation for TOBRAXM (and with --single for
// TOBRAXS) must reach the outcome the program reaches on the same files (the
// same bulletin line, or the same message and status), name the step, path
// and error that stopped it, and leave every file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "tests/support/site.h"
#include "tests/damage/bbs_site.h"
#include "tests/damage/damage_cases.h"
#include "tests/inspect/inspect_run.h"
#include "tests/support/expected_bulletin.h"

namespace inspect_test {
namespace {

namespace fs = std::filesystem;

// The label marks failures in the trace, must equal the document's "program" field, and becomes
// the suffix of the parameterized test names, so it has to stay unique and use only letters,
// digits and underscores. multi_node decides whether the lookup gets --single and which result a
// test expects where the two programs differ.
struct Program {
  const char* label;
  const char* path;
  bool multi_node;
};
const Program kTobraxM{"TOBRAXM", TOBRAXM_PATH, true};
const Program kTobraxS{"TOBRAXS", TOBRAXS_PATH, false};
const Program kPrograms[] = {kTobraxM, kTobraxS};

// Every file under drive C but the bulletins, with its bytes.
std::map<std::string, std::string> files_under(const std::string& drive_c) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(drive_c)) {
    const std::string name = e.path().filename().string();
    // rfind with position 0 is a prefix test: BLT10 and BLT10G are skipped, while a name such as
    // .BLT10.tobrax-lock begins with a dot and is kept.
    if (e.is_regular_file() && name.rfind("BLT10", 0) != 0) {
      // Keyed by full path, so comparing two of these maps shows a file added or removed as well
      // as one whose bytes changed.
      files[e.path().string()] = read_bytes(e.path().string());
    }
  }
  return files;
}

// Runs the lookup of one program and then the program itself on the same
// files, checks that they agree, and returns the lookup's document.
// prepare lays the files down afresh before each run.
Json lookup_agrees(const std::string& drive_c, const std::string& caller, const Program& p,
                   const std::function<void()>& prepare, const std::vector<std::string>& env = {}) {
  SCOPED_TRACE(p.label);
  prepare();
  // Taken after prepare, so that laying the files down does not count as a change made by the
  // lookup.
  const auto before = files_under(drive_c);
  std::vector<std::string> args{"lookup", "C:\\BBS\\NODE1", "--json"};
  if (!p.multi_node) args.push_back("--single");
  const test_support::LimitedRun lookup = run_inspect(args, drive_c, env);
  EXPECT_FALSE(lookup.timed_out);
  EXPECT_EQ(lookup.signal, 0);
  EXPECT_EQ(lookup.err, "");
  // Compared before the program runs, since the program may write files of its own. EXPECT_TRUE on
  // the comparison keeps the binary contents of both maps out of the failure message.
  EXPECT_TRUE(files_under(drive_c) == before) << "the lookup changed a file";
  const Json doc = json_of(lookup);
  // Indexing a JSON value that is not an object by name throws, so the checks below need an
  // object. ADD_FAILURE with a return stands in for ASSERT, which cannot be used in a function
  // that returns a value.
  if (!doc.is_object()) {
    ADD_FAILURE() << "not a JSON document:\n" << lookup.out;
    return doc;
  }
  EXPECT_EQ(doc["program"], p.label);

  prepare();
  // With the old bulletins gone, the text read back below can only come from this run. A bulletin
  // that does not exist is no error here: fs::remove just returns false.
  fs::remove(drive_c + "/BBS/BLT10");
  fs::remove(drive_c + "/BBS/BLT10G");
  const test_support::LimitedRun run = run_program(p.path, drive_c, env);
  // Added only now because it quotes both runs; it goes with each failure reported from here to
  // the end of the function.
  SCOPED_TRACE("the program printed:\n" + run.out + "\nthe lookup said:\n" + doc.dump(2));
  // The lookup predicts the program's exit status, and this prediction also picks the kind of
  // evidence compared below: the bulletin on success, the printed message on failure.
  EXPECT_EQ(run.exit_status, doc["program_status"].get<int>());
  if (run.exit_status == 0) {
    const std::string heading = expected::plain_bulletin(expected::today(), "", "");
    const std::string entry = expected::entry_line(
        caller, doc["bulletin"]["from"].get<std::string>(), doc["bulletin"]["calls"].get<long>());
    const std::string plain = read_bytes(drive_c + "/BBS/BLT10");
    // Only the start of the bulletin is compared, the heading and the caller's line; what follows
    // is left open. A bulletin that is too short gives a shorter substr and so fails the
    // comparison.
    EXPECT_EQ(plain.substr(0, heading.size() + entry.size()), heading + entry);
  } else {
    const std::string prints = doc["program_prints"].get<std::string>();
    // A substring search, as the program may print other text around the message.
    EXPECT_NE(run.out.find(prints), std::string::npos) << "expected " << prints;
    EXPECT_EQ(lookup.exit_status, 2);
  }
  return doc;
}

// The explanation of one of the files the program names.
Json file_named(const Json& doc, const std::string& role) {
  for (const Json& f : doc["files"]) {
    if (f["role"] == role) return f;
  }
  ADD_FAILURE() << "no file " << role;
  return Json::object();
}

// googletest makes a new fixture for each test and program, so each one builds its own site and
// nothing carries over. A test lays out the site, calls agrees to run both sides, and then looks
// at details of the returned document.
class LookupWorld : public ::testing::TestWithParam<Program> {
 protected:
  Json agrees(const std::string& caller, const std::vector<std::string>& env = {}) {
    // prepare does nothing here: the files stay as the test built them, and lookup_agrees checks
    // that the lookup left them alone before the program uses them.
    return lookup_agrees(site_.drive_c(), caller, GetParam(), [] {}, env);
  }
  std::string outcome_step(const Json& doc) { return doc["outcome"]["step"].get<std::string>(); }

  app_test::Site site_;
};

TEST_P(LookupWorld, FoundCallerShowsEveryNodeAndTheRecordChecks) {
  site_.build_standard("JOHN SMITH");
  const Json doc = agrees("JOHN SMITH");
  EXPECT_EQ(outcome_step(doc), "done");
  EXPECT_EQ(doc["outcome"]["found"], true);
  EXPECT_EQ(doc["configuration"]["user_file_path"], "C:\\BBS\\DATA\\USERS");
  // The last name comes first. Each name is padded with blanks to 15 characters and closed by a
  // zero byte, shown in the text as \x00: SMITH with 10 blanks, JOHN with 11.
  EXPECT_EQ(doc["name_key"]["text"], "SMITH          \\x00JOHN           \\x00");
  const Json& nodes = doc["search"]["nodes"];
  ASSERT_FALSE(nodes.empty());
  // The nodes are listed in the order visited: the first is the root, the last is a leaf, and the
  // leaf's next is the position of the record that is then read.
  EXPECT_EQ(nodes.front()["position"], doc["search"]["root"]);
  EXPECT_EQ(nodes.back()["leaf"], true);
  EXPECT_EQ(nodes.back()["next"], doc["record"]["position"]);
  EXPECT_EQ(doc["record"]["deleted"], false);
  EXPECT_EQ(doc["bulletin"]["from"], "Springfield, IL");
  EXPECT_EQ(doc["bulletin"]["calls"], 42);
  // Checks both ways: key_matches must be there for TOBRAXM and must be absent for TOBRAXS.
  EXPECT_EQ(doc.contains("record") && doc["record"].contains("key_matches"),
            GetParam().multi_node);
}

TEST_P(LookupWorld, NameInAnotherCaseIsUpperCasedIntoTheKey) {
  site_.build_standard("john smith");
  const Json doc = agrees("john smith");
  EXPECT_EQ(doc["outcome"]["found"], true);
}

TEST_P(LookupWorld, CallerNotInTheUserFileEndsAtALeaf) {
  site_.build_standard("NOBODY HERE");
  const Json doc = agrees("NOBODY HERE");
  EXPECT_EQ(outcome_step(doc), "searching user_index");
  EXPECT_EQ(doc["outcome"]["isam_error"], 101);
  EXPECT_EQ(doc["search"]["nodes"].back()["leaf"], true);
  EXPECT_TRUE(doc["search"]["nodes"].back()["entry"].is_null());
  // Keys sort by last name first, so NOBODY HERE falls between BEEF and JONES, and these two are
  // its neighbours.
  EXPECT_EQ(doc["search"]["name_below"], "DEAD BEEF");  // deleted, but indexed
  EXPECT_EQ(doc["search"]["name_above"], "BOB JONES");
  EXPECT_EQ(doc["bulletin"]["from"], "");
}

TEST_P(LookupWorld, DeletedRecordIsRefusedByTheRecordCheck) {
  site_.build_standard("DEAD BEEF");
  const Json doc = agrees("DEAD BEEF");
  // The deleted user still has an index entry, so the search succeeds and the refusal comes one
  // step later, with a different error number in each program.
  EXPECT_EQ(outcome_step(doc), "reading and checking the record");
  EXPECT_EQ(doc["record"]["deleted"], true);
  EXPECT_EQ(doc["outcome"]["isam_error"], GetParam().multi_node ? 160 : 114);
}

TEST_P(LookupWorld, HalfDoneSplitIsFollowedByAMoveRight) {
  std::vector<tools::User> users = app_test::standard_users();
  tools::UsersetOptions options;
  options.entries_per_node = 3;
  options.split = tools::SplitState::leaf_split;
  // split_indexes is a bit mask with one bit for each index, so this shift leaves the split half
  // done in user_index alone.
  options.split_indexes = 1u << tools::kUserIndex;
  options.mode = GetParam().multi_node ? 3 : 0x32;
  tools::UsersetReport report;
  ASSERT_EQ(tools::build_userset(site_.host_path("BBS\\DATA\\USERS"), users, options, &report),
            "");
  // This test does not use build_standard, so it has to lay down the lock set itself; TOBRAXM
  // cannot open its files without it.
  ASSERT_EQ(tools::build_lock_set(site_.host_path("BBS\\DATA")), "");
  // The key that the unfinished split moved is known only from the build report. The loop turns it
  // back into a user by building each user's key and comparing, and the node configuration can be
  // written only after that, because it names the caller.
  const tools::Bytes moved = report.indexes[tools::kUserIndex].moved_key;
  std::string caller;
  for (const tools::User& u : users) {
    if (tools::user_name_key(u.first, u.last) == moved) caller = u.first + " " + u.last;
  }
  ASSERT_NE(caller, "");
  site_.write_node_configs("USERS", "C:\\BBS\\DATA", caller);
  const Json doc = agrees(caller);
  EXPECT_EQ(doc["outcome"]["found"], true);
  bool moved_right = false;
  for (const Json& n : doc["search"]["nodes"]) moved_right = moved_right || n["move_right"] == true;
  EXPECT_TRUE(moved_right);
}

TEST_P(LookupWorld, UnmappedDriveIsNamedWithItsVariable) {
  site_.build_standard();
  site_.write_node_configs("USERS", "Q:\\BBS\\DATA", "JOHN SMITH");
  const Json doc = agrees("JOHN SMITH", {"TOBRAX_DRIVE_Q="});
  // TOBRAXM looks for its lock file before the user files, so the same missing drive stops it at
  // an earlier step than TOBRAXS.
  EXPECT_EQ(outcome_step(doc),
            GetParam().multi_node ? "finding DUMMYLOK.DAT" : "opening the user file set");
  const Json data = file_named(doc, "user data file");
  EXPECT_EQ(data["dos_path"], "Q:\\BBS\\DATA\\USERS.DAT");
  EXPECT_EQ(data["drive"]["mapped"], false);
  EXPECT_EQ(data["drive"]["source"], "TOBRAX_DRIVE_Q");
  EXPECT_EQ(data["found"], false);
}

TEST_P(LookupWorld, WrongDataDirectoryNamesTheMissingName) {
  site_.build_standard();
  site_.write_node_configs("USERS", "C:\\BBS\\DATA2", "JOHN SMITH");
  const Json doc = agrees("JOHN SMITH");
  const Json data = file_named(doc, "user data file");
  // The name reported is the first part of the path that does not exist, not the file at its end:
  // for C:\BBS\DATA2\USERS.DAT, BBS is there and DATA2 is not.
  EXPECT_EQ(data["missing_name"]["name"], "DATA2");
  EXPECT_EQ(data["missing_name"]["in"], site_.host_path("BBS"));
  if (!GetParam().multi_node) {
    EXPECT_EQ(doc["outcome"]["isam_error"], 12);
  }
}

TEST_P(LookupWorld, MissingConfigurationRecordStopsTheFirstStep) {
  site_.build_standard();
  site_.remove("BBS\\NODE1\\QORMENU.CNF");
  const Json doc = agrees("JOHN SMITH");
  EXPECT_EQ(outcome_step(doc), "reading QORMENU.CNF");
  EXPECT_EQ(doc["program_prints"], "Unable to Open QORMENU.CNF");
  EXPECT_EQ(file_named(doc, "QORMENU.CNF")["missing_name"]["name"], "QORMENU.CNF");
}

TEST_P(LookupWorld, MissingLockFileStopsOnlyTheMultiNodeProgram) {
  site_.build_standard();
  site_.remove("BBS\\DATA\\DUMMYLOK.DAT");
  const Json doc = agrees("JOHN SMITH");
  if (GetParam().multi_node) {
    EXPECT_EQ(doc["program_prints"], "Could Not Open ISAM Files! Error 0, File 0");
  } else {
    EXPECT_EQ(doc["outcome"]["found"], true);
  }
}

// The generator makes the label the end of each test name, for example
// Programs/LookupWorld.NameInAnotherCaseIsUpperCasedIntoTheKey/TOBRAXM.
INSTANTIATE_TEST_SUITE_P(Programs, LookupWorld, ::testing::ValuesIn(kPrograms),
                         [](const auto& test) { return std::string(test.param.label); });

// Every damaged set of the damaged-files table: the same outcome as each
// program, fatal stops included, and the files left alone.
TEST(LookupDamaged, AgreesWithBothProgramsOnEveryDamagedSet) {
  damage::BbsSite site;
  damage::Pristine pristine;
  ASSERT_EQ(damage::build_pristine(site.host(""), pristine), "");
  const tools::User& u = pristine.users[pristine.caller];
  const std::string caller = u.first + " " + u.last;
  for (const damage::DamageCase& c : damage::damage_table(pristine)) {
    SCOPED_TRACE(c.name);
    for (const Program& p : kPrograms) {
      // One site serves the whole table, so the damaged files are laid down again before the
      // lookup and before the program. Neither the previous case nor a program that wrote to the
      // set can affect the next run.
      lookup_agrees(site.drive_c(), caller, p,
                    [&] { site.lay_down(c.files, caller, "", ""); });
    }
  }
}

// A BBS on long-named folders, configured with the names DOSBox shows: the
// lookup says which names it found through an alias and what they stand
// for, warns of a folder whose alias numbers depend on its order, and of a
// bulletin whose twin is no 8.3 name.
TEST(LookupAliases, TellsAliasesNumbersAndTheTwinsName) {
  app_test::Site site;
  // An alias here is the first six letters without blanks, in upper case, then ~ and a number:
  // "bbs files" becomes BBSFIL~1 and "user data" USERDA~1. The two "long name" folders share the
  // stem LONGNA, which is what makes their numbers depend on order.
  for (const char* folder : {"bbs files", "bbs files\\node one", "bbs files\\user data",
                             "bbs files\\long name one", "bbs files\\long name two",
                             "bulletin folder"}) {
    site.make_directory(folder);
  }
  ASSERT_EQ(tools::write_node_configs(site.host_path("bbs files\\node one"), "USERS",
                                      "C:\\BBSFIL~1\\USERDA~1", "JOHN SMITH"),
            "");
  ASSERT_EQ(tools::build_userset(site.host_path("bbs files\\user data\\USERS"),
                                 app_test::standard_users(), tools::UsersetOptions{}),
            "");
  ASSERT_EQ(tools::build_lock_set(site.host_path("bbs files\\user data")), "");
  // LONGNA~1 and LONGNA~2 are numbered in the order the host reads them.
  const std::string node_alias = "C:\\BBSFIL~1\\NODEON~1";
  const test_support::LimitedRun r = run_inspect(
      {"lookup", node_alias, "--bulletin", "C:\\BULLET~1\\BULLETN1", "--json"}, site.drive_c());
  const Json doc = json_of(r);
  ASSERT_TRUE(doc.is_object()) << r.out << r.err;
  EXPECT_EQ(doc["outcome"]["found"], true);
  // The twin is the bulletin's name with G added: BULLETN1 already has eight characters, so
  // BULLETN1G has nine.
  EXPECT_EQ(doc["twin_is_8_3"], false);
  const Json& bbs_cnf = doc["files"][0];
  // The aliases are listed from the drive's root downwards, each with the name found on disk.
  EXPECT_EQ(bbs_cnf["found_through_alias"],
            Json::parse(R"([{"spelled": "BBSFIL~1", "found": "bbs files"},
                            {"spelled": "NODEON~1", "found": "node one"}])"));
  // The folder reported is the one that holds the clashing names, though neither of those names is
  // on the path looked up.
  EXPECT_EQ(bbs_cnf["folders_with_numbered_aliases"],
            Json::array({fs::path(site.host_path("bbs files")).string()}));
  // The same lookup without --json, to check the wording of the text report.
  const test_support::LimitedRun text = run_inspect(
      {"lookup", node_alias, "--bulletin", "C:\\BULLET~1\\BULLETN1"}, site.drive_c());
  EXPECT_NE(text.out.find("\"NODEON~1\" found as the DOSBox alias of \"node one\""),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(R"(warning: the twin C:\BULLET~1\BULLETN1G is not an 8.3 name)"),
            std::string::npos)
      << text.out;
  // DOS paths as DOS writes them, and the open in words.
  EXPECT_NE(text.out.find(R"(data_directory (offset 232): "C:\BBSFIL~1\USERDA~1")"),
            std::string::npos)
      << text.out;
  // The line breaks at both ends of the expected text make it match a whole line, so extra words
  // on that line would fail.
  EXPECT_NE(text.out.find("\nOpen: the lock file set and the user file set (its data file, its "
                          "index file and four indexes) opened; the caller is searched for in "
                          "user_index\n"),
            std::string::npos)
      << text.out;

  // The node directory given as a host path: host separators throughout.
  const test_support::LimitedRun host = run_inspect(
      {"lookup", site.host_path("bbs files\\node one")}, site.drive_c());
  EXPECT_NE(host.out.find("  QORBBS.CNF: " + site.host_path("bbs files\\node one") +
                          "/QORBBS.CNF\n"),
            std::string::npos)
      << host.out;

  // The DOS name of each host folder, for the BBS's records.
  struct Named {
    const char* host;
    std::string dos;
  };
  // Besides a plain folder, the cases cover a trailing separator, which must not show in the
  // result, and the root of the drive, which keeps its backslash.
  for (const Named& n : {Named{"bbs files\\user data", "C:\\BBSFIL~1\\USERDA~1"},
                         Named{"bbs files\\node one\\", "C:\\BBSFIL~1\\NODEON~1"},
                         Named{"", "C:\\"}}) {
    const test_support::LimitedRun named =
        run_inspect({"dos-name", site.host_path(n.host)}, site.drive_c());
    EXPECT_EQ(named.exit_status, 0) << named.out << named.err;
    // The name is followed by two blanks and a bracketed remark, so only the text before "  (" is
    // compared.
    EXPECT_EQ(named.out.substr(0, named.out.find("  (")), n.dos) << named.out;
  }
  const test_support::LimitedRun missing =
      run_inspect({"dos-name", site.host_path("bbs files\\no such")}, site.drive_c());
  // A folder that does not exist gets no alias: the command fails and names the part it could not
  // find.
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.out.find("\"no such\" is not in"), std::string::npos) << missing.out;
  EXPECT_EQ(run_inspect({"dos-name", "/"}, "").exit_status, 1);
}

}  // namespace
}  // namespace inspect_test
