#pragma once

// The folder of a report's work files (the data file with the employees' results, the page that
// the transform wrote): a folder of the user's own in the temporary folder, readable by the user
// only, with a folder per running back office inside it. A run holds a lock on its folder while
// it lives; a folder whose lock nobody holds belongs to a run that ended without removing it
// (killed), and the next start removes it.

#include <string>

// This run's folder, made on first use (the user's folder "quiza-<uid>" with mode 0700, then the
// run's own); "" when it cannot be made, or when what stands at the user's folder's name is not
// a folder of the user's own.
std::string ReportWorkFolder();

// Removes this run's folder with whatever is in it (the program's end).
void RemoveReportWorkFolder();

// Removes the folders of runs that have ended (a killed run's work files).
void RemoveLeftReportWorkFolders();
