#pragma once

#include <QLayout>
#include <QList>

// A row of controls that goes on in the next line where the width runs out, as words do: a bar
// of commands keeps every control at its full size in a window narrower than the bar. Each item
// takes the width it asks for (no more than a line's), the items of a line stand side by side from
// the left, centred in the line's height. Asks for one line's size; its smallest width is its
// widest item's smallest.
class TQuizaWrappingLayout : public QLayout {
 public:
  explicit TQuizaWrappingLayout(QWidget* Parent = nullptr);
  ~TQuizaWrappingLayout() override;

  // A layout of controls that keep together, wrapped as one item.
  void addLayout(QLayout* Layout);

  void addItem(QLayoutItem* Item) override;
  int count() const override;
  QLayoutItem* itemAt(int Index) const override;
  QLayoutItem* takeAt(int Index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int Width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& Rect) override;

 private:
  // Places the items in Rect (only measures when Place is false); the height the lines take.
  int Arrange(const QRect& Rect, bool Place) const;
  int Spacing(Qt::Orientation Orientation) const;

  QList<QLayoutItem*> Items_;
};
