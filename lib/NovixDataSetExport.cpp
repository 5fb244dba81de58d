#include "lib/NovixDataSetExport.h"

#include <unistd.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "lib/NovixFileUtils.h"
#include "platform/db/DatasetView.h"
#include "platform/text/TextCase.h"
#include "platform/text/TextConvert.h"

using platform::db::Dataset;
using platform::db::FieldType;

const std::array<std::string_view, 37> ExcelXMLTemplateHead = {
    R"(<?xml version="1.0" encoding="windows-1251"?>)",
    R"(<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet")",
    R"( xmlns:o="urn:schemas-microsoft-com:office:office")",
    R"( xmlns:x="urn:schemas-microsoft-com:office:excel")",
    R"( xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet")",
    R"( xmlns:html="http://www.w3.org/TR/REC-html40">)",
    R"(  <Styles>)",
    R"(   <Style ss:ID="Default" ss:Name="Normal">)",
    R"(    <Alignment ss:Vertical="Top"/>)",
    R"(    <Borders/>)",
    R"(    <Font ss:FontName="Arial"/>)",
    R"(    <Interior/>)",
    R"(    <NumberFormat/>)",
    R"(    <Protection/>)",
    R"(   </Style>)",
    R"(   <Style ss:ID="s21">)",
    R"(    <Alignment ss:Horizontal="Left"/>)",
    R"(    <NumberFormat ss:Format="General Date"/>)",
    R"(   </Style>)",
    R"(   <Style ss:ID="s22">)",
    R"(    <Alignment ss:Horizontal="Left"/>)",
    R"(    <NumberFormat ss:Format="Short Date"/>)",
    R"(   </Style>)",
    R"(   <Style ss:ID="s24">)",
    R"(    <Font ss:FontName="Arial")",
    R"(          ss:Bold="1")",
    R"(          ss:Underline="Single"/>)",
    R"(   </Style>)",
    R"(   <Style ss:ID="s25">)",
    R"(    <Alignment ss:Horizontal="Right" ss:Vertical="Top"/>)",
    R"(   </Style>)",
    R"(   <Style ss:ID="s26">)",
    R"(    <Alignment ss:Vertical="Bottom" ss:WrapText="1"/>)",
    R"(   </Style>)",
    R"(  </Styles>)",
    R"( <Worksheet ss:Name="Sheet1">)",
    R"(   <Table>)",
};

const std::array<std::string_view, 3> ExcelXMLTemplateTail = {
    R"(   </Table>)",
    R"( </Worksheet>)",
    R"(</Workbook>)",
};

namespace {

const std::string CrLf = "\r\n";

// The destination file. A writer that does not come to Finish (an exception, a failed write, a
// record that cannot be read) leaves no cut-off file behind: a reader would take it as complete.
class ExportFile {
 public:
  // Creates the file as the mode says (exclusively, never through a link).
  ExportFile(const std::string& FileName, NovixFileCreateMode Mode) : Name(FileName) {
    int handle = -1;
    if (FileHandleCreateExclusive(handle, FileName, Mode))
      Handle = handle;
  }
  ~ExportFile() {
    if (Handle >= 0) {
      FileHandleClose(Handle);
      ::unlink(Name.c_str());
    }
  }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  bool IsOpen() const { return Handle >= 0; }
  int Descriptor() const { return Handle; }

  // Writes bytes that are already in the file's encoding; true when all were written. A failed
  // write fails the whole file at Finish.
  bool Write(const std::string& Bytes) {
    const bool written =
        Bytes.size() <= UINT32_MAX &&
        FileHandleWriteChunked(Handle, Bytes.data(), static_cast<std::uint32_t>(Bytes.size()));
    Failed = Failed || !written;
    return written;
  }

  // Empties the file to write it again from the start.
  bool Restart() {
    Failed = false;
    return ::ftruncate(Handle, 0) == 0 && ::lseek(Handle, 0, SEEK_SET) == 0;
  }

  // Closes the file; true when every write and the close succeeded, else the file is removed.
  bool Finish() {
    const bool closed = FileHandleClose(Handle);
    Handle = -1;
    if (Failed || !closed) {
      ::unlink(Name.c_str());
      return false;
    }
    return true;
  }

