#include "lib/NovixDataSetExport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QLocale>

#include "lib/NovixFileUtils.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XmlDocument.h"
#include "tests/lib/LibTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

namespace fs = std::filesystem;
using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::FieldDef;
using platform::db::FieldKind;
using platform::db::FieldType;
using platform::db::Value;

namespace {

// A unique folder per test, removed afterwards.
class TempFolder : public lib_test::TempFolder {
 public:
  TempFolder() : lib_test::TempFolder("novixexport") {}
};

using lib_test::ReadFile;

// The file's windows-1251 bytes as UTF-8 (the expectations are written in UTF-8).
std::string ReadCp1251File(const std::string& Path) {
  return platform::Cp1251ToUtf8(ReadFile(Path));
}

// Three records with Cyrillic, NULLs, quotes, separators, line breaks, markup and dates; and a
// calculated field that only the ROWSET file carries.
Dataset Fixture() {
  Dataset data({FieldDef{"Id", FieldType::Integer},
                FieldDef{"Name", FieldType::Text, true, 0, FieldKind::Data, "Фамилия \"ФИО\""},
                FieldDef{"Score", FieldType::Float}, FieldDef{"Act_Date", FieldType::DateTime},
                FieldDef{"Note", FieldType::Text}});
  data.SetName("ActResultFullDataSet");
  data.AppendRow({1LL, "Иванов", 83.25, DateTime{2009, 3, 5, 14, 7, 9}, "a\"b;c"});
  data.AppendRow({Value(), "", Value(), Value(), "x\r\ny"});
  data.AppendRow({3LL, "<a & b>", 2.5, DateTime{2009, 3, 5, 0, 0, 0}, "it's\ry\nz"});
  data.AddField(FieldDef{"Calc", FieldType::Text, true, 0, FieldKind::Calculated});
  data.SetOnCalcFields([](Dataset& d) {
    if (!d.IsNull("Id"))
      d.Set("Calc", Value("№" + d.AsString("Id")));
  });
  return data;
}

std::vector<NovixDBGridColumn> GridColumns() {
  return {{"ID", "Номер", true},   {"Score", "Балл", false},   {"Name", "Фамилия", true},
          {"Score", "Балл", true}, {"Act_Date", "Дата", true}, {"Note", "Примечание", true}};
}

// Records the range and every position it is given.
struct ProgressRecorder : NovixProgressBar {
  void SetRange(int Min, int Max) override { Range = {Min, Max}; }
  void SetPosition(int Position) override { Positions.push_back(Position); }
  std::pair<int, int> Range{-1, -1};
  std::vector<int> Positions;
};

TEST(NovixDataSetExport, QuotingAndEscapingFunctions) {
  EXPECT_EQ(QuoteCSVValue("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(QuoteCSVValue("", '"'), "\"\"");
  EXPECT_EQ(QuoteCSVValue("it's", '\''), "'it''s'");

  const std::pair<std::string, std::string> breaks[] = {
      {"x\r\ny", "\"x\ny\""},         {"x\ry", "\"x\ny\""},
      {"x\ny", "\"x\ny\""},           {"x\n\ry", "\"x\ny\""},
      {"x\n\ny", "\"x\n\ny\""},       {"x\r\n\r\ny", "\"x\n\ny\""},
      {"\"q\"\r", "\"\"\"q\"\"\n\""}, {"plain;text", "\"plain;text\""},
  };
  for (const auto& [value, quoted] : breaks)
    EXPECT_EQ(QuoteCSVTextValue(value, '"', "\n"), quoted) << value;
  EXPECT_EQ(QuoteCSVTextValue("x\ry", '"', "<br>"), "\"x<br>y\"");

  EXPECT_EQ(EscapeXMLText("<a & b> \"it's\""), "&lt;a &amp; b&gt; &quot;it&#39;s&quot;");
  EXPECT_EQ(EscapeXMLText("&amp;"), "&amp;amp;");
  bool lineFeed = true;
  EXPECT_EQ(EscapeExcelXMLText("a\r\nb", lineFeed), "a\r&#10;b");
  EXPECT_TRUE(lineFeed);
  EXPECT_EQ(EscapeExcelXMLText("<'&\">", lineFeed), "&lt;&apos;&amp;&quot;&gt;");
  EXPECT_FALSE(lineFeed);
}

// Where a long text first parts from the expected one, or "" where they are equal: a fault is
// named at once, where comparing the two whole texts of 20,000 lines diffs them line by line for a
// minute and prints megabytes.
std::string FirstDifference(const std::string& Got, const std::string& Expected) {
  if (Got == Expected)
    return "";
  const std::size_t at =
      std::mismatch(Got.begin(), Got.end(), Expected.begin(), Expected.end()).first - Got.begin();
  return "byte " + std::to_string(at) + " of " + std::to_string(Got.size()) + ": \"" +
         Got.substr(at, 16) + "\" where \"" + Expected.substr(at, 16) + "\" of " +
         std::to_string(Expected.size()) + " bytes was expected";
}

// The two escapes differ on purpose: the workbook keeps a line feed as a reference (and says it
// met one, for the cell's style) and writes "'" as "&apos;". Everything else is the same, byte
// for byte: what XML 1.0 cannot hold becomes "?", any other byte passes as it is.
TEST(NovixDataSetExport, XMLEscapesOfTheDumpAndTheWorkbook) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view Text;
    std::string_view Dump;
    std::string_view Workbook;
    bool HadLineFeed;
  };
  const Case cases[] = {
      {""sv, "", "", false},
      {"plain"sv, "plain", "plain", false},
      {"<>&\"'"sv, "&lt;&gt;&amp;&quot;&#39;", "&lt;&gt;&amp;&quot;&apos;", false},
      {"&amp;&#39;"sv, "&amp;amp;&amp;#39;", "&amp;amp;&amp;#39;", false},
      // NUL and the other controls but tab, LF and CR; DEL is allowed.
      {"a\0b\x01\x08\x0B\x0C\x1F\x7F"sv, "a?b?????\x7F", "a?b?????\x7F", false},
      {"\r\n\t"sv, "\r\n\t", "\r&#10;\t", true},
      {"x\n\ry"sv, "x\n\ry", "x&#10;\ry", true},
      // Not UTF-8: passed on, the code page conversion after it deals with them.
      {"\xFF\xFE\x80\xC3"sv, "\xFF\xFE\x80\xC3", "\xFF\xFE\x80\xC3", false},
      // U+FFFE and U+FFFF go, U+FFFD stays, a cut sequence at the end stays.
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xEF\xBF"sv, "?|?|\xEF\xBF\xBD|\xEF\xBF",
       "?|?|\xEF\xBF\xBD|\xEF\xBF", false},
  };
  for (const Case& c : cases) {
    const std::string shown(c.Text);
    EXPECT_EQ(EscapeXMLText(c.Text), c.Dump) << shown;
    bool lineFeed = !c.HadLineFeed;
    EXPECT_EQ(EscapeExcelXMLText(c.Text, lineFeed), c.Workbook) << shown;
    EXPECT_EQ(lineFeed, c.HadLineFeed) << shown;
  }

