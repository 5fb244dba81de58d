#include "backoffice/results/QuizaScrollableWindow.h"

namespace {

// Asks for the room its content would like, so that a window opens as large as the work area
// lets it; only its minimum is small.
class ContentSizedScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    if (!widget())
      return QScrollArea::sizeHint();
    const int Frame = 2 * frameWidth();
    return widget()->sizeHint() + QSize(Frame, Frame);
  }
};

}  // namespace

QVBoxLayout* MakeScrollableWindowLayout(QWidget* Window) {
  auto* Outer = new QVBoxLayout(Window);
  Outer->setContentsMargins(0, 0, 0, 0);
  auto* Scroll = new ContentSizedScrollArea(Window);
  Scroll->setObjectName("WindowScrollArea");
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  auto* Content = new QWidget(Scroll);
  Content->setObjectName("WindowContent");
  Scroll->setWidget(Content);
  Outer->addWidget(Scroll);
  return new QVBoxLayout(Content);
}

QScrollArea* WindowScrollArea(QWidget* Window) {
  return Window ? Window->findChild<QScrollArea*>("WindowScrollArea", Qt::FindDirectChildrenOnly)
                : nullptr;
}
