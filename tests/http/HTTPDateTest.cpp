/*
 * Tests HTTPFormatDate, which picks one of three HTTP date layouts by index, and HTTPTimeNow.
 * Index 0 gives the RFC 850 form with a two-digit year, 1 gives the RFC 1123 form and 2 gives the
 * asctime form with a space-padded day. Any other index gives an empty string.
 */
#include "http/HTTPDate.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(HTTPDateTest, Formats) {
  const std::time_t t = 784111777;  // 1994-11-06 08:49:37 UTC
  const std::tuple<std::time_t, int, const char*> cases[] = {
      {t, 0, "Sunday, 06-Nov-94 08:49:37 GMT"},
      {t, 1, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {t, 2, "Sun Nov  6 08:49:37 1994"},
      {0, 1, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {0, 0, "Thursday, 01-Jan-70 00:00:00 GMT"},
      {946684799, 2, "Fri Dec 31 23:59:59 1999"},
      {951782400, 1, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1262304000, 0, "Friday, 01-Jan-10 00:00:00 GMT"},
      {0, 7, ""},
      {0, -1, ""},
  };
  for (const auto& [time, format, text] : cases)
    EXPECT_EQ(HTTPFormatDate(time, format), text) << time << " " << format;
}

// setlocale may overwrite the string it returns on a later call, so the current name is copied
// before switching.
TEST(HTTPDateTest, EnglishWhateverTheLocale) {
  // A locale with other month names, when the system has one; the C locale otherwise.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name) != nullptr)
      break;
  EXPECT_EQ(HTTPFormatDate(784111777, 1), "Sun, 06 Nov 1994 08:49:37 GMT");
  std::setlocale(LC_ALL, saved.c_str());
}

// Taking the time on both sides brackets the result, so it must fall between two plain time()
// calls.
TEST(HTTPDateTest, NowIsUnixTime) {
  const std::time_t before = std::time(nullptr);
  const std::time_t now = HTTPTimeNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

}  // namespace
