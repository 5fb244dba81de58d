#include "tests/backoffice/BackOfficeTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "core/QuizaSetupHeader.h"

namespace backoffice_test {

namespace {

TQuizaApplication* Application = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int Argc = 1;
    static char Name[] = "test_backoffice";
    static char* Argv[] = {Name, nullptr};
    Application = new TQuizaApplication(Argc, Argv);
  }
  void TearDown() override {
    delete Application;
    Application = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

TQuizaApplication& App() {
  return *Application;
}

ScratchWorkingFolder::ScratchWorkingFolder(const std::string& Prefix)
    : Old(std::filesystem::current_path()),
      Folder(std::filesystem::temp_directory_path() / (Prefix + std::to_string(::getpid()))) {
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder / "TestBase");
  std::filesystem::current_path(Folder);
  SetupHeader = QuizaSetupHeaderClass();
}

ScratchWorkingFolder::~ScratchWorkingFolder() {
  std::filesystem::current_path(Old);
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

int RunBackOfficeStartupWithDataSource(const std::string& DataSource) {
  std::vector<std::string> Arguments = {"Quiza", "-DSN", DataSource};
  std::vector<char*> Argv;
  for (std::string& A : Arguments) {
    Argv.push_back(A.data());
  }
  Argv.push_back(nullptr);
  return RunBackOfficeStartup(static_cast<int>(Arguments.size()), Argv.data());
}

}  // namespace backoffice_test