 private:
  std::string Name;
  int Handle = -1;
  bool Failed = false;
};

// The progress range for the records: 0 to their count less one.
int StartProgress(NovixProgressBar* ProgressBar, std::size_t Count) {
  if (!ProgressBar)
    return 0;
  const int max = Count == 0 ? 0 : static_cast<int>(std::min<std::size_t>(Count - 1, INT32_MAX));
  ProgressBar->SetRange(0, max);
  return max;
}

// Makes every record current in turn, as a view of the dataset shows them (filter and sort
// applied), and calls Write with its 0-based index; false from Write stops at that record.
// A pending edit is posted first, as moving to the first record does. After the last record the
// dataset stands past its end.
template <class WriteRecord>
bool ForEachRecord(Dataset& DataSet, NovixProgressBar* ProgressBar, WriteRecord&& Write) {
  if (DataSet.state() != platform::db::DatasetState::Browse)
    DataSet.Post();
  const std::vector<std::size_t> rows = platform::db::VisibleRows(DataSet);
  const int max = StartProgress(ProgressBar, rows.size());
  for (std::size_t index = 0; index < rows.size(); ++index) {
    DataSet.MoveTo(rows[index]);
    if (!Write(index))
      return false;
    if (ProgressBar && index <= static_cast<std::size_t>(max))
      ProgressBar->SetPosition(static_cast<int>(index));
  }
  DataSet.Last();
  return true;
}

// A field to write: the dataset field its value is read through (by name, for every record)
// and what the header calls it.
struct ExportField {
  std::string Name;
  std::string Caption;
};

// A date-time column is a date column when every value it holds stands at midnight: a date
// typed without a time (a birth date) is stored that way.
std::vector<bool> DateOnlyColumns(const Dataset& DataSet, const std::vector<ExportField>& Fields) {
  std::vector<std::size_t> rows;
  try {
    rows = platform::db::VisibleRows(DataSet);
  } catch (const std::exception&) {
    // The writer meets the same failure when it reads the records.
    return std::vector<bool>(Fields.size(), false);
  }
  std::vector<bool> dateOnly;
  for (const auto& field : Fields) {
    // A column the dataset does not know fails the writer when its first value is read.
    const std::optional<std::size_t> found = DataSet.FindField(field.Name);
    const std::size_t index = found.value_or(0);
    bool onlyDates = found && DataSet.fields()[index].type == FieldType::DateTime;
    for (std::size_t i = 0; onlyDates && i < rows.size(); ++i) {
      const auto& value = DataSet.ValueAt(rows[i], index);
      if (value.IsNull())
        continue;
      if (!value.IsDateTime()) {
        onlyDates = false;
        break;
      }
      const auto time = value.AsDateTime();
      onlyDates = time.hour == 0 && time.minute == 0 && time.second == 0;
    }
    dateOnly.push_back(onlyDates);
  }
  return dateOnly;
}

// The text of a value for a spreadsheet in the machine's regional settings: a fractional
// number with the regional decimal separator and no group separators, to 15 significant
// digits (what a spreadsheet holds); a date-time as the regional short date and the time, a
// date alone in a date column; anything else as its own text.
std::string RegionalValueText(const platform::db::Value& Value, bool DateOnly) {
  if (Value.IsFloat()) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(Value.AsFloat(), 'g', 15).toStdString();
  }
  if (Value.IsDateTime()) {
    const auto v = Value.AsDateTime();
    const QDate date(v.year, v.month, v.day);
    std::string text = QLocale().toString(date, QLocale::ShortFormat).toStdString();
    if (!DateOnly)
      text += ' ' + QTime(v.hour, v.minute, v.second).toString("HH:mm:ss").toStdString();
    return text;
  }
  return Value.AsString();
}

// The bytes of a CSV file in one of its two encodings: windows-1251, which spreadsheets and
// archives of old read, while every character fits; UTF-8 behind a byte order mark otherwise.
// Bytes that are no UTF-8 (stored by another program) become "?" in either, as the ROWSET and
// workbook files write them: a file marked UTF-8 holds nothing else.
class CSVEncoder {
 public:
  explicit CSVEncoder(bool Utf8) : Utf8(Utf8) {}
  // False when the text holds a character windows-1251 lacks (never for UTF-8).
  bool Encode(const std::string& Text, std::string& Bytes) {
    if (Utf8) {
      Bytes = platform::IsValidUtf8(Text) ? Text : platform::MakeValidUtf8(Text);
      return true;
    }
    auto converted = Converter.Convert(Text);
    if (!converted && !platform::IsValidUtf8(Text))
      converted = Converter.Convert(platform::MakeValidUtf8(Text));
    if (!converted)
      return false;
    Bytes = std::move(*converted);
    return true;
  }

