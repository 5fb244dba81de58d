#include "backoffice/shell/QuizaWorkWindowHost.h"

#include <algorithm>
#include <exception>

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
  QMdiSubWindow* Sub = MainMDIArea->addSubWindow(Window);
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  Sub->setWindowTitle(Window->windowTitle());
  Window->show();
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

void RunShowingErrors(const std::function<void()>& Step) {
  try {
    Step();
  } catch (...) {
    ShowApplicationException(std::current_exception());
  }
}
