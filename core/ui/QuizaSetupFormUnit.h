#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "core/QuizaSetupHeader.h"

// The settings dialog over QuizaSetupHeaderClass. The opener fills it (SetupToForm), shows it
// modally and, after SaveButton, copies it back (FormToSetup) and writes the file; the dialog
// never touches the file. A checked box stands for the standard or the derived value: the record
// then stores the empty text and the edit only shows the value that will be used.
class TQuizaSetupForm : public QDialog {
 public:
  explicit TQuizaSetupForm(QWidget* Owner = nullptr);

  virtual void SetupToForm(const QuizaSetupHeaderClass& Setup);
  virtual void FormToSetup(QuizaSetupHeaderClass& Setup) const;
  // Enables the control while the box is unchecked.
  virtual void EnableEditByCheckBox(const QCheckBox* CheckBox, QWidget* Control);

  // Handlers, also run by SetupToForm as if clicked.
  void WebServerPortDefCheckBoxClick();
  void MailAddrEditChange();
  void MailAddrEditExit();
  void MailSMTPUserNameAutoCheckBoxClick();
  void MailSMTPPasswordNoneCheckBoxClick();
  void MailSMTPServerAddrAutoCheckBoxClick();
  void MailSMTPServerPortDefCheckBoxClick();
  void WebAdminPasswordMakeButtonClick();
  // Closes the dialog with its values taken, unless the administration password holds
  // characters the server cannot receive (the back office sends it in windows-1251): then a box
  // names them and the dialog stays open on that page.
  void accept() override;

  QTabWidget* SetupPageControl;
  QWidget* SetupBottomPanel;
  QPushButton* SaveButton;
  QPushButton* CancelButton;

  QWidget* CommonTabSheet;
  QLabel* OrgNameLabel;
  QLineEdit* OrgNameEdit;
  QLabel* OrgDescInfoLabel;

  QWidget* TestBaseSheet;
  QLabel* TestBasePathLabel;
  QLineEdit* TestBasePathEdit;
  QPushButton* TestBasePathSelectButton;
  QLabel* TestBaseDescInfoLabel;
  QLabel* TestBasePathLockWarnLabel;

  QWidget* WebServerTabSheet;
  QLabel* WebServerAddrLabel;
  QLineEdit* WebServerAddrEdit;
  QCheckBox* WebServerPortDefCheckBox;
  QLabel* WebServerPortLabel;
  QLineEdit* WebServerPortEdit;
  QLabel* WebServerInfoSignLabel;

  QWidget* MailTabSheet;
  QLabel* MailAddrLabel;
  QLineEdit* MailAddrEdit;
  QCheckBox* MailSMTPUserNameAutoCheckBox;
  QLabel* MailSMTPUserNameLabel;
  QLineEdit* MailSMTPUserNameEdit;
  QLabel* MailSMTPPasswordLabel;
  QLineEdit* MailSMTPPasswordEdit;
  QCheckBox* MailSMTPPasswordNoneCheckBox;
  QCheckBox* MailSMTPServerAddrAutoCheckBox;
  QLabel* MailSMTPServerAddrLabel;
  QLineEdit* MailSMTPServerAddrEdit;
  QCheckBox* MailSMTPServerPortDefCheckBox;
  QLabel* MailSMTPServerPortLabel;
  QLineEdit* MailSMTPServerPortEdit;
  QLabel* MailDescSignLabel;

  QWidget* WebAdminTabSheet;
  QLabel* WebAdminPasswordLabel;
  QLineEdit* WebAdminPasswordEdit;
  QPushButton* WebAdminPasswordMakeButton;
  QLabel* WebAdminPasswordSignLabel;
  QLabel* WebAdminDescInfoLabel;
};

// One character of a random password: 0-9 the digits, 10-35 "A"-"Z", 36-61 "a"-"z", else ".".
char RandomPasswordChar(int n);
