// Users read from CSV text.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/userset_builder.h"

namespace {

// Mixes CRLF and LF line ends, an empty line and a line of blanks, which yield no users, and a
// last row without a line end. Blanks around the number -3 are dropped, while those around a name
// stay. The last row's empty deleted field counts as not deleted.
TEST(UsersCsv, ColumnsInAnyOrderQuotesAndLineEnds) {
  const char* text =
      "from,calls,level,handle,last,first,deleted\r\n"
      "\"Austin, TX\",12,100,Jo,Smith,John,0\r\n"
      "\n"
      "\"Say \"\"Hi\"\"\", -3 , 255,,Van Dyke, Ann ,1\n"
      "   \n"
      "\"\",0,-32768,x,Z,Y,";
  std::vector<tools::User> users;
  ASSERT_EQ(tools::parse_users_csv(text, users), "");
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].from, "Austin, TX");
  EXPECT_EQ(users[0].calls, 12);
  EXPECT_EQ(users[0].level, 100);
  EXPECT_EQ(users[0].first, "John");
  EXPECT_FALSE(users[0].deleted);
  EXPECT_EQ(users[1].from, "Say \"Hi\"");
  EXPECT_EQ(users[1].calls, -3);
  EXPECT_EQ(users[1].handle, "");
  EXPECT_EQ(users[1].last, "Van Dyke");
  EXPECT_EQ(users[1].first, " Ann ");  // names are taken exactly as written
  EXPECT_TRUE(users[1].deleted);
  EXPECT_EQ(users[2].level, -32768);
  EXPECT_FALSE(users[2].deleted);
}

// As RFC 4180 has it, a quoted field may hold line ends; lines are still
// counted as the file has them.
TEST(UsersCsv, QuotedFieldsHoldLineEnds) {
  const char* text =
      "first,last,handle,level,calls,from\n"
      "A,B,\"two\nlines\",1,2,\"CR\r\nLF\"\n"
      "C,D,E,1,x,F\n";
  std::vector<tools::User> users;
  EXPECT_EQ(tools::parse_users_csv(text, users), "line 5: calls \"x\" is not a 32-bit integer");
  // The last row is 12 characters with its line end; cutting it off leaves only the valid record.
  // The vector is reused, so the size check also shows that nothing is left from the failed parse.
  ASSERT_EQ(tools::parse_users_csv(std::string(text, std::strlen(text) - 12), users), "");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].handle, "two\nlines");
  EXPECT_EQ(users[0].from, "CR\r\nLF");
}

TEST(UsersCsv, ErrorsNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  const char* header = "first,last,handle,level,calls,from\n";
  // The numbers lie one past the limits (32767 and 2147483647) and the long names have 16
  // characters, one more than allowed.
  const Case cases[] = {
      {"", "no header line"},
      {"first,last,handle,level,calls\n", "line 1: missing column \"from\""},
      {"first,last,handle,level,calls,from,age\n", "line 1: unknown column \"age\""},
      {"first,first,last,handle,level,calls,from\n", "line 1: column \"first\" given twice"},
      {"A,B,C,1,2\n", "line 2: expected 6 fields, found 5"},
      {"A,B,C,1,2,D,E\n", "line 2: expected 6 fields, found 7"},
      {"A,B,C,32768,2,D\n", "line 2: level \"32768\" is not a 16-bit integer"},
      {"A,B,C,1x,2,D\n", "line 2: level \"1x\" is not a 16-bit integer"},
      {"A,B,C,1,,D\n", "line 2: calls \"\" is not a 32-bit integer"},
      {"A,B,C,1,2147483648,D\n", "line 2: calls \"2147483648\" is not a 32-bit integer"},
      {"ABCDEFGHIJKLMNOP,B,C,1,2,D\n", "line 2: a name is longer than 15 characters"},
      {"A,B,ABCDEFGHIJKLMNOP,1,2,D\n", "line 2: the handle is longer than 15 characters"},
      {"A,B,C,1,2,\"D\n", "line 2: unterminated quote"},
      {"A,B,C,1,2,\"D\"x\n", "line 2: text after a closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<tools::User> users;
    const bool headed = c.text[0] != 'f' && c.text[0] != '\0';
    const std::string text = headed ? std::string(header) + c.text : std::string(c.text);
    EXPECT_EQ(tools::parse_users_csv(text, users), c.error);
  }
  std::vector<tools::User> users;
  // Kept apart from the table because the standard header there has no deleted column.
  EXPECT_EQ(tools::parse_users_csv("first,last,handle,level,calls,from,deleted\nA,B,C,1,2,D,2\n", users),
            "line 2: deleted must be 0 or 1");
  EXPECT_NE(tools::read_users_csv("/nonexistent/users.csv", users).find("cannot open"),
            std::string::npos);
}

}  // namespace
