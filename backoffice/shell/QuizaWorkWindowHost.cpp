#include "backoffice/shell/QuizaWorkWindowHost.h"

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
  return Sub;
}

void RunShowingErrors(const std::function<void()>& Step) {
  try {
    Step();
  } catch (...) {
    ShowApplicationException(std::current_exception());
  }
}