  std::string text, dump, workbook;
  for (int i = 0; i < 20000; ++i) {
    text += "<a\n'\x02";
    dump += "&lt;a\n&#39;?";
    workbook += "&lt;a&#10;&apos;?";
  }
  EXPECT_EQ(FirstDifference(EscapeXMLText(text), dump), "");
  bool lineFeed = false;
  EXPECT_EQ(FirstDifference(EscapeExcelXMLText(text, lineFeed), workbook), "");
  EXPECT_TRUE(lineFeed);
}

TEST(NovixDataSetExport, BackupCsvHasPhysicalFieldsAndQuotesEveryNonNullValue) {
  TempFolder dir;
  Dataset data = Fixture();
  data.MoveTo(1);
  ProgressRecorder progress;
  ASSERT_TRUE(DumpDataSetToCSV(&data, dir / "t.csv", &progress));
  // Stored forms; line breaks stay as the values hold them, so the restore gives them back.
  EXPECT_EQ(ReadCp1251File(dir / "t.csv"),
            "\"Id\";\"Name\";\"Score\";\"Act_Date\";\"Note\"\r\n"
            "\"1\";\"Иванов\";\"83.25\";\"2009-03-05 14:07:09\";\"a\"\"b;c\"\r\n"
            ";\"\";;;\"x\r\ny\"\r\n"
            "\"3\";\"<a & b>\";\"2.5\";\"2009-03-05 00:00:00\";\"it's\ry\nz\"\r\n");
  // windows-1251 bytes, not UTF-8.
  EXPECT_NE(ReadFile(dir / "t.csv").find("\"\xC8\xE2\xE0\xED\xEE\xE2\""), std::string::npos);
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(progress.Range, std::make_pair(0, 2));
  EXPECT_EQ(progress.Positions, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fs::status(dir / "t.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(NovixDataSetExport, CsvThatWindows1251CannotCarryIsUtf8WithAByteOrderMark) {
  TempFolder dir;
  // The character past the code page comes in the last record: the file is written again.
  Dataset data({FieldDef{"A", FieldType::Text}, FieldDef{"B", FieldType::Text}});
  data.AppendRow({"Иван", "ё"});
  data.AppendRow({"José Müller Łukasz", "日本 \xF0\x9F\x98\x80"});
  ProgressRecorder progress;
  ASSERT_TRUE(DumpDataSetToCSV(&data, dir / "u.csv", &progress));
  EXPECT_EQ(ReadFile(dir / "u.csv"),
            "\xEF\xBB\xBF\"A\";\"B\"\r\n\"Иван\";\"ё\"\r\n"
            "\"José Müller Łukasz\";\"日本 \xF0\x9F\x98\x80\"\r\n");
  EXPECT_EQ(progress.Positions.back(), 1);
  ASSERT_TRUE(ExportDBGridToCSV(&data, {{"A", "Имя", true}}, dir / "g.csv"));
  EXPECT_EQ(ReadFile(dir / "g.csv"),
            "\xEF\xBB\xBF\"Имя\"\r\n\"Иван\"\r\n\"José Müller Łukasz\"\r\n");
  // What windows-1251 holds stays in windows-1251.
  data.Clear();
  data.AppendRow({"ё", Value()});
  ASSERT_TRUE(ExportDBGridToCSV(&data, {{"A", "A", true}}, dir / "c.csv"));
  EXPECT_EQ(ReadFile(dir / "c.csv"), "\"A\"\r\n\"\xB8\"\r\n");
}

// Makes the regional settings Russian for the life of the object.
class RussianLocale {
 public:
  RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
  ~RussianLocale() { QLocale::setDefault(Previous); }

 private:
  QLocale Previous;
};

TEST(NovixDataSetExport, GridValuesFollowTheRegionalSettings) {
  TempFolder dir;
  RussianLocale russian;
  Dataset data({FieldDef{"Pct", FieldType::Float}, FieldDef{"BDate", FieldType::DateTime},
                FieldDef{"At", FieldType::DateTime}, FieldDef{"N", FieldType::Integer}});
  data.AppendRow({58.333333333333336, DateTime{1980, 5, 12, 0, 0, 0},
                  DateTime{2026, 1, 11, 15, 4, 5}, 12345LL});
  data.AppendRow({1234567.5, Value(), DateTime{2026, 1, 12, 0, 0, 0}, Value()});
  const std::vector<NovixDBGridColumn> columns = {
      {"Pct", "%", true}, {"BDate", "Рожд", true}, {"At", "Когда", true}, {"N", "N", true}};
  ASSERT_TRUE(ExportDBGridToCSV(&data, columns, dir / "g.csv"));
  // A spreadsheet set to Russian reads "58,3333333333333" as a number and "12.05.1980" as a date;
  // a column of midnights is a column of dates.
  EXPECT_EQ(ReadCp1251File(dir / "g.csv"),
            "\"%\";\"Рожд\";\"Когда\";\"N\"\r\n"
            "\"58,3333333333333\";\"12.05.1980\";\"11.01.2026 15:04:05\";\"12345\"\r\n"
            "\"1234567,5\";;\"12.01.2026 00:00:00\";\r\n");

  ASSERT_TRUE(ExportDBGridToExcelXML(&data, columns, dir / "w.xml"));
  const std::string workbook = ReadFile(dir / "w.xml");
  for (const char* cell :
       {"<Cell ss:StyleID=\"s25\" ss:Index=\"1\"><Data ss:Type=\"Number\">58.3333333333333</Data>",
        "<Cell ss:StyleID=\"s22\" ss:Index=\"2\"><Data "
        "ss:Type=\"DateTime\">1980-05-12T00:00:00.000</Data>",
        "<Cell ss:StyleID=\"s21\" ss:Index=\"3\"><Data "
        "ss:Type=\"DateTime\">2026-01-11T15:04:05.000</Data>",
        "<Cell ss:StyleID=\"s25\" ss:Index=\"4\"><Data ss:Type=\"Number\">12345</Data>",
        "<Cell ss:StyleID=\"s25\" ss:Index=\"1\"><Data ss:Type=\"Number\">1234567.5</Data>"})
    EXPECT_NE(workbook.find(cell), std::string::npos) << cell;

  // The data file for reports and programs keeps the stored forms.
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
  EXPECT_NE(ReadFile(dir / "r.xml").find("<PCT>58.333333333333336</PCT>"), std::string::npos);
}

TEST(NovixDataSetExport, GridCsvTakesVisibleColumnsWithTheirTitles) {
  TempFolder dir;
  Dataset data = Fixture();
  RussianLocale russian;
  ASSERT_TRUE(ExportDBGridToCSV(&data, GridColumns(), dir / "g.csv"));
  EXPECT_EQ(ReadCp1251File(dir / "g.csv"),
            "\"Номер\";\"Фамилия\";\"Балл\";\"Дата\";\"Примечание\"\r\n"
            "\"1\";\"Иванов\";\"83,25\";\"05.03.2009 14:07:09\";\"a\"\"b;c\"\r\n"
            ";\"\";;;\"x\ny\"\r\n"
            "\"3\";\"<a & b>\";\"2,5\";\"05.03.2009 00:00:00\";\"it's\ny\nz\"\r\n");

  // An empty dataset gives the header alone.
  Dataset other({FieldDef{"A", FieldType::Text}, FieldDef{"B", FieldType::Text},
                 FieldDef{"C", FieldType::Text}});
  ProgressRecorder progress;
  ASSERT_TRUE(DumpDataSetToCSV(&other, dir / "o.csv", &progress));
  EXPECT_EQ(ReadFile(dir / "o.csv"), "\"A\";\"B\";\"C\"\r\n");
  EXPECT_EQ(progress.Range, std::make_pair(0, 0));
  EXPECT_TRUE(progress.Positions.empty());
}

TEST(NovixDataSetExport, RowsetXmlListsFieldsAndWritesEveryRecord) {
  TempFolder dir;
  Dataset data = Fixture();
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
  EXPECT_EQ(
      ReadCp1251File(dir / "r.xml"),
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<!--\r\n"
      "[ROW]\r\n"
      " [ID/] // \"Id\"\r\n"
      " [NAME/] // \"Фамилия &quot;ФИО&quot;\"\r\n"
      " [SCORE/] // \"Score\"\r\n"
      " [ACT_DATE/] // \"Act_Date\"\r\n"
      " [NOTE/] // \"Note\"\r\n"
      " [CALC/] // \"Calc\"\r\n"
      "[/ROW]\r\n"
      "-->\r\n"
      "<ROWSET Model=\"DataTable\" FormatVer=\"1.0\" DataSetName=\"ActResultFullDataSet\">\r\n"
      "<ROW RecordNumber=\"1\">\r\n"
      " <ID>1</ID>\r\n"
      " <NAME>Иванов</NAME>\r\n"
      " <SCORE>83.25</SCORE>\r\n"
      " <ACT_DATE>2009-03-05 14:07:09</ACT_DATE>\r\n"
      " <NOTE>a&quot;b;c</NOTE>\r\n"
      " <CALC>№1</CALC>\r\n"
      "</ROW>\r\n"
      "<ROW RecordNumber=\"2\">\r\n"
      " <ID IsNull=\"True\"/>\r\n"
      " <NAME></NAME>\r\n"
      " <SCORE IsNull=\"True\"/>\r\n"
      " <ACT_DATE IsNull=\"True\"/>\r\n"
      " <NOTE>x\r\ny</NOTE>\r\n"
      " <CALC IsNull=\"True\"/>\r\n"
      "</ROW>\r\n"
      "<ROW RecordNumber=\"3\">\r\n"
      " <ID>3</ID>\r\n"
      " <NAME>&lt;a &amp; b&gt;</NAME>\r\n"
      " <SCORE>2.5</SCORE>\r\n"
      " <ACT_DATE>2009-03-05 00:00:00</ACT_DATE>\r\n"
      " <NOTE>it&#39;s\ry\nz</NOTE>\r\n"
      " <CALC>№3</CALC>\r\n"
      "</ROW>\r\n"
      "</ROWSET>\r\n");

  // A character windows-1251 lacks becomes a character reference; no records, no ROW.
  Dataset other({FieldDef{"f", FieldType::Text}});
  other.SetName("D");
  other.AppendRow({"日"});
  ASSERT_TRUE(ExportDataSetToRowsetXML(&other, dir / "r.xml"));
  EXPECT_NE(ReadFile(dir / "r.xml").find(" <F>&#26085;</F>\r\n"), std::string::npos);
  other.Clear();
  ASSERT_TRUE(ExportDataSetToRowsetXML(&other, dir / "r.xml"));
  EXPECT_EQ(ReadFile(dir / "r.xml"),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<!--\r\n[ROW]\r\n"
            " [F/] // \"f\"\r\n[/ROW]\r\n-->\r\n"
            "<ROWSET Model=\"DataTable\" FormatVer=\"1.0\" DataSetName=\"D\">\r\n</ROWSET>\r\n");
}

TEST(NovixDataSetExport, ExcelWorkbookCellsByKindWithHiddenColumnsAndNulls) {
  TempFolder dir;
  Dataset data = Fixture();
  ASSERT_TRUE(ExportDBGridToExcelXML(&data, GridColumns(), dir / "w.xml"));
  std::string head;
  for (auto line : ExcelXMLTemplateHead)
    head += std::string(line) + "\n";
  EXPECT_EQ(ExcelXMLTemplateHead[5], " xmlns:html=\"http://www.w3.org/TR/REC-html40\">");
  EXPECT_EQ(
      ReadCp1251File(dir / "w.xml"),
      head +
          "<Row ss:Index=\"1\">\n"
          "<Cell ss:StyleID=\"s24\" ss:Index=\"1\"><Data ss:Type=\"String\">Номер</Data></Cell>\n"
          "<Cell ss:StyleID=\"s24\" ss:Index=\"2\"><Data ss:Type=\"String\">Фамилия</Data></Cell>\n"
          "<Cell ss:StyleID=\"s24\" ss:Index=\"3\"><Data ss:Type=\"String\">Балл</Data></Cell>\n"
          "<Cell ss:StyleID=\"s24\" ss:Index=\"4\"><Data ss:Type=\"String\">Дата</Data></Cell>\n"
          "<Cell ss:StyleID=\"s24\" ss:Index=\"5\"><Data "
          "ss:Type=\"String\">Примечание</Data></Cell>\n"
          "</Row>\n"
          "<Row ss:Index=\"2\">\n"
          "<Cell ss:StyleID=\"s25\" ss:Index=\"1\"><Data ss:Type=\"Number\">1</Data></Cell>\n"
          "<Cell ss:Index=\"2\"><Data ss:Type=\"String\">Иванов</Data></Cell>\n"
          "<Cell ss:StyleID=\"s25\" ss:Index=\"3\"><Data ss:Type=\"Number\">83.25</Data></Cell>\n"
          "<Cell ss:StyleID=\"s21\" ss:Index=\"4\"><Data "
          "ss:Type=\"DateTime\">2009-03-05T14:07:09.000</Data></Cell>\n"
          "<Cell ss:Index=\"5\"><Data ss:Type=\"String\">a&quot;b;c</Data></Cell>\n"
          "</Row>\n"
          "<Row ss:Index=\"3\">\n"
          "<Cell ss:Index=\"2\"><Data ss:Type=\"String\"></Data></Cell>\n"
          "<Cell ss:StyleID=\"s26\" ss:Index=\"5\"><Data "
          "ss:Type=\"String\">x\r&#10;y</Data></Cell>\n"
          "</Row>\n"
          "<Row ss:Index=\"4\">\n"
          "<Cell ss:StyleID=\"s25\" ss:Index=\"1\"><Data ss:Type=\"Number\">3</Data></Cell>\n"
          "<Cell ss:Index=\"2\"><Data ss:Type=\"String\">&lt;a &amp; b&gt;</Data></Cell>\n"
          "<Cell ss:StyleID=\"s25\" ss:Index=\"3\"><Data ss:Type=\"Number\">2.5</Data></Cell>\n"
          "<Cell ss:StyleID=\"s21\" ss:Index=\"4\"><Data "
          "ss:Type=\"DateTime\">2009-03-05T00:00:00.000</Data></Cell>\n"
          "<Cell ss:StyleID=\"s26\" ss:Index=\"5\"><Data "
          "ss:Type=\"String\">it&apos;s\ry&#10;z</Data></Cell>\n"
          "</Row>\n"
          "   </Table>\n"
          " </Worksheet>\n"
          "</Workbook>\n");

  // A date-only cell, as the kind table has it.
  EXPECT_EQ(MakeExcelXMLDataCell(7, NovixExcelCellKind::Date,
                                 FormatExcelXMLDate(DateTime{2009, 3, 5, 14, 7, 9})),
            "<Cell ss:StyleID=\"s22\" ss:Index=\"7\"><Data ss:Type=\"DateTime\">"
            "2009-03-05T00:00:00.000</Data></Cell>");
  EXPECT_EQ(MakeExcelXMLTitleCell(1, "Name"),
            "<Cell ss:StyleID=\"s24\" ss:Index=\"1\"><Data ss:Type=\"String\">Name</Data></Cell>");
}

TEST(NovixDataSetExport, RecordsAreThoseTheGridsShowInTheirOrder) {
  TempFolder dir;
  Dataset data = Fixture();
  data.SetFilter("Id > 0");
  data.SetFiltered(true);
  data.SetSort("Id DESC");
  ProgressRecorder progress;
  ASSERT_TRUE(
      ExportDBGridToCSV(&data, {{"Id", "N", true}, {"Name", "F", true}}, dir / "f.csv", &progress));
  EXPECT_EQ(ReadCp1251File(dir / "f.csv"),
            "\"N\";\"F\"\r\n\"3\";\"<a & b>\"\r\n\"1\";\"Иванов\"\r\n");
  EXPECT_EQ(progress.Range, std::make_pair(0, 1));
  EXPECT_TRUE(data.Eof());
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "f.xml"));
  const std::string rowset = ReadFile(dir / "f.xml");
  EXPECT_LT(rowset.find("<ROW RecordNumber=\"1\">\r\n <ID>3</ID>"), rowset.find(" <ID>1</ID>"));
  EXPECT_EQ(rowset.find("RecordNumber=\"3\""), std::string::npos);

  // A pending edit is posted before the records are read.
  data.SetFiltered(false);
  data.MoveTo(1);
  data.Edit();
  data.Set("Name", Value("Новое"));
  ASSERT_TRUE(DumpDataSetToCSV(&data, dir / "e.csv"));
  EXPECT_EQ(data.state(), platform::db::DatasetState::Browse);
  EXPECT_NE(ReadCp1251File(dir / "e.csv").find(";\"Новое\";"), std::string::npos);
}

