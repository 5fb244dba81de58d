#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/mail/QuizaMailSMTPSender.h"

// One waiting letter as the send dialog loads it.
struct QuizaMailMessageHeaderType {
  std::string Person_Id;
  int MailMess_PassCode = 0;
  int MailMess_Model = 0;
  std::string EMail;  // the chosen address
  std::string Person_FullName;
  std::string Person_Gender;
  std::string PersonAuth_Code;
  std::string Test_Id;
  std::string Plan_Id;
  std::string MailMess_DateTime;  // as the query delivers it
  int MailMess_SubId = 0;
};

using QuizaMailMessageHeaderArrayClass = std::vector<std::unique_ptr<QuizaMailMessageHeaderType>>;

// The extra address trimmed when it is not blank, else the main address trimmed.
std::string ChooseMailAddress(const std::string& ExtraAddress, const std::string& MainAddress);

// The subject of a notice model; false for a model that has no letter.
bool MakeMailSubject(int Model, std::string& Subject);
// "Уважаемая" for "F", "Уважаемый" for "M" (either in any case), "Уважаемый(-ая)" for anything
// else.
std::string MakeMailSalutation(const std::string& Gender);
// "http://" + the web server's address, then ":" + the port when one is set.
std::string MakeMailBaseAddress(const std::string& WebServerAddr, const std::string& WebServerPort);
// The body of a letter of model 11 or 21 (UTF-8, lines ending in "\n"); empty for other models.
// The link's values are URL-encoded in form style over their windows-1251 bytes, as the web
// server decodes them.
std::string MakeMailLetterBody(const QuizaMailMessageHeaderType& Letter,
                               const std::string& BaseAddress);

// The modal dialog that sends every waiting notice and marks it sent or failed.
class TQuizaMailSendForm : public QDialog {
 public:
  explicit TQuizaMailSendForm(QWidget* Owner = nullptr);
  ~TQuizaMailSendForm() override;

  virtual void HideLogPanel();
  virtual void ShowLogPanel();
  virtual void ShowSendingTo(const std::string& Text);
  virtual void UpdateCountLabel();
  virtual void ClearLog();
  virtual void AppendLogLine(const std::string& Text);
  virtual void FreeLetterList(QuizaMailMessageHeaderArrayClass& List);
  virtual void LoadLetterList(QuizaMailMessageHeaderArrayClass& List);
  virtual void MarkLetter(const QuizaMailMessageHeaderType& Letter, int Code);
  virtual bool SendLetter(const QuizaMailMessageHeaderType& Letter);
  virtual bool ConnectAndSendAll(QuizaMailMessageHeaderArrayClass& List);

  void FormShow();
  void BeginSendActionExecute();
  void CancelSendActionExecute();
  void ExitSendActionExecute();
  void FullInfoActionExecute();
  void ShortInfoActionExecute();

  // The action that SendButton / SendInfoButton shows; the first is the dialog's state.
  QAction* SendButtonAction() const { return SendButtonAction_; }
  QAction* SendInfoButtonAction() const { return SendInfoButtonAction_; }

  QWidget* TopPanel;
  QLabel* SendProcessLabel;
  QProgressBar* SendProcessProgressBar;
  QPushButton* SendButton;
  QPushButton* SendInfoButton;
  QLabel* SendInfoLabel;
  QLabel* NotToSendMessagesLabel;
  QWidget* BottomPanel;
  QTextEdit* SendInfoRichEdit;

  QAction* BeginSendAction;
  QAction* CancelSendAction;
  QAction* ExitSendAction;
  QAction* FullInfoAction;
  QAction* ShortInfoAction;

  TQuizaSMTPSender SMTPSender;

  int SavedHeight = 0;
  int LettersLeft = 0;
  std::string SendProcessFormat;
  std::string SendInfoFormat;
  QuizaMailMessageHeaderArrayClass Letters;

 protected:
  void showEvent(QShowEvent* Event) override;
  void reject() override;

 private:
  void SetSendButtonAction(QAction* Action);
  void SetSendInfoButtonAction(QAction* Action);
  void SetProcessLabel(const std::string& Text, const char* Color, bool Bold);
  // Writes a log line (the dialog's log message, handled at once).
  void Log(const std::string& Text);

  QAction* SendButtonAction_ = nullptr;
  QAction* SendInfoButtonAction_ = nullptr;
  // Letters before this one were handled by an earlier run of this dialog and are not sent
  // again.
  std::size_t NextLetter_ = 0;
  // A letter went out but its mark could not be stored: the run stops, so that the database's
  // trouble is seen before more letters are sent that could not be marked either.
  bool MarkFailed_ = false;
  // The marks written one after another without a pause since this moment, and the end of the
  // last one (see MarkLetter).
  std::chrono::steady_clock::time_point MarksBegan_;
  std::chrono::steady_clock::time_point LastMarkEnded_;
  bool Shown_ = false;
};

// Creates the dialog, shows it modally and destroys it. The mail data module must exist.
void ShowMailSendForm();
