#pragma once

// The four file formats written from a dataset or from the visible columns of a data grid:
// the semicolon CSV file (the backup work file and the grid CSV file), the ROWSET XML file that
// the report templates read, and the Excel XML workbook (XML Spreadsheet 2003).
//
// Every writer reads the dataset's records as its grids show them (filter and sort applied),
// from the first to the last, and leaves it past its last record (or on the record that failed).
// Texts in memory are UTF-8; the XML files are windows-1251 with a character reference for every
// character that code page cannot hold. A CSV file is windows-1251 while every character fits,
// otherwise UTF-8 behind a byte order mark, which spreadsheets and the restore recognise; no
// writer ever puts "?" in place of a character. No writer shows a message; the callers do.
//
// Each writer makes its file exclusively and never through a link at the name (see
// NovixFileCreateMode): a name derived from a reserved temporary name is written as Reserved.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/NovixFileUtils.h"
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

// A value the backup work file could not take as the database holds it: its record (counted
// from 1, as the restore counts the records of the file), its field and what was written instead.
struct NovixDumpValueNote {
  std::size_t Record = 0;
  std::string Field;
  std::string What;
};

// ---- Writers
// Each makes its file as the mode says; false when it cannot be made, when the dataset is
// missing, or when anything fails while writing, a failed write included; a file that failed is
// removed, so that no reader takes a cut-off file for a whole one.

// The backup work file: the dataset's physical fields (no calculated or look-up ones), header of
// field names, every value in its stored form (date-times 'YYYY-MM-DD HH:MM:SS', numbers with
// "." and every digit) with its line breaks as they are, so that the restore gives it back
// byte for byte. An existing file is replaced; the new one is readable by its owner only.
// A text whose bytes are no UTF-8 is written as the
// windows-1251 text those bytes make and listed in Notes (when given), in record order.
bool DumpDataSetToCSV(platform::db::Dataset* DataSet, const std::string& FileName,
                      NovixProgressBar* ProgressBar = nullptr,
                      std::vector<NovixDumpValueNote>* Notes = nullptr);
// The visible columns in column order, header of their titles; values as a spreadsheet reads
// them in the machine's regional settings (decimal separator, short date), a date column's
// values as dates alone, line breaks as LF.
bool ExportDBGridToCSV(platform::db::Dataset* DataSet,
                       const std::vector<NovixDBGridColumn>& Columns, const std::string& FileName,
                       NovixProgressBar* ProgressBar = nullptr,
                       NovixFileCreateMode Mode = NovixFileCreateMode::Replace);
// Every field of the dataset, calculated and look-up ones included, in their stored forms (the
// report templates compute with them).
bool ExportDataSetToRowsetXML(platform::db::Dataset* DataSet, const std::string& FileName,
                              NovixProgressBar* ProgressBar = nullptr,
                              NovixFileCreateMode Mode = NovixFileCreateMode::Replace);
// Told the rows written so far and the rows to write, now and then while a ROWSET file is
// written; false stops the writing, and the file fails.
using NovixRowsetProgress = std::function<bool(std::size_t Written, std::size_t Count)>;
// The same file as ExportDataSetToRowsetXML, read without moving the dataset's current record, so
// that another thread may write it while the window that owns the dataset only reads it meanwhile
// (a pending edit must have been posted). Progress is told of every few hundred kilobytes.
bool WriteDataSetRowsetXML(const platform::db::Dataset& DataSet, const std::string& FileName,
                           NovixFileCreateMode Mode, const NovixRowsetProgress& Progress = {});
// The visible columns as a workbook: numbers as "Number" cells, a date column's values as dates
// ("s22"), other date-times with their time ("s21"), a value of a date-time column that is no
// date-time (another program's text or day number) as a text cell; false after the first failed
// line write (nothing more is written).
bool ExportDBGridToExcelXML(platform::db::Dataset* DataSet,
                            const std::vector<NovixDBGridColumn>& Columns,
                            const std::string& FileName, NovixProgressBar* ProgressBar = nullptr,
                            NovixFileCreateMode Mode = NovixFileCreateMode::Replace);

// ---- Text functions

// The quote, the value with every quote doubled, the quote.
std::string QuoteCSVValue(std::string_view Value, char Quote);
// QuoteCSVValue, after every line break of the value (CR LF, lone CR, lone LF, LF CR) has been
// made LineBreak.
std::string QuoteCSVTextValue(std::string_view Value, char Quote, std::string_view LineBreak);
// "&", the double quote, "'", "<" and ">" as entities ("'" as "&#39;"); a character XML 1.0
// cannot hold (a control character but tab, LF and CR; U+FFFE, U+FFFF) as "?".
std::string EscapeXMLText(std::string_view Text);
// LF as "&#10;" (HadLineFeed then true; it starts false), ">", "<", the double quote, "'" and
// "&" as entities ("'" as "&apos;"); CR stays; a character XML 1.0 cannot hold as "?".
std::string EscapeExcelXMLText(std::string_view Text, bool& HadLineFeed);

// ---- Workbook pieces

// The kinds of record cells, each with its style and data type.
enum class NovixExcelCellKind {
  Date,       // "s22", DateTime; the text arrives as "yyyy-mm-ddT00:00:00.000"
  DateTime,   // "s21", DateTime; the text arrives as "yyyy-mm-ddThh:nn:ss.000"
  Integer32,  // "s25", Number; the text is written as it is
  Number,     // "s25", Number; a fractional number, "." as the decimal point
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