// Fails every write from the given call on (0-based).
struct FailingWrites {
  static inline int Calls = 0;
  static inline int FailFrom = 0;
  static ssize_t Write(int Handle, const void* Data, std::size_t Count) {
    if (Calls++ >= FailFrom) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(Handle, Data, Count);
  }
};

// A failed export leaves no cut-off file that a reader would take as complete.
TEST(NovixDataSetExport, FailuresGiveFalseAndLeaveNoFile) {
  TempFolder dir;
  Dataset data = Fixture();
  // A column the dataset does not know.
  std::vector<NovixDBGridColumn> columns = {{"Id", "Номер", true}, {"Missing", "Нет", true}};
  EXPECT_FALSE(ExportDBGridToCSV(&data, columns, dir / "g.csv"));
  EXPECT_FALSE(fs::exists(dir / "g.csv"));
  EXPECT_FALSE(ExportDBGridToExcelXML(&data, columns, dir / "g.xml"));
  EXPECT_EQ(data.RecNo(), 0u);  // on the record that failed
  EXPECT_FALSE(fs::exists(dir / "g.xml"));

  // A file that cannot be created, and no dataset.
  EXPECT_FALSE(DumpDataSetToCSV(&data, dir / "no/such/folder.csv"));
  EXPECT_FALSE(ExportDataSetToRowsetXML(&data, dir / "no/such/folder.xml"));
  EXPECT_FALSE(ExportDBGridToExcelXML(&data, GridColumns(), dir / "no/such/folder.xml"));
  EXPECT_FALSE(ExportDataSetToRowsetXML(nullptr, dir / "n.xml"));
  EXPECT_FALSE(fs::exists(dir / "n.xml"));

  // A full disk at any write: every writer says so, and the file is gone.
  struct Writer {
    const char* Name;
    std::function<bool(const std::string&)> Run;
  };
  const Writer writers[] = {
      {"w.xml",
       [&](const std::string& F) { return ExportDBGridToExcelXML(&data, GridColumns(), F); }},
      {"r.xml", [&](const std::string& F) { return ExportDataSetToRowsetXML(&data, F); }},
      {"g.csv", [&](const std::string& F) { return ExportDBGridToCSV(&data, GridColumns(), F); }},
      {"d.csv", [&](const std::string& F) { return DumpDataSetToCSV(&data, F); }},
  };
  for (const Writer& writer : writers) {
    for (int failFrom : {0, 1, 2}) {
      FailingWrites::Calls = 0;
      FailingWrites::FailFrom = failFrom;
      auto previous = SetFileHandleWriteFunction(&FailingWrites::Write);
      const bool written = writer.Run(dir / writer.Name);
      SetFileHandleWriteFunction(previous);
      EXPECT_FALSE(written) << writer.Name << " failing from write " << failFrom;
      EXPECT_FALSE(fs::exists(dir / writer.Name)) << writer.Name;
    }
  }
  // The workbook stops at the first failed line.
  FailingWrites::Calls = 0;
  FailingWrites::FailFrom = 40;
  auto previous = SetFileHandleWriteFunction(&FailingWrites::Write);
  EXPECT_FALSE(ExportDBGridToExcelXML(&data, GridColumns(), dir / "w.xml"));
  SetFileHandleWriteFunction(previous);
  EXPECT_EQ(FailingWrites::Calls, 41);
}