 private:
  bool Utf8;
  platform::TextConverter Converter{"UTF-8", "WINDOWS-1251"};
};

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// What one pass of the CSV writer came to.
enum class CSVPass { Written, NeedsUtf8 };

// The CSV file of the given fields: header of captions, then one line per record, each value's
// text made by ValueText from the record's 0-based index, the field's index and the value (null
// values are not asked). Written in windows-1251 when everything
// fits, else again from the start in UTF-8.
template <class MakeText>
bool WriteCSVFile(Dataset& DataSet, const std::vector<ExportField>& Fields,
                  const std::string& FileName, NovixFileCreateMode Mode,
                  NovixProgressBar* ProgressBar, MakeText&& ValueText) {
  ExportFile file(FileName, Mode);
  if (!file.IsOpen())
    return false;
  auto pass = [&](bool Utf8) {
    CSVEncoder encoder(Utf8);
    std::string bytes;
    std::string header;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
      if (i > 0)
        header += ';';
      header += QuoteCSVValue(Fields[i].Caption, '"');
    }
    if (!encoder.Encode(header + CrLf, bytes))
      return CSVPass::NeedsUtf8;
    file.Write(Utf8 ? std::string(Utf8ByteOrderMark) + bytes : bytes);

    const bool written = ForEachRecord(DataSet, ProgressBar, [&](std::size_t Record) {
      std::string line;
      for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (i > 0)
          line += ';';
        const auto& value = DataSet.Get(Fields[i].Name);
        if (!value.IsNull())
          line += ValueText(Record, i, value);
      }
      if (!encoder.Encode(line + CrLf, bytes))
        return false;
      file.Write(bytes);
      return true;
    });
    return written ? CSVPass::Written : CSVPass::NeedsUtf8;
  };
  try {
    if (pass(false) == CSVPass::NeedsUtf8 && (!file.Restart() || pass(true) != CSVPass::Written))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  return file.Finish();
}

// The visible grid columns in column order.
std::vector<ExportField> VisibleColumns(const std::vector<NovixDBGridColumn>& Columns) {
  std::vector<ExportField> fields;
  for (const auto& column : Columns)
    if (column.Visible)
      fields.push_back({column.FieldName, column.Title});
  return fields;
}

// The cell of a value: dates and date-times by their field's type, numbers as numbers, every
// other value as a text.
NovixExcelCellKind CellKindOf(FieldType Type, const platform::db::Value& Value, bool DateOnly) {
  switch (Type) {
    case FieldType::DateTime:
      // Another program may have stored an empty text or a day number in the column.
      if (!Value.IsDateTime())
        break;
      return DateOnly ? NovixExcelCellKind::Date : NovixExcelCellKind::DateTime;
    case FieldType::Integer:
    case FieldType::Float:
      if (Value.IsInteger())
        return NovixExcelCellKind::Integer32;
      if (Value.IsFloat() && std::isfinite(Value.AsFloat()))
        return NovixExcelCellKind::Number;
      break;
    case FieldType::Text:
    case FieldType::Other:
      break;
  }
  return NovixExcelCellKind::Other;
}

// The bytes of a character at Pos that XML 1.0 cannot hold, or 0: the control characters but tab,
// line feed and carriage return, and the non-characters U+FFFE and U+FFFF. Another program may
// have stored one in a value; the file must stay readable.
std::size_t XMLUnfitCharAt(std::string_view Text, std::size_t Pos) {
  const auto c = static_cast<unsigned char>(Text[Pos]);
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
    return 1;
  if (c == 0xEF && Text.substr(Pos + 1, 1) == "\xBF" && Pos + 2 < Text.size() &&
      (Text[Pos + 2] == '\xBE' || Text[Pos + 2] == '\xBF'))
    return 3;
  return 0;
}

// The data dump and the workbook escape alike but for two things: the reference written for
// "'", and the workbook's line feed, which is kept as "&#10;" (LineFeed given, then set when one
// was met) where the dump writes it as it is.
std::string EscapeXMLEntities(std::string_view Text, std::string_view Apostrophe, bool* LineFeed) {
  std::string result;
  result.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (const std::size_t unfit = XMLUnfitCharAt(Text, i)) {
      result += '?';
      i += unfit - 1;
      continue;
    }
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += Apostrophe;
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      case '\n':
        if (LineFeed) {
          result += "&#10;";
          *LineFeed = true;
        } else {
          result += c;
        }
        break;
      default:
        result += c;
    }
  }
  return result;
}

