#pragma once

// The folder of a report's work files (the data file with the employees' results, the page that
// the transform wrote): a folder of the user's own, readable by the user only, with a folder per
// running back office inside it. It lies in the user's runtime folder ($XDG_RUNTIME_DIR) when the
// session has one, else in the user's cache folder ($XDG_CACHE_HOME, or ~/.cache): never under a
// name in the shared temporary folder, which another local user could take first. A run holds a
// lock on its folder while it lives; a folder whose lock nobody holds belongs to a run that ended
// without removing it (killed), and the next start removes it. Nothing in these folders that is
// not a regular file (a FIFO, a socket, a device, a link) is ever opened: a run folder whose lock
// is no regular file counts as having none, and goes with its run's folder.

#include <string>

// The name of the user's folder inside the runtime or cache folder.
inline constexpr const char* ReportUserWorkFolderName = "quiza-reports";

// This run's folder, made on first use (the user's folder with mode 0700, then the run's own);
// "" when it cannot be made or what stands at the user's folder's name is not a folder of the
// user's own that no one else may enter, with Problem (when given) set to the message saying
// which folder cannot be used and why.
std::string ReportWorkFolder(std::string* Problem = nullptr);

// Removes this run's folder with whatever is in it (the program's end).
void RemoveReportWorkFolder();

// Removes the folders of runs that have ended (a killed run's work files). What else stands in
// the user's folder (files, FIFOs, sockets, links) is left as it is and never opened.
void RemoveLeftReportWorkFolders();