// Another program fills the register: a date-time column may hold an empty text or a day number,
// and any text may hold control characters. The workbook writes what is not a date as a text
// cell, and both XML files stay well-formed.
TEST(NovixDataSetExport, ForeignValuesGiveWellFormedFiles) {
  TempFolder dir;
  Dataset data({FieldDef{"Name", FieldType::Text}, FieldDef{"Born", FieldType::DateTime}});
  data.SetName(
      "Person\x01"
      "DataSet");
  data.AppendRow({"Bell\x07 \x01tab\tend\xEF\xBF\xBE", DateTime{1980, 1, 2, 0, 0, 0}});
  data.AppendRow({"Empty date", ""});
  data.AppendRow({"Day number", 2444000.5});
  ASSERT_TRUE(ExportDBGridToExcelXML(&data, {{"Name", "Имя\x02", true}, {"Born", "Дата", true}},
                                     dir / "w.xml"));
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
  const std::string workbook = ReadCp1251File(dir / "w.xml");
  EXPECT_NE(workbook.find("<Data ss:Type=\"String\">Bell? ?tab\tend?</Data>"), std::string::npos);
  EXPECT_NE(workbook.find("<Data ss:Type=\"String\">Имя?</Data>"), std::string::npos);
  EXPECT_NE(workbook.find("<Cell ss:Index=\"2\"><Data ss:Type=\"String\"></Data></Cell>"),
            std::string::npos);
  EXPECT_NE(workbook.find("<Cell ss:Index=\"2\"><Data ss:Type=\"String\">2444000.5</Data></Cell>"),
            std::string::npos);
  EXPECT_NE(workbook.find("ss:Type=\"DateTime\">1980-01-02T00:00:00.000</Data>"),
            std::string::npos);
  const std::string rowset = ReadCp1251File(dir / "r.xml");
  EXPECT_NE(rowset.find("DataSetName=\"Person?DataSet\""), std::string::npos);
  EXPECT_NE(rowset.find(" <NAME>Bell? ?tab\tend?</NAME>"), std::string::npos);
  // Both read back as XML.
  for (const char* name : {"w.xml", "r.xml"}) {
    std::string error;
    EXPECT_TRUE(platform::XmlDocument::ParseFile(dir / name, {}, &error)) << name << ": " << error;
  }
}