std::string TwoDigits(int Value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", Value);
  return text;
}

}  // namespace

// ---- Text functions

std::string QuoteCSVValue(std::string_view Value, char Quote) {
  std::string result(1, Quote);
  for (char c : Value) {
    result += c;
    if (c == Quote)
      result += Quote;
  }
  result += Quote;
  return result;
}

std::string QuoteCSVTextValue(std::string_view Value, char Quote, std::string_view LineBreak) {
  if (Value.find_first_of("\r\n") == std::string_view::npos)
    return QuoteCSVValue(Value, Quote);
  // Every line break is one of CR LF, LF CR, a lone CR or a lone LF.
  std::string text;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const char c = Value[i];
    if (c != '\r' && c != '\n') {
      text += c;
      continue;
    }
    const char pair = c == '\r' ? '\n' : '\r';
    if (i + 1 < Value.size() && Value[i + 1] == pair)
      ++i;
    text += LineBreak;
  }
  return QuoteCSVValue(text, Quote);
}

std::string EscapeXMLText(std::string_view Text) {
  return EscapeXMLEntities(Text, "&#39;", nullptr);
}

std::string EscapeExcelXMLText(std::string_view Text, bool& HadLineFeed) {
  HadLineFeed = false;
  return EscapeXMLEntities(Text, "&apos;", &HadLineFeed);
}

// ---- Workbook pieces

bool WriteExcelXMLLine(int Handle, std::string_view Text) {
  std::string bytes = platform::Utf8ToCp1251(Text, platform::Unmappable::CharRef);
  bytes += '\n';
  if (bytes.size() > UINT32_MAX)
    return false;
  return FileHandleWrite(Handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::string MakeExcelXMLTitleCell(int Column, std::string_view Caption) {
  bool lineFeed = false;
  return R"(<Cell ss:StyleID="s24" ss:Index=")" + std::to_string(Column) +
         R"("><Data ss:Type="String">)" + EscapeExcelXMLText(Caption, lineFeed) + "</Data></Cell>";
}

std::string MakeExcelXMLDataCell(int Column, NovixExcelCellKind Kind, std::string_view ValueText) {
  std::string style;
  std::string type;
  std::string text;
  switch (Kind) {
    case NovixExcelCellKind::Date:
      style = "s22";
      type = "DateTime";
      text = ValueText;
      break;
    case NovixExcelCellKind::DateTime:
      style = "s21";
      type = "DateTime";
      text = ValueText;
      break;
    case NovixExcelCellKind::Integer32:
    case NovixExcelCellKind::Number:
      style = "s25";
      type = "Number";
      text = ValueText;
      break;
    case NovixExcelCellKind::Other: {
      bool lineFeed = false;
      text = EscapeExcelXMLText(ValueText, lineFeed);
      if (lineFeed)
        style = "s26";
      type = "String";
      break;
    }
  }
  std::string cell = "<Cell";
  if (!style.empty())
    cell += R"( ss:StyleID=")" + style + '"';
  cell += R"( ss:Index=")" + std::to_string(Column) + R"("><Data ss:Type=")" + type + "\">" + text +
          "</Data></Cell>";
  return cell;
}

std::string FormatExcelXMLDate(const platform::db::DateTime& Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-", Value.year);
  return text + TwoDigits(Value.month) + "-" + TwoDigits(Value.day) + "T00:00:00.000";
}

std::string FormatExcelXMLDateTime(const platform::db::DateTime& Value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-", Value.year);
  return text + TwoDigits(Value.month) + "-" + TwoDigits(Value.day) + "T" + TwoDigits(Value.hour) +
         ":" + TwoDigits(Value.minute) + ":" + TwoDigits(Value.second) + ".000";
}

// ---- Writers

bool DumpDataSetToCSV(Dataset* DataSet, const std::string& FileName, NovixProgressBar* ProgressBar,
                      std::vector<NovixDumpValueNote>* Notes) {
  if (!DataSet)
    return false;
  std::vector<ExportField> fields;
  for (std::size_t i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->fields()[i].kind == platform::db::FieldKind::Data)
      fields.push_back({DataSet->fields()[i].name, DataSet->fields()[i].name});
  // The stored forms, line breaks as they are: the restore gives back every value unchanged.
  // A text whose bytes are no UTF-8 (written by another program) cannot go into the file as it
  // is; it is read as windows-1251, the encoding such programs write, and noted.
  std::map<std::pair<std::size_t, std::size_t>, NovixDumpValueNote> notes;
  const bool written = WriteCSVFile(
      *DataSet, fields, FileName, NovixFileCreateMode::ReplacePrivate, ProgressBar,
      [&](std::size_t Record, std::size_t Column, const platform::db::Value& Value) {
        const auto text = Value.TextIf();
        if (text && !platform::IsValidUtf8(*text)) {
          notes[{Record, Column}] = {Record + 1, fields[Column].Name,
                                     "текст не в кодировке UTF-8, сохранен как текст windows-1251"};
          return QuoteCSVValue(platform::Cp1251ToUtf8(*text), '"');
        }
        return QuoteCSVValue(Value.AsString(), '"');
      });
  if (Notes)
    for (auto& [cell, note] : notes)
      Notes->push_back(std::move(note));
  return written;
}

