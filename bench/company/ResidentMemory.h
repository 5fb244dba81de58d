#pragma once

namespace company_db {

// The process's resident memory, in megabytes, as the system counts it (/proc/self/status):
// what a step takes and what it gives back.
double ResidentMegabytes();
// The highest resident memory since the last ResetResidentPeak (or the start).
double PeakResidentMegabytes();
// Starts the peak afresh from now; without the system's support the peak stays the process's.
void ResetResidentPeak();

}  // namespace company_db