// A text another program stored in a number field is a number in the workbook exactly when the
// sort and the filter take it for one (its text a number in the field's own syntax); the CSV and
// the ROWSET file carry the stored text either way.
TEST(NovixDataSetExport, ATextInANumberFieldIsANumberByTheRuleOfTheSort) {
  struct Case {
    FieldType Type;
    const char* Stored;
    const char* Cell;  // the workbook's cell data
  };
  const Case Cases[] = {
      {FieldType::Integer, "5", "<Data ss:Type=\"Number\">5</Data>"},
      {FieldType::Integer, "005", "<Data ss:Type=\"Number\">5</Data>"},
      {FieldType::Integer, "-7", "<Data ss:Type=\"Number\">-7</Data>"},
      {FieldType::Integer, " 5", "<Data ss:Type=\"String\"> 5</Data>"},
      {FieldType::Integer, "3.5", "<Data ss:Type=\"String\">3.5</Data>"},
      {FieldType::Integer, "nan", "<Data ss:Type=\"String\">nan</Data>"},
      {FieldType::Integer, "1a", "<Data ss:Type=\"String\">1a</Data>"},
      {FieldType::Integer, "", "<Data ss:Type=\"String\"></Data>"},
      {FieldType::Float, "3.5", "<Data ss:Type=\"Number\">3.5</Data>"},
      {FieldType::Float, "1e3", "<Data ss:Type=\"Number\">1000</Data>"},
      {FieldType::Float, "inf", "<Data ss:Type=\"String\">inf</Data>"},
      // Beyond an integer's range, a sign before 0, an exponent: as the sort reads them.
      {FieldType::Integer, "9223372036854775808",
       "<Data ss:Type=\"String\">9223372036854775808</Data>"},
      {FieldType::Integer, "9223372036854775807",
       "<Data ss:Type=\"Number\">9223372036854775807</Data>"},
      {FieldType::Integer, "-0", "<Data ss:Type=\"Number\">0</Data>"},
      {FieldType::Integer, "1e3", "<Data ss:Type=\"String\">1e3</Data>"},
      {FieldType::Float, "1e308", "<Data ss:Type=\"Number\">1e+308</Data>"},
      {FieldType::Float, "1e309", "<Data ss:Type=\"String\">1e309</Data>"},
  };
  TempFolder dir;
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Stored) + (C.Type == FieldType::Float ? " real" : " integer"));
    Dataset data({FieldDef{"V", C.Type}});
    data.AppendRow({Value(std::string(C.Stored))});
    ASSERT_TRUE(ExportDBGridToExcelXML(&data, {{"V", "V", true}}, dir / "w.xml"));
    ASSERT_TRUE(ExportDBGridToCSV(&data, {{"V", "V", true}}, dir / "c.csv"));
    ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
    const std::string workbook = ReadCp1251File(dir / "w.xml");
    EXPECT_NE(workbook.find(C.Cell), std::string::npos) << workbook.substr(workbook.size() - 400);
    if (!*C.Stored)
      continue;
    const std::string csv = ReadCp1251File(dir / "c.csv");
    EXPECT_NE(csv.find(C.Stored, csv.find('\n')), std::string::npos) << csv;
    EXPECT_NE(ReadCp1251File(dir / "r.xml").find(std::string("<V>") + C.Stored + "</V>"),
              std::string::npos);
  }
}

