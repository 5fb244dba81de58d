#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/shell/QuizaApplication.h"
#include "platform/base/Messages.h"

namespace backoffice_test {

// The one application object of a test program: made before the first test and destroyed after
// the last, while Qt's own globals still exist (BackOfficeTestSupport.cpp).
TQuizaApplication& App();

struct RecordedMessage {
  std::string Caption;
  std::string Text;
  platform::MessageKind Kind;
  platform::MessageButtons Buttons;
};

// Records every message instead of showing it and answers with the first button of the set;
// logins are cancelled.
class RecordingMessages : public platform::MessageInterface {
 public:
  platform::MessageResult ShowMessage(const std::string& Caption, const std::string& Text,
                                      platform::MessageKind Kind,
                                      platform::MessageButtons Buttons) override {
    Messages.push_back({Caption, Text, Kind, Buttons});
    return Buttons == platform::MessageButtons::Cancel ? platform::MessageResult::Cancel
           : Buttons == platform::MessageButtons::YesNo ||
                   Buttons == platform::MessageButtons::YesNoCancel
               ? platform::MessageResult::Yes
               : platform::MessageResult::Ok;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }

  std::vector<RecordedMessage> Messages;
};

// Installs a recorder for the life of the object.
class MessageRecorder {
 public:
  MessageRecorder()
      : Recorder(std::make_shared<RecordingMessages>()),
        Previous(platform::SetMessages(Recorder)) {}
  ~MessageRecorder() { platform::SetMessages(Previous); }
  std::vector<RecordedMessage>& Messages() { return Recorder->Messages; }

 private:
  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
};

// Runs Action once Find returns a widget, polling from the event loop (a modal dialog runs its
// own loop, so this reaches it). Gives up after about a minute of polls: a loaded machine can be
// slow to show a dialog, and a dialog nobody answers would hang the test anyway.
inline void WhenFound(std::function<QWidget*()> Find, std::function<void(QWidget*)> Action,
                      int TriesLeft = 6000) {
  QTimer::singleShot(10, [Find, Action, TriesLeft] {
    if (QWidget* Widget = Find()) {
      Action(Widget);
    } else if (TriesLeft > 0) {
      WhenFound(Find, Action, TriesLeft - 1);
    }
  });
}

// A fresh working folder (with an empty "TestBase") made current for the life of the object, with
// the settings record reset: what an in-process start-up of the back office expects to find.
class ScratchWorkingFolder {
 public:
  explicit ScratchWorkingFolder(const std::string& Prefix);
  ~ScratchWorkingFolder();
  const std::filesystem::path& Path() const { return Folder; }

 private:
  std::filesystem::path Old;
  std::filesystem::path Folder;
};

// Runs the back office's start-up in this process as "Quiza -DSN <DataSource>".
int RunBackOfficeStartupWithDataSource(const std::string& DataSource);

// Runs this test program once per case, side by side (each program's start costs more than its
// case), with Variable naming the case and Filter choosing the test that plays it; expects each
// to end within Limit having passed (a signal it takes ends it as closing does, never fatally).
void RunCasesSideBySide(const char* Variable, const std::string& Name, const std::string& Filter,
                        const std::vector<const char*>& Cases, std::chrono::milliseconds Limit);

}  // namespace backoffice_test
