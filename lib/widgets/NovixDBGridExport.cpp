/*
 * Adapts the grid-level export calls to the dataset writers. WriteGrid checks for a grid with a
 * dataset, wraps the optional window progress bar in a QtProgressBar adapter and builds the column
 * list from the grid's data source. It then hands all of these to the writer lambda that each
 * public function supplies.
 */
#include "lib/widgets/NovixDBGridExport.h"

#include <QProgressBar>
#include <optional>

#include "lib/widgets/DBGrid.h"

namespace {

// Drives a window's progress bar.
class QtProgressBar : public NovixProgressBar {
 public:
  explicit QtProgressBar(QProgressBar* Bar) : Bar(Bar) {}
  void SetRange(int Min, int Max) override { Bar->setRange(Min, Max); }
  void SetPosition(int Position) override { Bar->setValue(Position); }

 private:
  QProgressBar* Bar;
};

template <class Writer>
bool WriteGrid(TDBGrid* Grid, const std::string& FileName, QProgressBar* ProgressBar,
               Writer&& Write) {
  if (!Grid || !Grid->DataSet())
    return false;
  // The adapter lives only for the writer call. With no bar, the writer gets a null progress
  // pointer.
  std::optional<QtProgressBar> progress;
  if (ProgressBar)
    progress.emplace(ProgressBar);
  return Write(Grid->DataSet(), NovixDBGridExportColumns(Grid), FileName,
               progress ? &*progress : nullptr);
}

}  // namespace

std::vector<NovixDBGridColumn> NovixDBGridExportColumns(const TDBGrid* Grid) {
  std::vector<NovixDBGridColumn> columns;
  if (!Grid)
    return columns;
  const DataSetTableModel* source = Grid->DataSource();
  const auto& gridColumns = source->Columns();
  // There is one entry per grid column, hidden ones included with their Visible flag, so the
  // writer decides what to leave out.
  for (std::size_t i = 0; i < gridColumns.size(); ++i)
    columns.push_back({gridColumns[i].FieldName, source->ColumnTitle(static_cast<int>(i)),
                       gridColumns[i].Visible});
  return columns;
}

bool ExportDBGridToCSV(TDBGrid* Grid, const std::string& FileName, QProgressBar* ProgressBar,
                       NovixFileCreateMode Mode) {
  return WriteGrid(Grid, FileName, ProgressBar,
                   [Mode](auto* DataSet, const auto& Columns, const auto& Name, auto* Progress) {
                     // This calls the dataset overload of the same name, not this function: its
                     // first argument is a dataset pointer, not a grid.
                     return ExportDBGridToCSV(DataSet, Columns, Name, Progress, Mode);
                   });
}

bool ExportDBGridToExcelXML(TDBGrid* Grid, const std::string& FileName, QProgressBar* ProgressBar,
                            NovixFileCreateMode Mode) {
  return WriteGrid(Grid, FileName, ProgressBar,
                   [Mode](auto* DataSet, const auto& Columns, const auto& Name, auto* Progress) {
                     return ExportDBGridToExcelXML(DataSet, Columns, Name, Progress, Mode);
                   });
}
