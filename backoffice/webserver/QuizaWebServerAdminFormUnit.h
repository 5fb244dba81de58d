#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>
#include <memory>
#include <string>

#include "backoffice/webserver/QuizaServerAdminRequest.h"

// The web-server control window: asks the running server for its status or makes it reload its
// settings, authenticated by the administrator password of the settings, and shows the server's
// plain-text answer.
class TQuizaWebServerAdminForm : public QWidget {
 public:
  explicit TQuizaWebServerAdminForm(QWidget* Owner = nullptr);
  ~TQuizaWebServerAdminForm() override;

  // Posts the password to the path ("/Admin_status.txt" or "/Admin_reload.txt").
  void SendServerAdminRequest(const std::string& Path);
  // Abandons the request under way and shows the text after the URL.
  void CancelServerAdminRequest(const std::string& Text);
  void ShowAdminStatus(const std::string& Text);
  void FinishAdminRequest(const std::string& Text);

  // The full URL of the request under way; empty when none runs.
  std::string AdminRequestUrl;

  QPushButton* ServerRestartButton;
  QPushButton* ServerStatusButton;
  QLabel* ServerAdminErrorLabel;
  QPushButton* RequestCancelButton;
  QPlainTextEdit* LogMemo;
  QStatusBar* MainStatusBar;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void ServerReqSuccess(const std::string& Body);
  void ServerReqFailure();

  // The request under way; none at rest.
  std::unique_ptr<QuizaServerAdminRequest> ServerReq;
};

// The one window, while it is open.
extern TQuizaWebServerAdminForm* QuizaWebServerAdminForm;

// The message shown when the settings hold no administrator password.
extern const char* const QuizaNoWebAdminPasswordText;

// "AdminPassword=" and the password URL-encoded byte by byte: letters and digits stay, a blank
// becomes "+", every other byte "%" and two lower-case hexadecimal digits.
std::string MakeServerAdminRequestBody(const std::string& Password);
// "http://" + the server address, with ":" + the port when it is not 80.
std::string MakeServerAdminServerPart(const std::string& Addr, int Port);
