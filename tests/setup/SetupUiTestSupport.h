#pragma once

// One QApplication for the whole test program, destroyed before static objects are.
#include <gtest/gtest.h>

#include <QApplication>

namespace setuptest {

inline QApplication*& ApplicationPointer() {
  static QApplication* Application = nullptr;
  return Application;
}

inline QApplication& App() {
  static int Argc = 1;
  static char Name[] = "test_setup_ui";
  static char* Argv[] = {Name, nullptr};
  if (ApplicationPointer() == nullptr) {
    ApplicationPointer() = new QApplication(Argc, Argv);
  }
  return *ApplicationPointer();
}

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete ApplicationPointer();
    ApplicationPointer() = nullptr;
  }
};

}  // namespace setuptest
