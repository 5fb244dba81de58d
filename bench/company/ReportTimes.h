#pragma once

#include <string>

namespace company_db {

// The shipped results report ("Отчет..." on the results window) at a company's size, on the
// database the program is connected to, one line each:
//
//   SQLite report: 6.1 s, results window 2.3 s, 2.65x (goal <= 3.00x)
//   SQLite report over 3,000 rows: 0.21 s, 12,000 rows: 0.80 s, 3.81x (goal <= 6.00x)
//
// the report over every row of the results window beside the window's own open (the data module
// made anew, the window shown), and the report over a result list of 3,000 and of 12,000 rows: it
// grows with the rows, not with their square. The report files and the names the reports
// reserve go to a temporary folder of the bench's own, removed at the end.
void PrintResultsReportTimes(const std::string& Engine);

}  // namespace company_db
