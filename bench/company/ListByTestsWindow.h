#pragma once

#include <string>

#include "platform/db/Connection.h"

namespace company_db {

// Opens the list by tests ("Результаты тестирования (по тестам)") as the user finds it, the
// latest acts of the first test shown, and closes it; prints its open and the resident memory
// before, at its peak and after closing:
//
//   SQLite results by tests window: 310.0 ms, 9,412 rows; memory: before 120 MB, peak 150 MB,
//     after closing 121 MB (goal: within 50 MB of before)
//
// Needs the results data module.
void PrintListByTestsWindow(const std::string& Engine);

// The list by tests opened in turn with one long text (40 characters, as another program may
// store it) in an integer column of one of the rows it shows, and without, three times each; prints
// the ratio of the median processor times:
//
//   SQLite по тестам with one long text / without: 1.02x (processor 2.31 s / 2.26 s)
//
// SQLite only: PostgreSQL's integer columns hold numbers alone. The row is put back afterwards.
void PrintListByTestsWithLongText(platform::db::Connection& Conn, const std::string& Engine);

}  // namespace company_db
