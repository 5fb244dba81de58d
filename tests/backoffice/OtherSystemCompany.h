#pragma once

#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace backoffice_test {

// A company whose register and results another system filled: the result and staff windows' tests
// meet the same values. Employees X1..X8 of one department; employee Xk's grade (Person_Grade)
// and, with a test given, the value of its one act of that test (scale RatingId, 0..10, on
// 2026-02-k 09:00, act id k) hold Values()[k-1]. X1's name holds bytes that are no
// UTF-8 on SQLite (shown as BadNameShown); PostgreSQL keeps only UTF-8, and its integer
// columns only numbers: there the two columns are made text first, as another system may have
// made them, and X1 has a Cyrillic name.
struct OtherSystemCompany {
  // 5, 9, 10, 'nan', 'abc', '1a', 9.2e18 and a text of 40 characters, in that order.
  static const std::vector<std::string>& Values();
  static const std::string& LongText();
  static constexpr const char* BadName = "\xC0\xFF\xEE\x41";
  static constexpr const char* BadNameShown = "???A";

  static void Add(platform::db::Connection& Conn, bool SQLite, const std::string& Dep,
                  const std::string& TestId = "", const std::string& RatingId = "");
  // The shapes the first eight leave out, for employees Y1..Y14 of the department, each with its
  // one act of the test as above (act id 100+k): MoreValues()[k-1] as its value (the real 3.5 a
  // floating-point number, the rest texts), and names holding CR LF and a tab, two of one name.
  static const std::vector<std::string>& MoreValues();
  static const std::vector<std::string>& MoreNames();
  static void AddMore(platform::db::Connection& Conn, bool SQLite, const std::string& Dep,
                      const std::string& TestId, const std::string& RatingId);
  // What every window reads a stored text of an integer column as, "5|number" or " 5|text": a
  // number only by NumberInText. SQLite has already made a number of those texts its integer
  // type reads (" 5", "+5", "1e3", "005") when they were stored.
  static std::string ReadAs(bool SQLite, const std::string& Stored);
  // X1's name as each engine shows it.
  static std::string NameShown(bool SQLite) { return SQLite ? BadNameShown : "Другой Иван"; }
};

}  // namespace backoffice_test
