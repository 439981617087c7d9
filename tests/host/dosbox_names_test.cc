// DOSBox's DOS names for folders read in a known order: each case is a
// folder as real DOSBox 0.74 listed it, the names in the order the host read
// them. (tests/dosbox checks the same against DOSBox itself, in whatever
// order the test's host reads.)
#include "host/dosbox_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Listed {
  std::string name;
  std::string dos_name;
};

// The order is part of the input: numbers are given out as names are read, so moving an entry can
// change the expected names.
struct FolderCase {
  const char* label;
  std::vector<Listed> read;  // in the order read
};

// GoogleTest finds this overload by argument type and shows the label instead of the raw bytes of
// the struct.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.label; }

// Blanks are dropped, and so is a leading dot once a name needs a number. The base ends at the
// first dot, and the extension is up to three characters after the last one. The base is cut until
// it fits eight characters with its number: the ninth longprefix name is LONGPR~9, the tenth
// LONGP~10.
const FolderCase kFolders[] = {
    {"CaseVariantsFirstReadKeepsTheName",
     {{"Abc", "ABC"}, {"aBc", "ABC~1"}, {"abc", "ABC~2"}, {"ABC", "ABC~3"}, {"readme", "README"}}},
    {"DotsAndBlanks",
     {{".hidden", "HIDDEN~1"}, {"sp ace.t x", "SPACE~1.TX"}, {".abc", ".ABC"},
      {"a.b.cd", "A~1.CD"}, {"name.with.many.dots", "NAME~1.DOT"}, {"XYZ.", "XYZ"},
      {"abcd.efgh", "ABCD~1.EFG"}, {".abcd", "ABCD~2"}, {"ab.c.d", "AB.C.D"},
      {"x.y z", "X~1.YZ"}, {"e.", "E"}, {".hidden.txt", "HIDDEN~2.TXT"}, {"..ab", "..AB"},
      {".", "."}, {"..", ".."}}},
    // The binary search over the aliases made so far misses ABCD~1.EFG.
    {"SearchDecidesTheNumber",
     {{"abcdefgh.ij k", "ABCDEF~1.IJK"}, {"abcd.efgh", "ABCD~1.EFG"}, {".abcd", "ABCD~1"}}},
    {"RealNamesThatLookLikeAliases",
     {{"a bc", "ABC~1"}, {"ABC~1", "ABC~1~2"}, {"ABCDEF~1.TXT", "ABCDEF~1.TXT"},
      {"abcdefgh.txt", "ABCDEFGH.TXT"}, {"abcdefghij.txt", "ABCDEF~1.TXT"}}},
    {"SharedPrefixesInReadOrder",
     {{"longprefix02", "LONGPR~1"}, {"ABC~1", "ABC~1"}, {"ABCDEF~1", "ABCDEF~1"},
      {"longprefix01", "LONGPR~2"}, {".abc", ".ABC"}, {"longprefix11", "LONGPR~3"},
      {"ab cd.doc", "ABCD~1.DOC"}, {"longprefix12", "LONGPR~4"}, {"longprefix08", "LONGPR~5"},
      {"abcdefghij", "ABCDEF~1"}, {"abcd e.txt", "ABCDE~2.TXT"}, {"abc d", "ABCD~1"},
      {"longprefix10", "LONGPR~6"}, {"ab cd.txt", "ABCD~1.TXT"}, {"longprefix07", "LONGPR~7"},
      {"longprefix05", "LONGPR~8"}, {".abcd", "ABCD~2"}, {"longprefix03", "LONGPR~9"},
      {"longprefix04", "LONGP~10"}, {"longprefix09", "LONGP~11"}, {"abcdxx yy", "ABCDXX~1"},
      {"abcdefghik", "ABCDEF~2"}, {".hidden.txt", "HIDDEN~1.TXT"}, {"longprefix06", "LONGP~12"}}},
    {"CharactersKeptAsTheyAre",
     {{"a[b]", "A[B]"}, {"a;b", "A;B"}, {"long[name]file.txt", "LONG[N~1.TXT"},
      {"ab;cd,ef+gh=ij.t;x", "AB;CD,~1.T;X"}, {"lower.txt", "LOWER.TXT"}}},
};

class DosboxNames : public testing::TestWithParam<FolderCase> {};

TEST_P(DosboxNames, AsDosboxListedThem) {
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (const Listed& l : GetParam().read) {
    names.push_back(l.name);
    expected.push_back(l.dos_name);
  }
  std::vector<std::string> dos_names;
  std::vector<int> numbers;
  // The results are matched to names by position. The numbers are taken only because the call
  // returns them; they are not checked.
  host::dosbox_short_names(names, dos_names, numbers);
  EXPECT_EQ(dos_names, expected);
}

// The label becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Folders, DosboxNames, testing::ValuesIn(kFolders),
                         [](const auto& case_info) { return std::string(case_info.param.label); });

// The parameterized suite registers as Folders/DosboxNames, so this plain test can share the name
// without a fixture clash.
TEST(DosboxNames, EightThreeNamesAndTwins) {
  struct Name {
    const char* name;
    bool is_83;
    bool twin_83;  // of name as a plain bulletin
  };
  // A twin needs room left in the name: BULLETN1 fills its eight characters and BLT10.TXT its
  // extension, so both fail, while blt10.tx has one place left and passes.
  const Name cases[] = {
      {"BLT10", true, true},        {"BULLETN1", true, false}, {"BLT10.TXT", true, false},
      {"blt10.tx", true, true},     {"A B", false, false},     {"LONGNAME9", false, false},
      {"AB.C.D", true, false},      {"X.ABCD", false, false},  {"C:\\BBS\\BULLETN1", false, false},
  };
  for (const Name& n : cases) {
    const std::string name = n.name;
    // is_dos_83_name is given single names only, so the is_83 value of a row with a path goes
    // unchecked.
    if (name.find('\\') == std::string::npos) {
      EXPECT_EQ(host::is_dos_83_name(name.data(), name.size()), n.is_83) << name;
    }
    EXPECT_EQ(host::twin_is_83_name(n.name), n.twin_83) << name;
  }
  // The folder does not count against the name: BLT10 passes here, while BULLETN1 in the same
  // folder fails above.
  EXPECT_TRUE(host::twin_is_83_name("C:\\BBS\\BLT10"));
}

}  // namespace
