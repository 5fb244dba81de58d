/*
 * Starts a child process with posix_spawn and follows it through a SetupProcessHandle without
 * blocking. RunProgram fills the handle. GetProcessExitCode polls with waitpid and keeps the exit
 * code once the child is reaped, since a pid can be waited for only once. CloseProcessHandle
 * resets the handle so it can be used again.
 */
#include "setup/SetupProcess.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

bool RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                const std::string& WorkingFolder, SetupProcessHandle& Handle, int& ErrorCode) {
  ErrorCode = 0;
  std::vector<std::string> Words;
  Words.push_back(Program);
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  // Argv points into Words, so Words must outlive the posix_spawn call.
  for (auto& Word : Words) {
    Argv.push_back(Word.data());
  }
  Argv.push_back(nullptr);

  posix_spawn_file_actions_t Actions;
  if (int Code = posix_spawn_file_actions_init(&Actions); Code != 0) {
    ErrorCode = Code;
    return false;
  }
  if (!WorkingFolder.empty()) {
    if (int Code = posix_spawn_file_actions_addchdir_np(&Actions, WorkingFolder.c_str());
        Code != 0) {
      posix_spawn_file_actions_destroy(&Actions);
      ErrorCode = Code;
      return false;
    }
  }
  pid_t Pid = -1;
  // posix_spawn does not search PATH, so Program must be a path; the child inherits the current
  // environment.
  int Code = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Code != 0) {
    ErrorCode = Code;
    return false;
  }
  Handle = SetupProcessHandle();
  Handle.Pid = Pid;
  return true;
}

bool GetProcessExitCode(SetupProcessHandle& Handle, int& ExitCode) {
  ExitCode = SetupProcessStillActive;
  if (Handle.Pid <= 0) {
    return false;
  }
  if (Handle.Ended) {
    ExitCode = Handle.ExitCode;
    return true;
  }
  int Status = 0;
  pid_t Result = ::waitpid(Handle.Pid, &Status, WNOHANG);
  while (Result < 0 && errno == EINTR) {
    Result = ::waitpid(Handle.Pid, &Status, WNOHANG);
  }
  if (Result < 0) {
    return false;
  }
  // Zero means the child still runs, and ExitCode keeps SetupProcessStillActive.
  if (Result == 0) {
    return true;
  }
  Handle.Ended = true;
  // A death by signal is mapped as shells do: SIGKILL (9) gives 137.
  Handle.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  ExitCode = Handle.ExitCode;
  return true;
}

void CloseProcessHandle(SetupProcessHandle& Handle) {
  if (Handle.Pid > 0 && !Handle.Ended) {
    int Status = 0;
    // A child that still runs is not waited for; only the handle is cleared.
    if (::waitpid(Handle.Pid, &Status, WNOHANG) == Handle.Pid) {
      Handle.Ended = true;
    }
  }
  Handle = SetupProcessHandle();
}
