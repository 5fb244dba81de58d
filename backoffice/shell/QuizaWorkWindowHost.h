#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>

// A work window that may refuse to close (unsaved edits). The main window asks every such window
// before it closes any, as an MDI parent asks its children: one refusal keeps every window open.
class TQuizaCloseQueryWindow {
 public:
  virtual ~TQuizaCloseQueryWindow() = default;
  // Asks what closing the window asks; true when it may close.
  virtual bool CloseQuery() = 0;
  // Set while the main window closes the windows that agreed: they close without asking again.
  bool CloseAgreed = false;
};

// What the work windows need of the main window: its MDI area, into which they open each other.
// Kept below the families of windows so that they reach it without knowing the main window, which
// opens all of them.
class TQuizaWorkWindowHost : public QMainWindow {
 public:
  explicit TQuizaWorkWindowHost(QWidget* Owner = nullptr);
  ~TQuizaWorkWindowHost() override;

  // A singleton MDI work window: creates its data module (when it has one) and the window on
  // first use, then shows the window and brings it forward. Creation errors are shown in the
  // standard error box; the window's pointer is cleared when the window is destroyed.
  template <class TDataModule>
  static void EnsureDataModule(TDataModule*& Pointer);
  template <class TWindow>
  TWindow* ShowSingletonWindow(TWindow*& Pointer);

  // Puts a new window into the MDI area as a child that frees itself when closed, no larger than
  // the area (FitIntoWorkArea).
  QMdiSubWindow* AddMDIChild(QWidget* Window);
  // Makes a child larger than the work area the area's size, down to the child's smallest size,
  // and moves it so that as much of it as fits is in view.
  void FitIntoWorkArea(QMdiSubWindow* Sub) const;
  // Asks every work window that may refuse (TQuizaCloseQueryWindow) and, when all agree, closes
  // all of them; true when none is left open.
  bool CloseAllWorkWindows();

  QMdiArea* MainMDIArea = nullptr;
};

// The program's main window as the work windows see it; set with the main window by the
// start-up, null while there is none (a window then opens on its own).
extern TQuizaWorkWindowHost* QuizaWorkWindowHost;

// The test library window's refresh after the test folder changed; empty while no such window is
// open.
extern std::function<void()> QuizaListFormRefreshView;

// Runs a creation step; an exception is shown in the standard error box and swallowed.
void RunShowingErrors(const std::function<void()>& Step);

template <class TDataModule>
void TQuizaWorkWindowHost::EnsureDataModule(TDataModule*& Pointer) {
  if (Pointer == nullptr) {
    RunShowingErrors([&Pointer] { Pointer = new TDataModule(QApplication::instance()); });
  }
}

template <class TWindow>
TWindow* TQuizaWorkWindowHost::ShowSingletonWindow(TWindow*& Pointer) {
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
