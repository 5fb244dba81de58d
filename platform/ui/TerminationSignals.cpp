#include "platform/ui/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace platform {

namespace {

// The pipe a handler writes the signal's number to: a handler may do no more than that.
int SignalPipe[2] = {-1, -1};

void OnSignal(int Number) {
  const int Saved = errno;
  const char Byte = static_cast<char>(Number);
  [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
  errno = Saved;
}

}  // namespace

void CloseOnTerminationSignals(QWidget* Window) {
  if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, Window);
  QObject::connect(Notifier, &QSocketNotifier::activated, Window,
                   [Target = QPointer<QWidget>(Window)] {
                     char Bytes[64];
                     while (::read(SignalPipe[0], Bytes, sizeof Bytes) > 0) {
                     }
                     if (Target)
                       Target->close();
                   });
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (const int Number : {SIGTERM, SIGHUP, SIGINT})
    ::sigaction(Number, &Action, nullptr);
}

}  // namespace platform
