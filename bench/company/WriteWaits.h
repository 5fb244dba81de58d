#pragma once

#include <atomic>
#include <string>
#include <thread>

// How long a back-office operation keeps the web server's writes waiting. While the operation
// runs, a probe on a connection of its own writes as a posted run does (the sign-in's read, the
// act's number, the act's head row; rolled back), one write after another, and keeps the longest
// time one of them took.
class WriteWaitProbe {
 public:
  explicit WriteWaitProbe(const std::string& DataSource);
  ~WriteWaitProbe();
  WriteWaitProbe(const WriteWaitProbe&) = delete;
  WriteWaitProbe& operator=(const WriteWaitProbe&) = delete;

  // Ends the probe; the longest write in milliseconds, and how many writes it made.
  double Stop();
  long Writes() const { return Writes_; }
  // A write that failed (not a wait): its message, empty when none failed.
  const std::string& Failure() const { return Failure_; }

 private:
  void Run(const std::string& DataSource);

  std::atomic<bool> Stop_ = false;
  std::atomic<bool> Started_ = false;
  double LongestMs_ = 0;
  long Writes_ = 0;
  std::string Failure_;
  std::thread Thread_;
};

// One line of the table: the operation, the longest wait it caused, and the server's wait for a
// lock (5 s) beside it: a longer wait is covered by the run being sent again.
void PrintWriteWait(const std::string& Engine, const std::string& Operation, double OperationMs,
                    const WriteWaitProbe& Probe, double LongestMs);
