#pragma once

#include <QModelIndex>
#include <QWidget>

#include "lib/widgets/ZDBSortGrid.h"

// The grid of a register window. Its records are edited through the register's card, which
// posts them together with what belongs to them; so the grid neither posts a record on its own
// nor moves the cursor while a record is being edited.
class TQuizaRegisterGrid : public TZDBSortGrid {
 public:
  explicit TQuizaRegisterGrid(QWidget* Parent = nullptr);

  // Sizes every column to its field's display width (in characters of the grid's font), and at
  // least to its title. Runs again whenever the grid reads its rows anew.
  void ApplyDisplayWidths();

 protected:
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
};
