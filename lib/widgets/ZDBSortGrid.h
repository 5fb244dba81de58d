#pragma once

#include <functional>
#include <string>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/ZCustomDataSourceOrdering.h"

// A data grid whose column titles sort its dataset through an ordering component (the title shows
// the direction as its sort marker), and which copies the selected rows, or the current cell, to
// the clipboard on Ctrl+C and Ctrl+Insert. Column widths dragged by the user are kept by the
// header itself.
class TZDBSortGrid : public TDBGrid {
 public:
  explicit TZDBSortGrid(QWidget* parent = nullptr);

  // The ordering the title buttons drive; not owned.
  TZCustomDataSourceOrdering* DataSourceOrdering = nullptr;

  // The title-button click handler; by default SortGridTitleButtonClick. A window that handles
  // title clicks itself replaces it.
  std::function<void(int Column, const platform::db::FieldDef* Field)> OnTitleBtnClick;

  void SortGridTitleButtonClick(int Column, const platform::db::FieldDef* Field);
  // The sort marker of a field's title: the field's order in the ordering component.
  TFieldOrderType SortGridGetButtonParams(const platform::db::FieldDef* Field) const;
  // Shows the sort markers again.
  void UpdateSortMarkers();

  // The text copied: the selected rows (each cell that is not NULL followed by a blank, each row
  // by a LF) when rows are selected in multiple selection, else the current cell's text.
  std::string DataToClipboardText() const;
  void SetDataToClipboard();

 protected:
  void TitleClick(int Column) override;
  void keyPressEvent(QKeyEvent* event) override;
};
