/*
 * Puts the message interface on Qt widgets: platform's button sets and kinds are mapped to
 * QMessageBox buttons and icons, a box runs modally over the active window, and the button that
 * ended it is mapped back. The login prompt runs LoginDialog and the text prompt QInputDialog.
 * Strings cross both ways as UTF-8 through fromStdString and toStdString.
 */
#include "platform/ui/QtMessages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "platform/ui/LoginDialog.h"

namespace platform {

namespace {

QMessageBox::StandardButtons ToButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return QMessageBox::Ok;
    case MessageButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::Cancel:
      return QMessageBox::Cancel;
    case MessageButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // A value outside the enumerators falls back to a box with OK alone.
  return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information:
      return QMessageBox::Information;
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Question:
      return QMessageBox::Question;
  }
  // An unknown kind shows no icon instead of guessing one.
  return QMessageBox::NoIcon;
}

}  // namespace

MessageResult QtMessages::ShowMessage(const std::string& caption, const std::string& text,
                                      MessageKind kind, MessageButtons buttons) {
  QMessageBox box(ToIcon(kind), QString::fromStdString(caption), QString::fromStdString(text),
                  ToButtons(buttons), QApplication::activeWindow());
  // exec returns the standard button that ended the box.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MessageResult::Ok;
    case QMessageBox::Yes:
      return MessageResult::Yes;
    case QMessageBox::No:
      return MessageResult::No;
    // Cancel and any other result both read as Cancel, so a caller sees only the four outcomes.
    default:
      return MessageResult::Cancel;
  }
}

bool QtMessages::PromptLogin(const std::string& dataSource, std::string& user,
                             std::string& password) {
  // The dialog opens with the given user proposed; a cancelled dialog leaves both user and
  // password untouched.
  LoginDialog dialog(dataSource, user, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // The user may have changed the proposed name, so it is written back as well as the password.
  user = dialog.user();
  password = dialog.password();
  return true;
}

std::optional<std::string> QtMessages::PromptText(const std::string& caption,
                                                  const std::string& text,
                                                  const std::string& defaultValue) {
  bool ok = false;
  const QString value = QInputDialog::getText(
      QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(text),
      QLineEdit::Normal, QString::fromStdString(defaultValue), &ok);
  // ok is false only when the dialog was cancelled; an accepted empty field returns an empty
  // string, not nullopt.
  if (!ok)
    return std::nullopt;
  return value.toStdString();
}

}  // namespace platform
