#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/widgets/DBGrid.h"
#include "platform/db/Dataset.h"

// What the selection frames (of employees, of tests) do alike with their two grids: the source and
// the selection.

// A grid column for each field, titled with the field's label.
std::vector<DBGridColumn> ColumnsOf(const std::vector<platform::db::FieldDef>& Fields);
// A grid of a selection frame: it shows the dataset's columns, marks several rows at once and
// edits nothing in place.
void SetUpSelectGrid(TDBGrid* Grid, const char* Name, platform::db::Dataset* DataSet,
                     std::vector<DBGridColumn> Columns);
// Marks the current row of a grid when the grid shows rows and none is marked, so that a move
// button takes the row the user stands on.
void MarkCurrentWhenNoneMarked(TDBGrid* Grid);
// The dataset rows (own order) marked in a grid.
std::vector<std::size_t> MarkedRows(TDBGrid* Grid);
// Deletes the dataset's rows at the given positions: from the bottom up, so that the positions
// of the rows still to delete stay valid.
void DeleteRows(platform::db::Dataset& DataSet, std::vector<std::size_t> Rows);

// Switches a frame's grids off for a move and on again, also when a step fails.
template <class Frame>
class DisabledControls {
 public:
  explicit DisabledControls(Frame* Owner) : Owner_(Owner) { Owner_->DisableControls(); }
  ~DisabledControls() { Owner_->EnableControls(); }
  DisabledControls(const DisabledControls&) = delete;
  DisabledControls& operator=(const DisabledControls&) = delete;

 private:
  Frame* Owner_;
};
