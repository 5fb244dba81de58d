/*
 * Lays out items left to right and wraps them to a new line when the width runs out, like words in
 * a paragraph. Arrange serves both heightForWidth, which only measures, and setGeometry, which
 * also places; sizeHint reports everything on one line and minimumSize the largest item. The
 * layout owns its items: addItem stores them and the destructor deletes whatever remains.
 */
#include "backoffice/results/QuizaWrappingLayout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

TQuizaWrappingLayout::TQuizaWrappingLayout(QWidget* Parent) : QLayout(Parent) {}

TQuizaWrappingLayout::~TQuizaWrappingLayout() {
  while (QLayoutItem* Item = takeAt(0))
    delete Item;
}

void TQuizaWrappingLayout::addLayout(QLayout* Layout) {
  // addChildLayout gives the nested layout this layout as its parent before it becomes an item.
  addChildLayout(Layout);
  addItem(Layout);
}

void TQuizaWrappingLayout::addItem(QLayoutItem* Item) {
  Items_.append(Item);
  invalidate();
}

int TQuizaWrappingLayout::count() const {
  return static_cast<int>(Items_.size());
}

QLayoutItem* TQuizaWrappingLayout::itemAt(int Index) const {
  return Index >= 0 && Index < Items_.size() ? Items_[Index] : nullptr;
}

QLayoutItem* TQuizaWrappingLayout::takeAt(int Index) {
  if (Index < 0 || Index >= Items_.size())
    return nullptr;
  QLayoutItem* Item = Items_.takeAt(Index);
  invalidate();
  return Item;
}

Qt::Orientations TQuizaWrappingLayout::expandingDirections() const {
  // No direction: the layout asks for no space beyond its items' hints.
  return {};
}

bool TQuizaWrappingLayout::hasHeightForWidth() const {
  // True makes the parent ask heightForWidth, so the height grows as the lines wrap.
  return true;
}

int TQuizaWrappingLayout::heightForWidth(int Width) const {
  return Arrange(QRect(0, 0, Width, 0), false);
}

QSize TQuizaWrappingLayout::minimumSize() const {
  QSize Size;
  for (const QLayoutItem* Item : Items_)
    if (!Item->isEmpty())
      Size = Size.expandedTo(Item->minimumSize());
  const QMargins Margins = contentsMargins();
  return Size + QSize(Margins.left() + Margins.right(), Margins.top() + Margins.bottom());
}

QSize TQuizaWrappingLayout::sizeHint() const {
  int Width = 0;
  int Height = 0;
  for (const QLayoutItem* Item : Items_) {
    if (Item->isEmpty())
      continue;
    const QSize Hint = Item->sizeHint();
    Width += (Width ? Spacing(Qt::Horizontal) : 0) + Hint.width();
    Height = std::max(Height, Hint.height());
  }
  const QMargins Margins = contentsMargins();
  return QSize(Width + Margins.left() + Margins.right(), Height + Margins.top() + Margins.bottom());
}

void TQuizaWrappingLayout::setGeometry(const QRect& Rect) {
  QLayout::setGeometry(Rect);
  Arrange(Rect, true);
}

int TQuizaWrappingLayout::Spacing(Qt::Orientation Orientation) const {
  // An explicit spacing wins; otherwise the parent widget's style decides, and with no parent
  // widget the spacing is 6.
  if (spacing() >= 0)
    return spacing();
  const QWidget* Parent = parentWidget();
  if (!Parent)
    return 6;
  return Parent->style()->pixelMetric(Orientation == Qt::Horizontal
                                          ? QStyle::PM_LayoutHorizontalSpacing
                                          : QStyle::PM_LayoutVerticalSpacing,
                                      nullptr, Parent);
}

int TQuizaWrappingLayout::Arrange(const QRect& Rect, bool Place) const {
  const QRect Area = Rect.marginsRemoved(contentsMargins());
  const int LineWidth = std::max(Area.width(), 0);
  const int Across = Spacing(Qt::Horizontal);
  const int Down = Spacing(Qt::Vertical);
  struct Placed {
    QLayoutItem* Item;
    int X;
    QSize Size;
  };
  std::vector<Placed> Line;
  int Y = Area.y();
  int X = 0;
  int LineHeight = 0;
  bool AnyLine = false;
  const auto EndLine = [&] {
    if (Line.empty())
      return;
    if (Place)
      for (const Placed& Each : Line)
        Each.Item->setGeometry(QRect(Area.x() + Each.X, Y + (LineHeight - Each.Size.height()) / 2,
                                     Each.Size.width(), Each.Size.height()));
    Y += LineHeight + Down;
    AnyLine = true;
    Line.clear();
    X = 0;
    LineHeight = 0;
  };
  for (QLayoutItem* Item : Items_) {
    if (Item->isEmpty())
      continue;
    // The hinted width, cut to the line's width but never below the item's minimum, so an item
    // whose minimum exceeds a line keeps it and overflows.
    const int Width =
        std::max(std::min(Item->sizeHint().width(), LineWidth), Item->minimumSize().width());
    const int Height =
        Item->hasHeightForWidth() ? Item->heightForWidth(Width) : Item->sizeHint().height();
    // A line's first item is always taken, so no line ends empty. Example: width 300, spacing 6,
    // hints 120, 120, 80: items go at 0 and 126 (X = 246), and 246 + 6 + 80 = 332 > 300 starts a
    // new line for the third.
    if (!Line.empty() && X + Across + Width > LineWidth)
      EndLine();
    const int At = Line.empty() ? 0 : X + Across;
    Line.push_back({Item, At, QSize(Width, Height)});
    X = At + Width;
    LineHeight = std::max(LineHeight, Height);
  }
  EndLine();
  const QMargins Margins = contentsMargins();
  // Y holds one Down too many after the last line, removed here; with no visible items the height
  // is just the margins.
  const int Lines = AnyLine ? Y - Down - Area.y() : 0;
  return Lines + Margins.top() + Margins.bottom();
}