bool ExportDBGridToCSV(Dataset* DataSet, const std::vector<NovixDBGridColumn>& Columns,
                       const std::string& FileName, NovixProgressBar* ProgressBar,
                       NovixFileCreateMode Mode) {
  if (!DataSet)
    return false;
  const std::vector<ExportField> fields = VisibleColumns(Columns);
  const std::vector<bool> dateOnly = DateOnlyColumns(*DataSet, fields);
  return WriteCSVFile(*DataSet, fields, FileName, Mode, ProgressBar,
                      [&](std::size_t, std::size_t Column, const platform::db::Value& Value) {
                        return QuoteCSVTextValue(RegionalValueText(Value, dateOnly[Column]), '"',
                                                 "\n");
                      });
}

namespace {

// The ROWSET file of the rows (positions in the dataset, in the order given), read by position
// without moving the dataset's current record. Rows are written a batch at a time, each batch
// converted to windows-1251 at once. Progress, when given, hears of every batch and stops the
// writing by false. True when every row was written; Written counts the rows written whole.
bool WriteRowsetXML(const Dataset& DataSet, const std::vector<std::size_t>& Rows, ExportFile& File,
                    const NovixRowsetProgress& Progress, std::size_t& Written) {
  // A batch is a few hundred kilobytes: one conversion and one write each.
  constexpr std::size_t BatchBytes = 256 * 1024;
  auto toFile = [](const std::string& Utf8) {
    return platform::Utf8ToCp1251(Utf8, platform::Unmappable::CharRef);
  };
  std::vector<std::string> openTags;
  std::vector<std::string> closeTags;
  std::vector<std::string> nullTags;
  std::string head = R"(<?xml version="1.0" encoding="windows-1251"?>)" + CrLf;
  head += "<!--" + CrLf + "[ROW]" + CrLf;
  for (const auto& field : DataSet.fields()) {
    const std::string tag = platform::ToUpperText(field.name);
    openTags.push_back(" <" + tag + ">");
    closeTags.push_back("</" + tag + ">" + CrLf);
    nullTags.push_back(" <" + tag + R"( IsNull="True"/>)" + CrLf);
    const std::string& label = field.displayLabel.empty() ? field.name : field.displayLabel;
    head += " [" + tag + "/] // \"" + EscapeXMLText(label) + "\"" + CrLf;
  }
  head += "[/ROW]" + CrLf + "-->" + CrLf;
  head += R"(<ROWSET Model="DataTable" FormatVer="1.0" DataSetName=")" +
          EscapeXMLText(DataSet.name()) + "\">" + CrLf;
  Written = 0;
  if (!File.Write(toFile(head)))
    return false;
  if (Progress && !Progress(0, Rows.size()))
    return false;

  std::string batch;
  batch.reserve(BatchBytes + 4096);
  for (std::size_t index = 0; index < Rows.size(); ++index) {
    batch += R"(<ROW RecordNumber=")";
    batch += std::to_string(index + 1);
    batch += "\">" + CrLf;
    for (std::size_t field = 0; field < openTags.size(); ++field) {
      const auto& value = DataSet.ValueAt(Rows[index], field);
      if (value.IsNull()) {
        batch += nullTags[field];
      } else {
        batch += openTags[field];
        batch += EscapeXMLText(value.AsString());
        batch += closeTags[field];
      }
    }
    batch += "</ROW>" + CrLf;
    if (batch.size() >= BatchBytes || index + 1 == Rows.size()) {
      if (!File.Write(toFile(batch)))
        return false;
      batch.clear();
      Written = index + 1;
      if (Progress && !Progress(Written, Rows.size()))
        return false;
    }
  }
  return File.Write("</ROWSET>" + CrLf);
}

}  // namespace

