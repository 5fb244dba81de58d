#pragma once

// One QApplication for the whole test program, destroyed before static objects are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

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

// Calls Answer with the modal dialog of type Dialog as soon as one is open (the wizard opens it
// inside a click and waits in its own event loop), as a user at the screen would answer it. A
// dialog that never opens leaves Answer uncalled; the caller checks that it was.
template <class Dialog>
void WhenDialogOpens(std::function<void(Dialog&)> Answer) {
  auto* Poll = new QTimer;
  Poll->setInterval(10);
  auto Ticks = std::make_shared<int>(0);
  QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Answer, Ticks] {
    if (++*Ticks > 6000) {  // a minute: the dialog is not coming
      Poll->stop();
      Poll->deleteLater();
      return;
    }
    if (auto* Open = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        Open != nullptr && Open->isVisible()) {
      Poll->stop();
      Poll->deleteLater();
      Answer(*Open);
    }
  });
  Poll->start();
}

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete ApplicationPointer();
    ApplicationPointer() = nullptr;
  }
};

}  // namespace setuptest
