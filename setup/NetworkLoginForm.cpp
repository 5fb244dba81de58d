/*
 * Builds a dialog that asks for a PostgreSQL server, port, database, user and password, with the
 * first three filled in from the arguments, and gives them back as standard strings. OK and Cancel
 * are wired to accept and reject, so the caller runs the dialog and reads the getters once it has
 * returned. The getters read the line edits each time they are called, and every field but the
 * password is trimmed.
 */
#include "setup/NetworkLoginForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/SetupGlobals.h"

namespace {

// Turns a UTF-8 literal, such as the Cyrillic captions below, into a QString.
QString Q(const char* Text) {
  return QString::fromUtf8(Text);
}

// Blanks at both ends are dropped, so " db1 " gives "db1", and an empty box gives an empty string.
std::string Trimmed(const QLineEdit* Edit) {
  return Edit->text().trimmed().toStdString();
}

}  // namespace

TNetworkLoginForm::TNetworkLoginForm(const std::string& Server_, const std::string& Port_,
                                     const std::string& Database_, QWidget* Owner)
    : QDialog(Owner) {
  setWindowTitle(Q("Создание ODBC источника данных ") + Q(SetupDataSourceName));
  HintLabel = new QLabel(Q("Укажите параметры источника и нажмите [OK]"));
  ServerEdit = new QLineEdit(QString::fromStdString(Server_));
  PortEdit = new QLineEdit(QString::fromStdString(Port_));
  DatabaseEdit = new QLineEdit(QString::fromStdString(Database_));
  UserEdit = new QLineEdit;
  PasswordEdit = new QLineEdit;
  PasswordEdit->setEchoMode(QLineEdit::Password);
  auto* Form = new QFormLayout;
  Form->addRow(Q("Сервер PostgreSQL:"), ServerEdit);
  Form->addRow(Q("Порт:"), PortEdit);
  Form->addRow(Q("База данных:"), DatabaseEdit);
  Form->addRow(Q("Пользователь:"), UserEdit);
  Form->addRow(Q("Пароль:"), PasswordEdit);
  OkButton = new QPushButton("OK");
  OkButton->setDefault(true);
  CancelButton = new QPushButton(Q("Отмена"));
  auto* Bar = new QHBoxLayout;
  Bar->addStretch();
  Bar->addWidget(OkButton);
  Bar->addWidget(CancelButton);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(HintLabel);
  Layout->addLayout(Form);
  Layout->addLayout(Bar);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Server, port and database arrive filled in while user and password start empty, so typing
  // begins in the user box.
  UserEdit->setFocus();
}

std::string TNetworkLoginForm::Server() const {
  return Trimmed(ServerEdit);
}

std::string TNetworkLoginForm::Port() const {
  return Trimmed(PortEdit);
}

std::string TNetworkLoginForm::Database() const {
  return Trimmed(DatabaseEdit);
}

std::string TNetworkLoginForm::User() const {
  return Trimmed(UserEdit);
}

std::string TNetworkLoginForm::Password() const {
  // A password is taken as typed: blanks may be part of it.
  return PasswordEdit->text().toStdString();
}
