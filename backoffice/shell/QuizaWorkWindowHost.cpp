#include "backoffice/shell/QuizaWorkWindowHost.h"

#include <QLayout>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "backoffice/shell/QuizaApplication.h"

TQuizaWorkWindowHost* QuizaWorkWindowHost = nullptr;

std::function<void()> QuizaListFormRefreshView;

TQuizaWorkWindowHost::TQuizaWorkWindowHost(QWidget* Owner) : QMainWindow(Owner) {}

TQuizaWorkWindowHost::~TQuizaWorkWindowHost() {
  if (QuizaWorkWindowHost == this) {
    QuizaWorkWindowHost = nullptr;
  }
}

QMdiSubWindow* TQuizaWorkWindowHost::AddMDIChild(QWidget* Window) {
  // The size the window was made at: the frame takes it around the window, not the window's
  // smaller size hint.
  const std::optional<QSize> Designed =
      Window->testAttribute(Qt::WA_Resized) ? std::optional<QSize>(Window->size()) : std::nullopt;
  QMdiSubWindow* Sub = MainMDIArea->addSubWindow(Window);
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  Sub->setWindowTitle(Window->windowTitle());
  Window->show();
  if (Designed) {
    if (Sub->layout() != nullptr) {
      Sub->layout()->activate();
    }
    const QSize Frame = Sub->size() - Window->size();
    Sub->resize(*Designed + Frame);
  }
  FitIntoWorkArea(Sub);
  return Sub;
}

void TQuizaWorkWindowHost::FitIntoWorkArea(QMdiSubWindow* Sub) const {
  // A work area not laid out yet has no size to fit into.
  if (MainMDIArea == nullptr || !MainMDIArea->isVisible()) {
    return;
  }
  // A window larger than the work area opens at the area's size, down to its own smallest size
  // (its title bar and its buttons then in view); whatever is larger still scrolls in the area.
  const QSize Room = MainMDIArea->viewport()->size();
  const QSize Size =
      Sub->size().boundedTo(Room).expandedTo(Sub->minimumSizeHint().expandedTo(Sub->minimumSize()));
  if (Size != Sub->size()) {
    Sub->resize(Size);
  }
  const QPoint At(std::clamp(Sub->x(), 0, std::max(0, Room.width() - Size.width())),
                  std::clamp(Sub->y(), 0, std::max(0, Room.height() - Size.height())));
  if (At != Sub->pos()) {
    Sub->move(At);
  }
}

bool TQuizaWorkWindowHost::CloseAllWorkWindows() {
  std::vector<QPointer<QWidget>> Agreed;
  for (QMdiSubWindow* Sub : MainMDIArea->subWindowList()) {
    if (auto* Window = dynamic_cast<TQuizaCloseQueryWindow*>(Sub->widget())) {
      if (!Window->CloseQuery()) {
        return false;
      }
      Agreed.emplace_back(Sub->widget());
    }
  }
  const auto SetAgreed = [&Agreed](bool On) {
    for (const QPointer<QWidget>& Window : Agreed) {
      if (Window) {
        dynamic_cast<TQuizaCloseQueryWindow*>(Window.data())->CloseAgreed = On;
      }
    }
  };
  SetAgreed(true);
  MainMDIArea->closeAllSubWindows();
  SetAgreed(false);
  const QList<QMdiSubWindow*> Left = MainMDIArea->subWindowList();
  return std::none_of(Left.begin(), Left.end(),
                      [](const QMdiSubWindow* Sub) { return Sub->isVisible(); });
}

void RunShowingErrors(const std::function<void()>& Step) {
  try {
    Step();
  } catch (...) {
    ShowApplicationException(std::current_exception());
  }
}
