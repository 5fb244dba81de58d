/*
 * Installs an application-wide message handler that replaces each vertical wheel event on a widget
 * by one Up or Down key press sent to that widget. The module owns its TApplicationEvents, whose
 * filter reaches TranslateWheelMessage through ApplicationEventsMessage; marking the event handled
 * keeps the wheel event from its receiver.
 */
#include "backoffice/shell/MouseWheelFixUnit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

TMouseWheelFixDataModule* MouseWheelFixDataModule = nullptr;

TMouseWheelFixDataModule::TMouseWheelFixDataModule(QObject* Owner)
    : QObject(Owner), ApplicationEvents(new TApplicationEvents(this)) {
  ApplicationEvents->OnMessage = [this](QObject* Receiver, QEvent* Event, bool& Handled) {
    ApplicationEventsMessage(Receiver, Event, Handled);
  };
}

TMouseWheelFixDataModule::~TMouseWheelFixDataModule() {
  // Clears the global only when it points at this module, so destroying another instance leaves it
  // alone.
  if (MouseWheelFixDataModule == this) {
    MouseWheelFixDataModule = nullptr;
  }
}

void TMouseWheelFixDataModule::ApplicationEventsMessage(QObject* Receiver, QEvent* Event,
                                                        bool& Handled) {
  TranslateWheelMessage(Receiver, Event, Handled);
}

void TMouseWheelFixDataModule::TranslateWheelMessage(QObject* Receiver, QEvent* Event,
                                                     bool& Handled) {
  if (Event->type() != QEvent::Wheel || !Receiver->isWidgetType()) {
    return;
  }
  const auto* Wheel = static_cast<QWheelEvent*>(Event);
  const QPoint Delta = Wheel->angleDelta();
  // A sideways wheel is another message, and an event without a vertical turn (a touchpad's
  // scroll begin or end) is no turn at all: both pass.
  if (Delta.y() == 0) {
    return;
  }
  // One press per event whatever the size of the turn: a delta of 240 still gives a single Up.
  const int Key = Delta.y() > 0 ? Qt::Key_Up : Qt::Key_Down;
  QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
  QCoreApplication::sendEvent(Receiver, &Press);
  Handled = true;
}
