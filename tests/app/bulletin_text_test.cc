// The date of the bulletin's title, formed without printf: it must read as
// "%02d/%02d/%02d" of the numbers modulo 100 would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/bulletin.h"

namespace {

std::string printf_date(int month, int day, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return text;
}

TEST(DateText, ReadsAsPrintfWould) {
  // Every value a field can take modulo 100, with the sign, and the
  // century turns of the year.
  for (int n = -199; n <= 199; ++n) {
    ASSERT_EQ(tobrax::date_text(n, 12, 1999), printf_date(n, 12, 1999)) << n;
    ASSERT_EQ(tobrax::date_text(1, n, 2000), printf_date(1, n, 2000)) << n;
    ASSERT_EQ(tobrax::date_text(12, 31, 1900 + n), printf_date(12, 31, 1900 + n)) << n;
  }
  EXPECT_EQ(tobrax::date_text(2, 9, 2026), "02/09/26");
}

}  // namespace
