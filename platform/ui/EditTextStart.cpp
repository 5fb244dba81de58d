#include "platform/ui/EditTextStart.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace platform {

namespace {

constexpr const char* TakenProperty = "platformEditTextStart";

// The edit that user input is being delivered to (keys, an input method, a drop, a mouse paste).
QLineEdit* UserInputEdit = nullptr;
// Tab keys being delivered to any receiver: focus that moves meanwhile is the user's own move
// along the chain (Ctrl+Tab switches a page, whose hiding passes the focus on).
int TabKeyDeliveries = 0;

bool IsTabKey(const QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) {
    return false;
  }
  const auto* Key = static_cast<const QKeyEvent*>(Event);
  return (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) &&
         !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// An edit that is part of another control keeps that control's own cursor handling.
bool IsPartOfAnotherControl(const QLineEdit* Edit) {
  for (const QWidget* Up = Edit->parentWidget(); Up != nullptr; Up = Up->parentWidget()) {
    if (qobject_cast<const QAbstractItemView*>(Up) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(Up) != nullptr ||
        qobject_cast<const QComboBox*>(Up) != nullptr) {
      return true;
    }
  }
  return false;
}

bool IsUserInput(const QEvent* Event) {
  switch (Event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

// A writable edit with the focus may hold what the user is typing; a read-only one never does.
void MoveToStart(QLineEdit* Edit) {
  if (Edit == UserInputEdit || (!Edit->isReadOnly() && Edit->hasFocus()) ||
      Edit->hasSelectedText() || Edit->cursorPosition() == 0) {
    return;
  }
  Edit->setCursorPosition(0);
}

void Take(QLineEdit* Edit) {
  if (Edit->property(TakenProperty).toBool() || IsPartOfAnotherControl(Edit)) {
    return;
  }
  Edit->setProperty(TakenProperty, true);
  MoveToStart(Edit);
  // Later texts, put in by the program; the same text put in again moves the cursor to its end
  // without a change of the text.
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit] { MoveToStart(Edit); });
  QObject::connect(Edit, &QLineEdit::cursorPositionChanged, Edit, [Edit] { MoveToStart(Edit); });
}

}  // namespace

EditTextStartGuard::EditTextStartGuard(QObject* Receiver, const QEvent* Event) {
  if (IsTabKey(Event)) {
    ++TabKeyDeliveries;
    TabKey = true;
  }
  auto* Edit = qobject_cast<QLineEdit*>(Receiver);
  if (Edit == nullptr) {
    return;
  }
  if (Event->type() == QEvent::Polish) {
    Take(Edit);
  } else if (IsUserInput(Event)) {
    Previous = UserInputEdit;
    UserInputEdit = Edit;
    UserInput = true;
  } else if (Event->type() == QEvent::FocusIn && TabKeyDeliveries == 0 &&
             Edit->property(TakenProperty).toBool()) {
    const Qt::FocusReason Reason = static_cast<const QFocusEvent*>(Event)->reason();
    if (Reason == Qt::TabFocusReason || Reason == Qt::BacktabFocusReason) {
      PassedFocus = Edit;
    }
  }
}

EditTextStartGuard::~EditTextStartGuard() {
  if (UserInput) {
    UserInputEdit = Previous;
  }
  if (TabKey) {
    --TabKeyDeliveries;
  }
  // The edit selected its whole text and put the cursor at the end: the same selection, the
  // cursor at the start.
  if (PassedFocus != nullptr && PassedFocus->hasSelectedText() &&
      PassedFocus->selectedText() == PassedFocus->text()) {
    const auto Length = static_cast<int>(PassedFocus->text().size());
    PassedFocus->setSelection(Length, -Length);
  }
}

}  // namespace platform
