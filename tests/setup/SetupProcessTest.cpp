/*
 * Tests starting a child with RunProgram and polling it with GetProcessExitCode until it leaves
 * SetupProcessStillActive.
 */
#include "setup/SetupProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

class SetupProcessTest : public SetupEnvironment {};

// Polls every 10 ms. It stops when the child has exited or when the query fails, and returns the
// last code seen.
int WaitForExit(SetupProcessHandle& Handle) {
  int ExitCode = SetupProcessStillActive;
  while (GetProcessExitCode(Handle, ExitCode) && ExitCode == SetupProcessStillActive) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ExitCode;
}

TEST_F(SetupProcessTest, ArgumentsReachTheProgramUnchanged) {
  SetupProcessHandle Handle;
  int Error = 0;
  // Passed to sh -c as $1, this text must reach out.txt verbatim with no "hacked" file created,
  // which shows the arguments are never reparsed by a shell.
  const std::string Tricky = "a b; $(touch hacked) `x` \"q\"";
  ASSERT_TRUE(RunProgram("/bin/sh", {"-c", "printf %s \"$1\" > out.txt; exit 3", "sh", Tricky},
                         Root.string(), Handle, Error));
  EXPECT_EQ(WaitForExit(Handle), 3);
  // Asking again after exit gives the same code.
  int Again = 0;
  EXPECT_TRUE(GetProcessExitCode(Handle, Again));
  EXPECT_EQ(Again, 3);
  CloseProcessHandle(Handle);
  EXPECT_EQ(ReadFile(Root / "out.txt"), Tricky);
  EXPECT_FALSE(fs::exists(Root / "hacked"));
}

TEST_F(SetupProcessTest, MissingProgramReportsItsErrorCode) {
  SetupProcessHandle Handle;
  int Error = 0;
  // A failed start puts the errno in Error. The handle then reports failure and leaves the code at
  // SetupProcessStillActive.
  EXPECT_FALSE(RunProgram((Root / "missing").string(), {}, "", Handle, Error));
  EXPECT_EQ(Error, ENOENT);
  int ExitCode = 0;
  EXPECT_FALSE(GetProcessExitCode(Handle, ExitCode));
  EXPECT_EQ(ExitCode, SetupProcessStillActive);
}

}  // namespace
