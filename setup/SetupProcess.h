#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starting the driver installer and watching it: a child process started with an argument list
// (never through a shell), polled for its end.

// The exit code reported while the process still runs.
inline constexpr int SetupProcessStillActive = 259;

struct SetupProcessHandle {
  pid_t Pid = -1;
  bool Ended = false;
  int ExitCode = 0;
};

// Starts Program with Arguments (argument 0 is the program path) in WorkingFolder (the current
// folder when empty). False with ErrorCode set (an errno value) when it did not start.
bool RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                const std::string& WorkingFolder, SetupProcessHandle& Handle, int& ErrorCode);
// The process's exit code, SetupProcessStillActive while it runs; false (with
// SetupProcessStillActive) when it cannot be read.
bool GetProcessExitCode(SetupProcessHandle& Handle, int& ExitCode);
// Lets go of the process; one that has ended is reaped.
void CloseProcessHandle(SetupProcessHandle& Handle);
