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

// The back office's MDI main window: menu, navigation panel, status bar and the actions that
// open every work window, dialog and help document. Closing it ends the program.
class TQuizaMainForm : public QMainWindow {
 public:
  explicit TQuizaMainForm(QWidget* Owner = nullptr);
  ~TQuizaMainForm() override;

  void SetUpActionExecute();
  void NavPanelHideButtonClick();
  void NavPanelShowerClick();
  void MainMenuNavPanelItemClick();

  // A singleton MDI work window: creates its data module (when it has one) and the window on
  // first use, then shows the window and brings it forward. Creation errors are shown in the
  // standard error box; the window's pointer is cleared when the window is destroyed.
  template <class TDataModule>
  static void EnsureDataModule(TDataModule*& Pointer);
  template <class TWindow>
  TWindow* ShowSingletonWindow(TWindow*& Pointer);

  // Puts a new window into the MDI area as a child that frees itself when closed.
  QMdiSubWindow* AddMDIChild(QWidget* Window);

  QMdiArea* MainMDIArea;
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
// The test library window's refresh after the test folder changed; empty while no such window is
// open.
extern std::function<void()> QuizaListFormRefreshView;

// Opens a document file (relative names from the working directory) with the desktop's viewer;
// a missing file, or one that cannot be opened, shows "Ошибка открытия файла %s".
void OpenHelpDocument(const std::string& Path);

// Runs a creation step; an exception is shown in the standard error box and swallowed.
void RunShowingErrors(const std::function<void()>& Step);

template <class TDataModule>
void TQuizaMainForm::EnsureDataModule(TDataModule*& Pointer) {
  if (Pointer == nullptr) {
    RunShowingErrors([&Pointer] { Pointer = new TDataModule(QApplication::instance()); });
  }
}

template <class TWindow>
TWindow* TQuizaMainForm::ShowSingletonWindow(TWindow*& Pointer) {
  if (Pointer == nullptr) {
    RunShowingErrors([this, &Pointer] {
      auto* Window = new TWindow();
      QObject::connect(Window, &QObject::destroyed, [&Pointer, Window] {
        if (Pointer == Window) {
          Pointer = nullptr;
        }
      });
      Pointer = Window;
      AddMDIChild(Window);
    });
  }
  if (Pointer == nullptr) {
    return nullptr;
  }
  QWidget* Frame = Pointer->parentWidget() != nullptr ? Pointer->parentWidget() : Pointer;
  Frame->show();
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(Frame)) {
    if (Sub->isMinimized()) {
      Sub->showNormal();
    }
    MainMDIArea->setActiveSubWindow(Sub);
  }
  Frame->raise();
  return Pointer;
}
