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
  // X1's name as each engine shows it.
  static std::string NameShown(bool SQLite) { return SQLite ? BadNameShown : "Другой Иван"; }
};

}  // namespace backoffice_test
