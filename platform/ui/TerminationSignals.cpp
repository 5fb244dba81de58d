#include "platform/ui/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cerrno>

namespace platform {

namespace {

// The pipe a handler writes the signal's number to: a handler may do no more than that and
// mark that a signal came.
int SignalPipe[2] = {-1, -1};

// Set by the handler itself, so that work running between two turns of the event loop (a mail
// run between its letters) sees the signal before it starts on more, not one turn later. An
// atomic, not a volatile flag: the handler may run on any of the program's threads (the display
// connection's, the bus's), and a volatile flag is shared safely only with the thread it
// interrupts. Lock-free, so that the handler may store it.
std::atomic<bool> SignalCame{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int Number) {
  const int Saved = errno;
  SignalCame.store(true);
  const char Byte = static_cast<char>(Number);
  [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
  errno = Saved;
}

// Ends the modal dialogs standing: a question as its Cancel, any other dialog as its own Cancel
// or Esc does (reject: a mail run stops, a plan's pending edit is dropped); true when there were
// some.
bool EndModalDialogs() {
  bool Ended = false;
  for (QWidget* Top : QApplication::topLevelWidgets()) {
    auto* Dialog = qobject_cast<QDialog*>(Top);
    if (Dialog == nullptr || !Dialog->isVisible() || !Dialog->isModal())
      continue;
    if (auto* Box = qobject_cast<QMessageBox*>(Dialog))
      Box->done(QMessageBox::Cancel);
    else
      Dialog->reject();
    Ended = true;
  }
  return Ended;
}

// Closes Window once no modal dialog stands: closed from a dialog's own loop, a work window
// would be freed under the dialog running there. A close already under way (the user's, waiting
// on a question just ended) lets no other start, so the close is tried again until the window is
// gone, a few seconds at most.
void CloseWhenFree(QPointer<QWidget> Window, int TriesLeft) {
  if (!Window || !Window->isVisible())
    return;
  if (!EndModalDialogs())
    Window->close();
  if (Window && Window->isVisible() && TriesLeft > 0)
    QTimer::singleShot(50, Window, [Window, TriesLeft] { CloseWhenFree(Window, TriesLeft - 1); });
}

}  // namespace

bool TerminationSignalCame() {
  return SignalCame.load();
}

void CloseOnTerminationSignals(QWidget* Window) {
  if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Window);
  QObject::connect(Notifier, &QSocketNotifier::activated, Window,
                   [Target = QPointer<QWidget>(Window)] {
                     char Bytes[64];
                     while (::read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
                     }
                     // The dialogs open now end unanswered (a question as its Cancel); the
                     // close runs from the loop they leave to.
                     EndModalDialogs();
                     QTimer::singleShot(0, Target.data(), [Target] { CloseWhenFree(Target, 100); });
                   });
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (const int Number : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(Number, &Action, nullptr);
}

}  // namespace platform
