#include "tests/backoffice/BackOfficeTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace backoffice_test
