#pragma once

#include <QDialog>
#include <QLineEdit>
#include <string>

namespace platform {

// The database login dialog: the data source, a user name and a password (hidden).
class LoginDialog : public QDialog {
 public:
  LoginDialog(const std::string& dataSource, const std::string& user, QWidget* parent = nullptr);

  std::string user() const;
  std::string password() const;
  QLineEdit* userEdit() const { return userEdit_; }
  QLineEdit* passwordEdit() const { return passwordEdit_; }

 private:
  QLineEdit* userEdit_;
  QLineEdit* passwordEdit_;
};

}  // namespace platform
