#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "lib/widgets/DBGrid.h"
#include "platform/db/Connection.h"

// The MDI list of the e-mail notices by state: delete notices, put sent or failed ones back to
// waiting, start the send dialog.
class TQuizaMailLetterListForm : public QWidget {
 public:
  explicit TQuizaMailLetterListForm(QWidget* Owner = nullptr);
  ~TQuizaMailLetterListForm() override;

  void MailMessPassCodeTreeViewChange();
  void RefrehActionExecute();
  void SendMailActionExecute();
  void DeleteMailActionExecute();
  void RepeatSendMailActionExecute();

  QToolBar* ToolBar;
  QAction* SendMailAction;
  QAction* DeleteMailAction;
  QAction* RepeatSendMailAction;
  QAction* RefrehAction;
  QSplitter* Splitter;
  QTreeWidget* MailMessPassCodeTreeView;
  TDBGrid* MailMessDBGrid;
  QGroupBox* DetailGroupBox;
  // The bold data texts of the current notice, in the order of their captions.
  QLabel* DateTimeText;
  QLabel* ModelDescText;
  QLabel* FullNameText;
  QLabel* TestIdText;
  QLabel* TestDescText;
  QLabel* PassDateTimeText;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void UpdateDetails();
  // Runs the statements of the selected rows in one transaction, then refreshes the list,
  // also when they fail.
  void WriteThenRefresh(const std::function<void(platform::db::Connection&)>& Run);

  std::size_t ListenerId_ = 0;
};

extern TQuizaMailLetterListForm* QuizaMailLetterListForm;
