#pragma once

// The four file formats written from a dataset or from the visible columns of a data grid:
// the semicolon CSV file (the backup work file and the grid CSV file), the ROWSET XML file that
// the report templates read, and the Excel XML workbook (XML Spreadsheet 2003).
//
// Every writer reads the dataset's records as its grids show them (filter and sort applied),
// from the first to the last, and leaves it past its last record (or on the record that failed).
// Texts in memory are UTF-8; the files are windows-1251, written byte for byte: in the XML files a
// character that code page cannot hold becomes a character reference, in the CSV files a "?". No
// writer shows a message; the callers do.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Dataset.h"

// A progress display the writers may drive: the range is set once, then the position per record.
class NovixProgressBar {
 public:
  virtual ~NovixProgressBar() = default;
  virtual void SetRange(int Min, int Max) = 0;
  virtual void SetPosition(int Position) = 0;
};

// One column of a data grid as the grid writers see it: the dataset field it shows, its title
// caption and whether it is shown.
struct NovixDBGridColumn {
  std::string FieldName;
  std::string Title;
  bool Visible = true;
};

// ---- Writers
// Each deletes an existing file and creates it anew; false when it cannot be created, when the
// dataset is missing, or when anything fails while writing (the partly written file stays).

// The dataset's physical fields (no calculated or look-up ones), header of field names.
// A failed write of a line is not noticed.
bool DumpDataSetToCSV(platform::db::Dataset* DataSet, const std::string& FileName,
                      NovixProgressBar* ProgressBar = nullptr);
// The visible columns in column order, header of their titles. A failed write is not noticed.
bool ExportDBGridToCSV(platform::db::Dataset* DataSet,
                       const std::vector<NovixDBGridColumn>& Columns, const std::string& FileName,
                       NovixProgressBar* ProgressBar = nullptr);
// Every field of the dataset, calculated and look-up ones included. A failed write is not
// noticed.
bool ExportDataSetToRowsetXML(platform::db::Dataset* DataSet, const std::string& FileName,
                              NovixProgressBar* ProgressBar = nullptr);
// The visible columns as a workbook; false after the first failed line write (nothing more is
// written).
bool ExportDBGridToExcelXML(platform::db::Dataset* DataSet,
                            const std::vector<NovixDBGridColumn>& Columns,
                            const std::string& FileName, NovixProgressBar* ProgressBar = nullptr);

// ---- Text functions

// The quote, the value with every quote doubled, the quote.
std::string QuoteCSVValue(std::string_view Value, char Quote);
// QuoteCSVValue, after every line break of the value (CR LF, lone CR, lone LF, LF CR) has been
// made LineBreak.
std::string QuoteCSVTextValue(std::string_view Value, char Quote, std::string_view LineBreak);
// "&", the double quote, "'", "<" and ">" as entities ("'" as "&#39;").
std::string EscapeXMLText(std::string_view Text);
// LF as "&#10;" (HadLineFeed then true; it starts false), ">", "<", the double quote, "'" and
// "&" as entities ("'" as "&apos;"); CR stays.
std::string EscapeExcelXMLText(std::string_view Text, bool& HadLineFeed);

// ---- Workbook pieces

// The kinds of record cells, each with its style and data type.
enum class NovixExcelCellKind {
  Date,       // "s22", DateTime; the text arrives as "yyyy-mm-ddT00:00:00.000"
  DateTime,   // "s21", DateTime; the text arrives as "yyyy-mm-ddThh:nn:ss.000"
  Integer32,  // "s25", Number; the text is written as it is
  Other,      // String, escaped; style "s26" when the text holds a line feed, none otherwise
};

// The workbook's fixed lines: 1 to 37 before the rows, 38 to 40 after them.
extern const std::array<std::string_view, 37> ExcelXMLTemplateHead;
extern const std::array<std::string_view, 3> ExcelXMLTemplateTail;

// Writes the text and an LF in one write to the file descriptor; false when the write fails.
bool WriteExcelXMLLine(int Handle, std::string_view Text);
// One title cell line (without its LF).
std::string MakeExcelXMLTitleCell(int Column, std::string_view Caption);
// One record cell line (without its LF).
std::string MakeExcelXMLDataCell(int Column, NovixExcelCellKind Kind, std::string_view ValueText);
// The cell text of a date or date-and-time cell.
std::string FormatExcelXMLDate(const platform::db::DateTime& Value);
std::string FormatExcelXMLDateTime(const platform::db::DateTime& Value);
