#pragma once

#include <string>

#include <QStatusBar>

#include "lib/widgets/DBGrid.h"

// The title-click sorter of a grid, made on the stack for one click: sorts the grid's dataset by
// the clicked column, or removes the sort when the column is clicked again, and shows the sort in
// a status bar panel. The panels of a status bar are its QLabel children in the order they were
// added; a status bar without them shows one simple panel (its message).
class NovixDBGridADODataSetSorterEventProcClass {
 public:
  NovixDBGridADODataSetSorterEventProcClass(TDBGrid* DBGrid, QStatusBar* StatusBar,
                                            int StatusPanelIndex, const char* StatusPrefix);
  virtual ~NovixDBGridADODataSetSorterEventProcClass() = default;

  // True when the dataset's sort was set (to a key or to nothing). An error of the dataset while
  // setting the sort passes on; the status bar is then not changed.
  bool SortByColumn(int Column);
  // The name to sort by for a field; empty when the field cannot be sorted.
  virtual std::string GetSortFieldName(const platform::db::FieldDef* Field);

  TDBGrid* DBGrid;
  QStatusBar* StatusBar;
  int StatusPanelIndex;
  std::string StatusPrefix;
};
