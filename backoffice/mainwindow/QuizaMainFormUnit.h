#pragma once

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "backoffice/shell/QuizaWorkWindowHost.h"

// The back office's MDI main window: menu, navigation panel, status bar and the actions that
// open every work window, dialog and help document. Closing it ends the program.
class TQuizaMainForm : public TQuizaWorkWindowHost {
 public:
  explicit TQuizaMainForm(QWidget* Owner = nullptr);
  ~TQuizaMainForm() override;

  void SetUpActionExecute();
  void NavPanelHideButtonClick();
  void NavPanelShowerClick();
  void MainMenuNavPanelItemClick();

  QStatusBar* MainStatusBar;
  QLabel* MainStatusBarPanels[3];

  QWidget* NavPanelOutter;
  QWidget* NavPanelInner;
  QWidget* NavPanelShower;
  QPushButton* NavPanelHideButton;
  QLabel* NavPersonGridIconImage;
  QLabel* NavPersonGridIconLabel;
  QLabel* NavTestGridIconImage;
  QLabel* NavTestGridIconLabel;
  QLabel* NavPlanGridIconImage;
  QLabel* NavPlanGridIconLabel;
  QLabel* NavActGridIconImage;
  QLabel* NavActGridIconLabel;
  QLabel* NavGraphIconImage;
  QLabel* NavGraphIconLabel;
  QLabel* NavMailMessGridIconImage;
  QLabel* NavMailMessGridIconLabel;

  QAction* PersonGridAction;
  QAction* TestGridAction;
  QAction* PlanGridAction;
  QAction* ActGridAction;
  QAction* ActListAction;
  QAction* GraphAction;
  QAction* MailMessGridAction;
  QAction* MailSendAction;
  QAction* PersonDepGridAction;
  QAction* PersonWPosGridAction;
  QAction* WebServerAdminAction;
  QAction* SetUpAction;
  QAction* MakeNewTestAction;
  QAction* BackupAction;
  QAction* RestoreAction;
  QAction* WindowListAction;
  QAction* WindowCascadeAction;
  QAction* WindowMinimizeAllAction;
  QAction* WindowArrangeAction;
  QAction* WindowCloseAction;
  QAction* HelpUserAction;
  QAction* HelpAdminAction;
  QAction* HelpAboutAction;
  QAction* ExitAction;
  QAction* MainMenuNavPanelItem;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Closing the main window asks the work windows to close first, then ends the message loop.
  void closeEvent(QCloseEvent* Event) override;

 private:
  QAction* MakeAction(const QString& Caption, const QKeySequence& Key, const QString& Hint = {});
  void AddNavEntry(QLabel*& Image, QLabel*& Label, const QString& Caption, const QString& KeyHint,
                   QAction* Action, int IconKind);
  void SetNavPanelVisible(bool Visible);
};

extern TQuizaMainForm* QuizaMainForm;

// The constructor windows open for editing (the size of EditRegistry). The settings command locks
// the test folder while it is not 0.
extern std::function<std::size_t()> QuizaEditRegistrySize;

// Opens a document file (relative names from the working directory) with the desktop's viewer;
// a missing file, or one that cannot be opened, shows "Ошибка открытия файла %s".
void OpenHelpDocument(const std::string& Path);