TEST(NovixDataSetExport, ExistingFileIsReplacedAndProgressRunsOverEveryRecord) {
  TempFolder dir;
  { std::ofstream(dir / "x.xml", std::ios::binary) << std::string(5000, 'x'); }
  Dataset data({FieldDef{"N", FieldType::Integer}});
  for (int i = 0; i < 10; ++i)
    data.AppendRow({static_cast<long long>(i)});
  ProgressRecorder progress;
  ASSERT_TRUE(ExportDBGridToExcelXML(&data, {{"N", "N", true}}, dir / "x.xml", &progress));
  EXPECT_EQ(ReadFile(dir / "x.xml").find('x' + std::string(10, 'x')), std::string::npos);
  EXPECT_EQ(progress.Range, std::make_pair(0, 9));
  EXPECT_EQ(progress.Positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace

namespace {

class RegisterExportTest : public quiza_test::ConnectedDatabaseTest {};

}  // namespace

// Another system fills the staff register: SQLite keeps a text it is given for the integer grade
// (short, long, or starting with digits). The grid shows it and every file carries it as stored;
// numbers stay numbers. PostgreSQL holds the column to numbers.
TEST_P(RegisterExportTest, TextInAnIntegerColumnIsShownAndExportedAsStored) {
  const bool sqlite = GetParam() == quiza_test::DbEngine::SQLite;
  platform::db::Query insert(*c_, "insert into QZ_Person (Person_Id, Person_Grade) values (?, ?)");
  std::vector<std::pair<std::string, Value>> rows = {{"1", 7LL}, {"2", Value()}, {"3", -12LL}};
  if (sqlite) {
    rows.insert(rows.end(), {{"4", "высший"},
                             {"5", "12abc"},
                             {"6", "разряд из другой системы учёта кадров"},
                             {"7", "0x1F"}});
  }
  for (const auto& [id, grade] : rows) {
    insert.SetParams({id, grade});
    insert.Execute();
  }
  Dataset data = platform::db::Query(*c_,
                                     "select Person_Id, Person_Grade from QZ_Person order by "
                                     "Person_Id")
                     .Open();
  ASSERT_EQ(data.RecordCount(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Value& grade = data.ValueAt(r, 1);
    EXPECT_EQ(grade, rows[r].second) << rows[r].first;
    EXPECT_EQ(grade.IsInteger(), rows[r].second.IsInteger()) << rows[r].first;
  }

  TempFolder dir;
  const std::vector<NovixDBGridColumn> columns = {{"PERSON_ID", "Табельный", true},
                                                  {"PERSON_GRADE", "Разряд", true}};
  ASSERT_TRUE(ExportDBGridToCSV(&data, columns, dir / "g.csv"));
  ASSERT_TRUE(ExportDBGridToExcelXML(&data, columns, dir / "w.xml"));
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
  const std::string csv = ReadCp1251File(dir / "g.csv");
  const std::string workbook = ReadCp1251File(dir / "w.xml");
  const std::string rowset = ReadCp1251File(dir / "r.xml");
  EXPECT_NE(csv.find("\"1\";\"7\"\r\n\"2\";\r\n\"3\";\"-12\"\r\n"), std::string::npos) << csv;
  EXPECT_NE(workbook.find("<Data ss:Type=\"Number\">7</Data>"), std::string::npos);
  EXPECT_NE(rowset.find("<PERSON_GRADE>-12</PERSON_GRADE>"), std::string::npos);
  EXPECT_NE(rowset.find("<PERSON_GRADE IsNull=\"True\"/>"), std::string::npos);
  for (std::size_t r = 3; r < rows.size(); ++r) {
    const std::string text = rows[r].second.AsString();
    EXPECT_NE(csv.find("\"" + rows[r].first + "\";\"" + text + "\"\r\n"), std::string::npos) << csv;
    EXPECT_NE(workbook.find("<Data ss:Type=\"String\">" + text + "</Data>"), std::string::npos)
        << text;
    EXPECT_NE(rowset.find("<PERSON_GRADE>" + text + "</PERSON_GRADE>"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, RegisterExportTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

// Bytes that are no UTF-8 (another program's windows-1251) become "?" in the grid's CSV, as in the
// ROWSET and workbook files, in a windows-1251 file and in one marked UTF-8 alike.
TEST(NovixDataSetExport, GridCsvConvertsBytesThatAreNoUtf8) {
  TempFolder dir;
  Dataset data({FieldDef{"A", FieldType::Text}});
  data.AppendRow({"\xC8\xE2\xE0\xED \xFF"});
  ASSERT_TRUE(ExportDBGridToCSV(&data, {{"A", "Имя", true}}, dir / "c.csv"));
  EXPECT_EQ(ReadCp1251File(dir / "c.csv"), "\"Имя\"\r\n\"???? ?\"\r\n");
  data.AppendRow({"日本"});
  ASSERT_TRUE(ExportDBGridToCSV(&data, {{"A", "Имя", true}}, dir / "u.csv"));
  const std::string utf8 = ReadFile(dir / "u.csv");
  EXPECT_EQ(utf8, "\xEF\xBB\xBF\"Имя\"\r\n\"???? ?\"\r\n\"日本\"\r\n");
  EXPECT_TRUE(platform::IsValidUtf8(utf8));
  ASSERT_TRUE(ExportDataSetToRowsetXML(&data, dir / "r.xml"));
  EXPECT_NE(ReadCp1251File(dir / "r.xml").find("<A>???? ?</A>"), std::string::npos);
}
