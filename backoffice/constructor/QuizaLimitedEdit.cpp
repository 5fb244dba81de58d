#include "backoffice/constructor/QuizaLimitedEdit.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QStringView>
#include <algorithm>
#include <utility>

QString WholeCharactersLeft(const QString& Text, qsizetype Room) {
  QString Part = Text.left(std::max<qsizetype>(Room, 0));
  if (!Part.isEmpty() && Part.back().isHighSurrogate()) {
    Part.chop(1);
  }
  return Part;
}

TQuizaEditLimit::TQuizaEditLimit(int Limit, QLineEdit* Edit)
    : QValidator(Edit), Edit(Edit), MaxLength(Limit), Ceiling(Limit) {
  Edit->setMaxLength(Limit);
  Edit->setValidator(this);
  Edit->installEventFilter(this);
  // An undo may bring back a text over the limit: it may be edited as before.
  connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    const int Length = static_cast<int>(Text.size());
    Ceiling = Length <= MaxLength ? MaxLength : std::max(Ceiling, Length);
    Taken = Text;
  });
}

void TQuizaEditLimit::Show(const QString& Text) const {
  const int Length = static_cast<int>(Text.size());
  Ceiling = std::max(MaxLength, Length);
  Edit->setMaxLength(Ceiling);
  Pending.clear();
  Edit->setText(Text);
}

QValidator::State TQuizaEditLimit::validate(QString& Input, int& Pos) const {
  if (Input.size() <= Ceiling) {
    return Acceptable;
  }
  // The edit's maximum stays where a longer text shown raised it (setting it would drop the
  // undo steps), so an insertion past the limit reaches here whole: its first part that fits is
  // put in instead, once the edit has taken back the whole, as a maximum length would cut it.
  const qsizetype After = Input.size() - Pos;
  if (Pos < 0 || After < 0 || After > Taken.size() ||
      QStringView(Input).right(After) != QStringView(Taken).right(After)) {
    return Invalid;
  }
  const qsizetype Most = std::min<qsizetype>(Pos, Taken.size() - After);
  qsizetype Same = 0;
  while (Same < Most && Input[Same] == Taken[Same]) {
    ++Same;
  }
  const qsizetype Gone = Taken.size() - After - Same;
  const qsizetype Room = Ceiling - (Taken.size() - Gone);
  const QString Part = WholeCharactersLeft(Input.mid(Same, Pos - Same), Room);
  if (Part.isEmpty()) {
    return Invalid;
  }
  Pending = Part;
  Over = Taken;
  Start = Same;
  Replaced = Gone;
  const QPointer<const TQuizaEditLimit> Self(this);
  QMetaObject::invokeMethod(
      Edit,
      [Self] {
        if (Self) {
          Self->PutPending();
        }
      },
      Qt::QueuedConnection);
  return Invalid;
}

void TQuizaEditLimit::PutPending() const {
  if (Pending.isEmpty()) {
    return;
  }
  const QString Part = std::exchange(Pending, QString());
  // Changed meanwhile by the program (a text shown anew): the refused insertion is no more.
  if (Edit->text() != Over) {
    return;
  }
  if (Replaced > 0) {
    Edit->setSelection(static_cast<int>(Start), static_cast<int>(Replaced));
  } else {
    Edit->setCursorPosition(static_cast<int>(Start));
  }
  Edit->insert(Part);
}

bool TQuizaEditLimit::eventFilter(QObject* Watched, QEvent* Event) {
  // The user's next key, click or drop acts on what the refused insertion left, as it would on
  // an edit that cut it itself: a key typed before the event loop turned would otherwise land
  // first and the part be put over what it changed.
  switch (Event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      PutPending();
      break;
    default:
      break;
  }
  return QValidator::eventFilter(Watched, Event);
}
