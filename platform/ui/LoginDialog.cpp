/*
 * Builds the database login dialog: a form with the data source as fixed text and edits for the
 * user name and the password, above OK and Cancel buttons. The button box's accepted and rejected
 * signals end the dialog through accept and reject. After exec returns, user() and password() read
 * back whatever the edits then hold.
 */
#include "platform/ui/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

// The edits are made without a parent; once the layout is installed on the dialog, Qt reparents
// them to it, so the dialog owns and deletes them.
LoginDialog::LoginDialog(const std::string& dataSource, const std::string& user, QWidget* parent)
    : QDialog(parent),
      userEdit_(new QLineEdit(QString::fromStdString(user))),
      passwordEdit_(new QLineEdit) {
  // The programs' language, whether or not Qt's translations were found.
  setWindowTitle(QStringLiteral("Подключение к базе данных"));
  // Password echo only hides what is drawn; text(), and so password(), still return the typed
  // characters.
  passwordEdit_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("База данных:"), new QLabel(QString::fromStdString(dataSource)));
  form->addRow(QStringLiteral("Пользователь:"), userEdit_);
  form->addRow(QStringLiteral("Пароль:"), passwordEdit_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Both buttons get their labels set here rather than relying on Qt's standard texts.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // With a proposed user the password is what is left to type.
  (user.empty() ? userEdit_ : passwordEdit_)->setFocus();
}

// toStdString gives UTF-8, the encoding fromStdString assumed for the proposed user name.
std::string LoginDialog::user() const {
  return userEdit_->text().toStdString();
}

std::string LoginDialog::password() const {
  return passwordEdit_->text().toStdString();
}

}  // namespace platform
