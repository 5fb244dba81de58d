// Dates as the personnel department types them: the forms read and the ones refused.

#include <gtest/gtest.h>

#include "backoffice/shell/QuizaUserDate.h"

namespace {

// A Read of "" means the typed text is refused. Accepted forms are day, month and year with dots,
// slashes or dashes, in any order of one- or two-digit parts, plus the year-first form with
// dashes. Surrounding blanks are allowed. Two-digit years, a missing year, commas, year-first with
// dots, trailing text and a three-digit day are refused.
TEST(UserDate, ReadsTheFormsAUserTypes) {
  struct Case {
    const char* Typed;
    const char* Read;  // "" for refused
  };
  const Case Cases[] = {{"12.05.1980", "1980-05-12 00:00:00"},
                        {"1.2.1975", "1975-02-01 00:00:00"},
                        {" 03/04/1990 ", "1990-04-03 00:00:00"},
                        {"17-05-1980", "1980-05-17 00:00:00"},
                        {"1980-05-17", "1980-05-17 00:00:00"},
                        {"29.02.2000", "2000-02-29 00:00:00"},
                        {"29.02.1900", ""},
                        {"31.04.1980", ""},
                        {"12.13.1980", ""},
                        {"12.05.80", ""},
                        {"12.05", ""},
                        {"12,05,1980", ""},
                        {"1980.05.17", ""},
                        {"", ""},
                        {"завтра", ""},
                        {"12.05.1980x", ""},
                        {"123.05.1980", ""}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Typed);
    // A refused text gives an empty optional; an accepted date reads as midnight of that day.
    const auto Read = ParseUserDate(C.Typed);
    EXPECT_EQ(Read ? Read->ToString() : std::string(), C.Read);
  }
}

TEST(UserDate, ShowsDatesWithoutTheTimeOfDay) {
  using platform::db::DateTime;
  using platform::db::Value;
  // A text value that parses as a date time is shown as a date too. An empty value gives "". Text
  // that is not a date comes back unchanged.
  EXPECT_EQ(UserDateText(Value(*DateTime::Parse("1980-05-17 00:00:00"))), "17.05.1980");
  EXPECT_EQ(UserDateText(Value("1980-05-17 00:00:00")), "17.05.1980");
  EXPECT_EQ(UserDateText(Value()), "");
  EXPECT_EQ(UserDateText(Value("не дата")), "не дата");
}

}  // namespace
