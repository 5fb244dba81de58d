#pragma once

class QEvent;
class QLineEdit;
class QObject;

namespace platform {

// Every one-line edit of the application shows its text from the start: a text put into an edit
// narrower than the text shows its beginning ("Женский"), not its end ("кий"), as a field of a
// form shows it. What the user types or drops into an edit, and an edit that is part of a grid's
// cell editor, a spin box or a combo box, is left alone. The application makes one guard around
// the delivery of every event (an event filter of the application would miss the windows made
// before its event loop runs): an edit is taken when it is polished, before it is first shown.
class EditTextStartGuard {
 public:
  EditTextStartGuard(QObject* Receiver, const QEvent* Event);
  ~EditTextStartGuard();
  EditTextStartGuard(const EditTextStartGuard&) = delete;
  EditTextStartGuard& operator=(const EditTextStartGuard&) = delete;

 private:
  QLineEdit* Previous = nullptr;
  bool UserInput = false;
};

}  // namespace platform
