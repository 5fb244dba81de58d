#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Messages.h"
#include "tests/platform/base/RecordingMessages.h"

// Installs a recorder for the life of the object.
class MessageRecorder {
 public:
  MessageRecorder() : Recorder(std::make_shared<RecordingMessages>()) {
    Previous = platform::SetMessages(Recorder);
  }
  ~MessageRecorder() { platform::SetMessages(Previous); }
  const std::vector<std::string>& Texts() const { return Recorder->Texts; }

 private:
  std::shared_ptr<RecordingMessages> Recorder;
  std::shared_ptr<platform::MessageInterface> Previous;
};

// Hands the next modal window of the given class to the action once it is shown.
// Gives up after about a minute (a loaded machine is slow to start a browser page), so that a
// window that never opens fails the test.
template <class Form>
void WhenModal(std::function<void(Form*)> action, int attempts = 12000) {
  QTimer::singleShot(5, [action, attempts] {
    if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget()))
      action(form);
    else if (attempts > 0)
      WhenModal<Form>(action, attempts - 1);
  });
}
