#pragma once

#include <QLineEdit>
#include <QPointer>

class QEvent;
class QObject;

namespace platform {

// Every one-line edit of the application shows its text from the start: a text put into an edit
// narrower than the text shows its beginning ("Женский"), not its end ("кий"), as a field of a
// form shows it. What the user types or drops into an edit, and an edit that is part of a grid's
// cell editor, a spin box or a combo box, is left alone. The application makes one guard around
// the delivery of every event (an event filter of the application would miss the windows made
// before its event loop runs): an edit is taken when it is polished, before it is first shown.
// Focus passed along the focus chain by anything but the user's Tab key (a page that hides while
// an edit of it has the focus) selects the whole text as Tab does; the edit then shows its start,
// with the text still selected.
class EditTextStartGuard {
 public:
  EditTextStartGuard(QObject* Receiver, const QEvent* Event);
  ~EditTextStartGuard();
  EditTextStartGuard(const EditTextStartGuard&) = delete;
  EditTextStartGuard& operator=(const EditTextStartGuard&) = delete;

 private:
  QLineEdit* Previous = nullptr;
  bool UserInput = false;
  bool TabKey = false;
  QPointer<QLineEdit> PassedFocus;
};

}  // namespace platform
