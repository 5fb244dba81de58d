#pragma once

#include <QToolButton>
#include <QWidget>

class TDBGrid;

// A navigator over a grid: first, prior, next and last row. It moves the grid's current row as
// a click on the row would, so the dataset's cursor and everything that follows the grid move
// with it.
class TQuizaGridNavigator : public QWidget {
 public:
  TQuizaGridNavigator(TDBGrid* Grid, QWidget* Parent = nullptr);

  enum Move { First, Prior, Next, Last };
  void MoveBy(Move Where);

  QToolButton* FirstButton;
  QToolButton* PriorButton;
  QToolButton* NextButton;
  QToolButton* LastButton;

 private:
  TDBGrid* Grid_;
};
