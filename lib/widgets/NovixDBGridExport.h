#pragma once

// The grid writers over a data grid: its columns in column order with the titles the grid shows,
// the records of its dataset as the grid shows them, and a progress bar of the window.

#include <string>
#include <vector>

#include "lib/NovixDataSetExport.h"

class QProgressBar;
class TDBGrid;

// The grid's columns as the writers take them; empty for a missing grid.
std::vector<NovixDBGridColumn> NovixDBGridExportColumns(const TDBGrid* Grid);

// As the writers over a dataset and columns; false for a missing grid or a grid without a
// dataset.
bool ExportDBGridToCSV(TDBGrid* Grid, const std::string& FileName,
                       QProgressBar* ProgressBar = nullptr,
                       NovixFileCreateMode Mode = NovixFileCreateMode::Replace);
bool ExportDBGridToExcelXML(TDBGrid* Grid, const std::string& FileName,
                            QProgressBar* ProgressBar = nullptr,
                            NovixFileCreateMode Mode = NovixFileCreateMode::Replace);
