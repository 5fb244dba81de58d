#include "backoffice/constructor/QuizaItemFormControls.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVariant>
#include <algorithm>

#include "core/QuizaXMLTest.h"
#include "lib/widgets/QuizaLimitedEdit.h"

namespace QuizaItemFormControls {

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// A document text as a control shows it: empty when unset.
QString ShowText(const std::string& Text) {
  return IsNullString(Text) ? QString() : Q(Text);
}

// A control text as the document stores it: unset when empty, else exactly as typed.
std::string StoreText(const QString& Text) {
  return Text.isEmpty() ? QuizaNullString() : Text.toStdString();
}

bool IsMissing(const std::string& Text) {
  return Text.empty() || IsNullString(Text);
}

std::string OrEmpty(const std::string& Text) {
  return IsNullString(Text) ? std::string() : Text;
}

bool IsLimitSet(int32_t Limit) {
  return !IsNullInt(Limit) && Limit >= 1;
}

bool ToInt(const QString& Text, int32_t& Value) {
  return QuizaStrToInt(Text.toStdString(), Value);
}

// Read-only controls take the inactive colour, writable ones the window colour.
void SetWritable(QWidget* Control, bool Writable) {
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    Edit->setReadOnly(!Writable);
  } else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Control)) {
    Memo->setReadOnly(!Writable);
  }
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::Base, Writable ? QApplication::palette().color(QPalette::Base)
                                            : QApplication::palette().color(QPalette::Window));
  Control->setPalette(Palette);
}

QString MinutesText(int32_t Limit) {
  return QString("%1, мин").arg(IsNullInt(Limit) ? 0 : Limit / 60);
}

// Shows a document text in a limited edit without cutting it.
void ShowEditText(QLineEdit* Edit, const QString& Text) {
  // A page shown again while its edit is typed in (a threshold sorted to its place as its value
  // is typed) keeps the edit as it is: QLineEdit would put the cursor at the end and drop the undo
  // steps even for the same text.
  if (Edit->hasFocus() && Edit->text() == Text) {
    return;
  }
  TQuizaEditLimit::ShowWhole(Edit, Text);
}

QTreeWidgetItem* AppendNode(QTreeWidget* Tree, QTreeWidgetItem* Parent, const std::string& Caption,
                            TreeNodeDataClass* Record) {
  auto* Node = Parent != nullptr ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
  Node->setText(0, Q(Caption));
  Node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Record)));
  return Node;
}

}  // namespace QuizaItemFormControls
