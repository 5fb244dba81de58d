#pragma once

#include <QApplication>
#include <QObject>
#include <exception>
#include <functional>
#include <string>

// The back office's application object. Qt gives an exception thrown in an event handler no
// place to go, so notify() catches it and hands it to the application-events components, the
// most recently created first; when none of them cancels the dispatch, the standard error box
// shows it.
class TQuizaApplication : public QApplication {
 public:
  TQuizaApplication(int& argc, char** argv);

  bool notify(QObject* Receiver, QEvent* Event) override;

  // Dispatches an exception that reached the application (see above).
  static void HandleException(std::exception_ptr Exception);
};

// The application's title, the caption of its message boxes.
std::string ApplicationTitle();
// Sets the title that ApplicationTitle() gives (kept as the application's name).
void SetApplicationTitle(const std::string& Title);

// The standard error box: the exception's text under the application title, one OK button.
// Anything that is not a std::exception shows "Внутрення ошибка приложения".
void ShowApplicationException(std::exception_ptr Exception);

// An application-events component: its exception handler sees every exception that reaches the
// application and may cancel the dispatch; its message handler sees every event the loop
// delivers and may mark it handled. Either may be left empty.
class TApplicationEvents : public QObject {
 public:
  using ExceptionHandler = std::function<void(std::exception_ptr Exception, bool& Cancel)>;
  using MessageHandler = std::function<void(QObject* Receiver, QEvent* Event, bool& Handled)>;

  explicit TApplicationEvents(QObject* Owner);
  ~TApplicationEvents() override;

  ExceptionHandler OnException;
  MessageHandler OnMessage;

  bool eventFilter(QObject* Receiver, QEvent* Event) override;
};
