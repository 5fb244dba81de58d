/*
 * Routes exceptions and events through registered TApplicationEvents components. notify wraps
 * every delivery; an exception from it goes to HandleException, which offers it to the components
 * newest first until one cancels, and otherwise to ShowApplicationException. Each component joins
 * a shared list on construction and leaves it on destruction, and its filter on the application
 * hands events to OnMessage.
 */
#include "backoffice/shell/QuizaApplication.h"

#include <algorithm>
#include <vector>

#include "core/QuizaSetupHeader.h"
#include "platform/base/Messages.h"
#include "platform/ui/EditTextStart.h"

namespace {

// Registered components, oldest first.
std::vector<TApplicationEvents*>& Components() {
  // A function-local static, so the list exists before any component registers, whatever the order
  // of static construction.
  static std::vector<TApplicationEvents*> List;
  return List;
}

}  // namespace

TQuizaApplication::TQuizaApplication(int& argc, char** argv) : QApplication(argc, argv) {
  SetApplicationTitle(QuizaApplicationTitle);
}

void SetApplicationTitle(const std::string& Title) {
  // The application name, not the display name: the X11 platform appends a display name to every
  // window title, so that "Настройка" would read "Настройка — " + the title.
  QCoreApplication::setApplicationName(QString::fromStdString(Title));
}

bool TQuizaApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    const platform::EditTextStartGuard TextStart(Receiver, Event);
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException(std::current_exception());
  }
  // After an exception the event counts as handled.
  return true;
}

void TQuizaApplication::HandleException(std::exception_ptr Exception) {
  // A copy: a handler may create or destroy components.
  const std::vector<TApplicationEvents*> List = Components();
  for (auto It = List.rbegin(); It != List.rend(); ++It) {
    if (!(*It)->OnException) {
      continue;
    }
    bool Cancel = false;
    (*It)->OnException(Exception, Cancel);
    if (Cancel) {
      return;
    }
  }
  ShowApplicationException(Exception);
}

std::string ApplicationTitle() {
  // Before the application object exists, or while its name is empty, the built-in title is used.
  if (QCoreApplication::instance() != nullptr) {
    const QString Title = QCoreApplication::applicationName();
    if (!Title.isEmpty()) {
      return Title.toStdString();
    }
  }
  return QuizaApplicationTitle;
}

void ShowApplicationException(std::exception_ptr Exception) {
  std::string Text = "Внутрення ошибка приложения";
  try {
    std::rethrow_exception(Exception);
  } catch (const std::exception& Error) {
    Text = Error.what();
  } catch (...) {
  }
  platform::ShowMessage(ApplicationTitle(), Text, platform::MessageKind::Error,
                        platform::MessageButtons::Ok);
}

TApplicationEvents::TApplicationEvents(QObject* Owner) : QObject(Owner) {
  Components().push_back(this);
  // A component made before the application object exists is registered for exceptions but gets no
  // messages.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(this);
  }
}

TApplicationEvents::~TApplicationEvents() {
  auto& List = Components();
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
}

bool TApplicationEvents::eventFilter(QObject* Receiver, QEvent* Event) {
  // With no handler the event passes on to its receiver untouched.
  if (!OnMessage) {
    return false;
  }
  bool Handled = false;
  OnMessage(Receiver, Event, Handled);
  return Handled;
}
