/*
 * Reads the process's figures from /proc/self/status, converting kB to megabytes and giving 0 when
 * the key is missing, and resets the peak by writing 5 to /proc/self/clear_refs.
 */
#include "bench/company/ResidentMemory.h"

#include <fstream>
#include <string>

namespace company_db {

namespace {

double StatusMegabytes(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(Key + ":", 0) == 0)
      return std::stod(Line.substr(Key.size() + 1)) / 1024;  // in kB
  return 0;
}

}  // namespace

double ResidentMegabytes() {
  return StatusMegabytes("VmRSS");
}

double PeakResidentMegabytes() {
  return StatusMegabytes("VmHWM");
}

void ResetResidentPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace company_db
