// The program itself: a failed start-up check ends it with exit code -1 (255) before any window.
#include <gtest/gtest.h>

#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

class QuizaSetupProgramTest : public SetupEnvironment {};

TEST_F(QuizaSetupProgramTest, MissingProgramsEndTheSetupWith255) {
  fs::path Install = Root / "empty install";
  fs::create_directories(Install);
  ProgramResult Result = RunAndCapture({QUIZA_SETUP_PROGRAM, Install.string()});
  EXPECT_EQ(Result.ExitCode, 255) << Result.Output;
  EXPECT_NE(Result.Output.find("Исполняемый файл " + (Install / "Quiza").string() + " не найден"),
            std::string::npos)
      << Result.Output;
  EXPECT_NE(Result.Output.find("Возможно, инсталляция системы повреждена"), std::string::npos);
  // Only the first missing program is named.
  EXPECT_EQ(Result.Output.find("QuizaServ"), std::string::npos) << Result.Output;
  EXPECT_FALSE(fs::exists(Install / "setup.log"));
}

TEST_F(QuizaSetupProgramTest, DotMeansTheCurrentFolder) {
  fs::path Install = Root / "here";
  fs::create_directories(Install);
  WriteFile(Install / "Quiza", "");
  ProgramResult Result = RunAndCapture({QUIZA_SETUP_PROGRAM, "."}, Install.string());
  EXPECT_EQ(Result.ExitCode, 255) << Result.Output;
  EXPECT_NE(
      Result.Output.find("Исполняемый файл " + (Install / "QuizaServ").string() + " не найден"),
      std::string::npos)
      << Result.Output;
}

}  // namespace
