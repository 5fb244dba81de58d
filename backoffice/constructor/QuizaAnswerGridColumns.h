#pragma once

#include <QObject>

class QTableWidget;

// The answer grid's columns within its width: the two change columns as wide as their headers and
// numbers need, the scale column the rest, up to its 300 pixels, so that every column is in view
// and Tab into a change column never scrolls the scale names away. The grid also asks for the
// height of its header and a few rows.
class TQuizaAnswerGridColumns : public QObject {
 public:
  // The rows the grid keeps in view below its header.
  static constexpr int RowsShown = 4;

  explicit TQuizaAnswerGridColumns(QTableWidget* Grid);

  // Sizes the columns to the grid's present width.
  void Fit() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QTableWidget* Grid;
};