bool ExportDataSetToRowsetXML(Dataset* DataSet, const std::string& FileName,
                              NovixProgressBar* ProgressBar, NovixFileCreateMode Mode) {
  if (!DataSet)
    return false;
  ExportFile file(FileName, Mode);
  if (!file.IsOpen())
    return false;
  try {
    if (DataSet->state() != platform::db::DatasetState::Browse)
      DataSet->Post();
    const std::vector<std::size_t> rows = platform::db::VisibleRows(*DataSet);
    const int max = StartProgress(ProgressBar, rows.size());
    NovixRowsetProgress progress;
    if (ProgressBar)
      progress = [&](std::size_t Written, std::size_t) {
        if (Written > 0)
          ProgressBar->SetPosition(
              static_cast<int>(std::min<std::size_t>(Written - 1, static_cast<std::size_t>(max))));
        return true;
      };
    std::size_t written = 0;
    const bool whole = WriteRowsetXML(*DataSet, rows, file, progress, written);
    // As a view would leave it: past the last record, or on the first one not written.
    if (written < rows.size())
      DataSet->MoveTo(rows[written]);
    else
      DataSet->Last();
    if (!whole)
      return false;
  } catch (const std::exception&) {
    return false;
  }
  return file.Finish();
}

bool WriteDataSetRowsetXML(const Dataset& DataSet, const std::string& FileName,
                           NovixFileCreateMode Mode, const NovixRowsetProgress& Progress) {
  ExportFile file(FileName, Mode);
  if (!file.IsOpen())
    return false;
  try {
    const std::vector<std::size_t> rows = platform::db::VisibleRows(DataSet);
    std::size_t written = 0;
    if (!WriteRowsetXML(DataSet, rows, file, Progress, written))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  return file.Finish();
}

bool ExportDBGridToExcelXML(Dataset* DataSet, const std::vector<NovixDBGridColumn>& Columns,
                            const std::string& FileName, NovixProgressBar* ProgressBar,
                            NovixFileCreateMode Mode) {
  if (!DataSet)
    return false;
  ExportFile file(FileName, Mode);
  if (!file.IsOpen())
    return false;
  const int handle = file.Descriptor();
  try {
    for (auto line : ExcelXMLTemplateHead)
      if (!WriteExcelXMLLine(handle, line))
        return false;

    const auto fields = VisibleColumns(Columns);
    const std::vector<bool> dateOnly = DateOnlyColumns(*DataSet, fields);
    if (!WriteExcelXMLLine(handle, R"(<Row ss:Index="1">)"))
      return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!WriteExcelXMLLine(handle,
                             MakeExcelXMLTitleCell(static_cast<int>(i + 1), fields[i].Caption)))
        return false;
    if (!WriteExcelXMLLine(handle, "</Row>"))
      return false;

    const bool written = ForEachRecord(*DataSet, ProgressBar, [&](std::size_t index) {
      if (!WriteExcelXMLLine(handle, R"(<Row ss:Index=")" + std::to_string(index + 2) + "\">"))
        return false;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& value = DataSet->Get(fields[i].Name);
        if (value.IsNull())
          continue;
        // A text in a number field that the sort and the filter read as a number is written as
        // that number; any other text stays a text.
        const FieldType type = DataSet->Field(fields[i].Name).type;
        std::optional<platform::db::Value> number;
        if (const auto stored = value.TextIf();
            stored && (type == FieldType::Integer || type == FieldType::Float))
          number = platform::db::NumberInText(type, *stored);
        const platform::db::Value& cell = number ? *number : value;
        const auto kind = CellKindOf(type, cell, dateOnly[i]);
        std::string text;
        if (kind == NovixExcelCellKind::Date)
          text = FormatExcelXMLDate(cell.AsDateTime());
        else if (kind == NovixExcelCellKind::DateTime)
          text = FormatExcelXMLDateTime(cell.AsDateTime());
        else if (kind == NovixExcelCellKind::Number)
          text = QLocale::c().toString(cell.AsFloat(), 'g', 15).toStdString();
        else
          text = cell.AsString();
        if (!WriteExcelXMLLine(handle, MakeExcelXMLDataCell(static_cast<int>(i + 1), kind, text)))
          return false;
      }
      return WriteExcelXMLLine(handle, "</Row>");
    });
    if (!written)
      return false;

    for (auto line : ExcelXMLTemplateTail)
      if (!WriteExcelXMLLine(handle, line))
        return false;
  } catch (const std::exception&) {
    return false;
  }
  return file.Finish();
}
