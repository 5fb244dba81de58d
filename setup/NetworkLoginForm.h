#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The parameters of the network data source, shown for the administrator to confirm or change
// before anything is written: the PostgreSQL server, its port and the database, and the user and
// password the setup connects with (the password is never written to the data source).
class TNetworkLoginForm : public QDialog {
 public:
  TNetworkLoginForm(const std::string& Server, const std::string& Port, const std::string& Database,
                    QWidget* Owner = nullptr);

  std::string Server() const;
  std::string Port() const;
  std::string Database() const;
  std::string User() const;
  std::string Password() const;

  QLabel* HintLabel = nullptr;
  QLineEdit* ServerEdit = nullptr;
  QLineEdit* PortEdit = nullptr;
  QLineEdit* DatabaseEdit = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};
