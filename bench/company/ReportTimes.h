#pragma once

#include <string>

namespace company_db {

// The shipped results report ("Отчет..." on the results window) at a company's size, on the
// database the program is connected to, one line each:
//
//   SQLite report: 6.1 s, xsltproc over its data file 5.2 s, 1.17x (goal <= 1.25x)
//   SQLite results window memory after a report: before 80 MB, peak 450 MB, after closing 95 MB
//   SQLite report over 3,000 rows: 0.21 s, 12,000 rows: 0.80 s, 3.81x (goal <= 6.00x)
//
// the report over every row of the results window through the window's own command, from the
// click on "Ok" to the file written, beside the transform engine's own program (xsltproc) over
// the same data file with the same template in the same run; the resident memory before the
// window opened, at the peak and after it closed; and the report over a result list of 3,000
// and of 12,000 rows: it grows with the rows, not with their square. On standard error: the
// report's steps, and the CPU time the window's thread spent while the report ran. The report
// files and the names the reports reserve go to a temporary folder of the bench's own, removed
// at the end.
void PrintResultsReportTimes(const std::string& Engine);

// A report's page passing through the back office: the shipped results report over a result
// list of 720,000 rows (a page of about 155 MB), and the resident memory the report added at its
// peak beside the page's size:
//
//   report peak over its page: +X MB for a page of Y MB (goal: at most the page + 100 MB)
//
// and the same with a refresh tag in the template's head, which the report removes from the page:
//
//   report peak over its page with a refresh tag: +X MB for a page of Y MB (goal: ...)
void PrintReportPagePeak();

}  // namespace company_db
