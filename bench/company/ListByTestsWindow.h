#pragma once

#include <string>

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

}  // namespace company_db
