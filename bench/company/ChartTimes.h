#pragma once

namespace company_db {

// The results chart ("Диаграмма..." on a result list) over the last results of one test at a
// company's size, 3,000 employees with two scales each, two lines:
//
//   results chart of 6,000 rows: 0.7 s, +75 MB (goal: at most 2 s and 200 MB); 12% of the graph
//     in the series' colours
//   results chart memory: before 120 MB, peak 190 MB, after closing 145 MB (goal: within 50 MB
//     of before)
//
// the time from the command (the window made, given the rows and shown modally, as the result
// lists do) to the chart's first frame drawn, the resident memory it added by then and the share
// of the graph's area that frame shows in the series' colours (no bar seen gives 0%); then the
// memory at its peak and after the window closed and was freed. Then the same two lines over the
// most rows the analysis opens a chart on, its result page over 5,000 employees at every test of
// the company with every act (28 scales, 175,000 rows):
//
//   analysis chart of 175,000 rows (5,000 employees at 28 scales): 1.3 s, +170 MB (goal: ...)
//   analysis chart memory: before 247 MB, peak 416 MB, after closing 248 MB (goal: ...)
//
// The chart draws with OpenGL:
// without it (no X server) the line says so; tests/with-xvfb.sh gives the bench one.
void PrintResultsChartTimes();

}  // namespace company_db
