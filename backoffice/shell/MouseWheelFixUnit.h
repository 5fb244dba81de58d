#pragma once

#include <QEvent>
#include <QObject>

#include "backoffice/shell/QuizaApplication.h"

// Turns every turn of the mouse wheel into one press of the Up (away from the user) or Down
// (towards the user) key in the widget the wheel event is addressed to, in every window of the
// back office. It handles no exceptions.
class TMouseWheelFixDataModule : public QObject {
 public:
  explicit TMouseWheelFixDataModule(QObject* Owner);
  ~TMouseWheelFixDataModule() override;

  void ApplicationEventsMessage(QObject* Receiver, QEvent* Event, bool& Handled);

  // A vertical wheel turn on a widget is replaced by the key press, sent to the same widget,
  // and marked handled; every other event passes unchanged.
  static void TranslateWheelMessage(QObject* Receiver, QEvent* Event, bool& Handled);

  TApplicationEvents* ApplicationEvents;
};

extern TMouseWheelFixDataModule* MouseWheelFixDataModule;
