// The result windows as the user works them: rows clicked, filters set through their controls,
// and what the grids, their highlight and the value frame show afterwards.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "lib/NovixDataSetExport.h"
#include "lib/widgets/NovixDBGridExport.h"
#include "platform/text/TextConvert.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/OtherSystemCompany.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

using results_test::Click;
using results_test::ClickRow;
using results_test::ClickTab;
using results_test::FitsInColumn;
using results_test::GridValues;
using results_test::RatingBar;
using results_test::ShownText;

// The texts of the value frame that show a row.
std::vector<std::string> FrameTexts(const TQuizaActResultValueFrame* Frame) {
  std::vector<std::string> Texts;
  for (const QLineEdit* Edit :
       {Frame->TEST_ID_DBEdit, Frame->TEST_CONTENTVER_DBEdit, Frame->ACT_DATETIME_DBEdit,
        Frame->ActResultValue_ACTRATING_VALUE_C_DBEdit,
        Frame->ActResultValue_ACTRATING_VALUE_C_X_Edit,
        Frame->ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit,
        Frame->ActResultValue_TESTRATING_DESC_C_X_Edit})
    Texts.push_back(Edit->text().toStdString());
  return Texts;
}

// The dataset row the grid highlights, or none when it highlights no row or more than one.
std::optional<std::size_t> HighlightedRow(TDBGrid* Grid) {
  const QModelIndexList Selected = Grid->selectionModel()->selectedIndexes();
  if (Selected.isEmpty())
    return std::nullopt;
  const int Row = Selected.front().row();
  for (const QModelIndex& Index : Selected)
    if (Index.row() != Row)
      return std::nullopt;
  if (!Grid->currentIndex().isValid() || Grid->currentIndex().row() != Row)
    return std::nullopt;
  return Grid->DataSource()->DataSetRow(Row);
}

std::string HighlightedValue(TDBGrid* Grid, const char* Field) {
  const auto Row = HighlightedRow(Grid);
  if (!Row)
    return "(no highlighted row)";
  return Grid->DataSet()->ValueAt(*Row, Grid->DataSet()->FieldIndex(Field)).AsString();
}

// Whether the text fits whole in the edit's text area.
bool FitsInEdit(QLineEdit* Edit, const QString& Text) {
  QStyleOptionFrame Option;
  Option.initFrom(Edit);
  Option.rect = Edit->rect();
  Option.lineWidth = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, Edit);
  const QRect Contents = Edit->style()->subElementRect(QStyle::SE_LineEditContents, &Option, Edit);
  const int Room = Contents.width() - Edit->textMargins().left() - Edit->textMargins().right() - 4;
  return Edit->fontMetrics().horizontalAdvance(Text) <= Room;
}

// Whether the whole bar of ten cells fits in the edit's text area.
bool BarFitsInEdit(QLineEdit* Edit) {
  for (int Filled : {0, 7, 10})
    if (!FitsInEdit(Edit, QString::fromStdString(RatingBar(Filled))))
      return false;
  return true;
}

std::vector<std::string> Distinct(std::vector<std::string> Values) {
  std::sort(Values.begin(), Values.end());
  Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
  return Values;
}

class ResultWindows : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<results_test::ResultsDatabase>(GetParam());
    Db->Exec("update QZ_Person set Person_BDate = '1980-05-12 00:00:00' where Person_Id = 'P1'");
    CreateQuizaActResultDataModule();
  }
  void TearDown() override { Db.reset(); }

  // The company of another system with its further values, and the full result list shown on it.
  std::unique_ptr<TQuizaActResultGridForm> OpenListOfAnotherSystemsValues() {
    using backoffice_test::OtherSystemCompany;
    const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
    OtherSystemCompany::Add(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
    OtherSystemCompany::AddMore(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
    auto Form = std::make_unique<TQuizaActResultGridForm>();
    Form->resize(1000, 700);
    Form->show();
    return Form;
  }

  std::unique_ptr<results_test::ResultsDatabase> Db;
};

// The analysis window: everyone and every test chosen through the frames' buttons, then the
// result page.
std::unique_ptr<TQuizaSelectDataForm> OpenAnalysisOfEveryone() {
  auto Form = std::make_unique<TQuizaSelectDataForm>();
  Form->resize(1000, 700);
  Form->show();
  ClickTab(Form->PageControl, 0);
  results_test::MarkAllRows(Form->QuizaSelectPersonDataFrame->PersonSourceDBSortGrid);
  Click(Form->QuizaSelectPersonDataFrame->PersonalSourceToResultButton);
  ClickTab(Form->PageControl, 1);
  results_test::MarkAllRows(Form->QuizaSelectTestDataFrame->SourceTestsDBSortGrid);
  Click(Form->QuizaSelectTestDataFrame->TestSourceToResultButton);
  ClickTab(Form->PageControl, 2);
  return Form;
}

TEST_P(ResultWindows, AnalysisValueFrameFollowsTheRowsTheFilterLeaves) {
  std::unique_ptr<TQuizaSelectDataForm> Form = OpenAnalysisOfEveryone();
  ASSERT_EQ(Form->PageControl->currentWidget(), Form->ResultTabSheet);
  TDBGrid* Grid = Form->ActResultGrid;
  TQuizaActResultValueFrame* Frame = Form->ActResultValueFrame;
  // T1's three acts, newest first; P2's act of 11.01 is the middle one.
  ASSERT_EQ(GridValues(Grid, "PERSON_ID"), (std::vector<std::string>{"P1", "P2", "P1"}));
  ClickRow(Grid, 1);
  EXPECT_EQ(Frame->ActResultValue_ACTRATING_VALUE_C_X_Edit->text().toStdString(), "9 из 10");

  // From 12.01 on only P1's second act is left: the frame and the highlight move onto it.
  Form->ResultFilterFromDateDateTimePicker->setDate(QDate(2026, 1, 12));
  Click(Form->ResultFilterFromDateCheckBox);
  ASSERT_EQ(GridValues(Grid, "PERSON_ID"), std::vector<std::string>{"P1"});
  EXPECT_EQ(HighlightedValue(Grid, "ACT_ID"), "2");
  EXPECT_EQ(Frame->ActResultValue_ACTRATING_VALUE_C_X_Edit->text().toStdString(), "3 из 10");
  EXPECT_EQ(Frame->ActResultValue_ACTRATING_VALUE_PERC_C_X_Edit->text().toStdString(), "30%");
  EXPECT_TRUE(Frame->ActResultValueShowTestResultButton->isEnabled());

  // A filter that leaves nothing: the frame is empty and the review cannot be opened.
  // The year typed into the picker.
  QDateEdit* From = Form->ResultFilterFromDateDateTimePicker;
  From->setFocus();
  From->setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClicks(From, "2030");
  ASSERT_EQ(From->date(), QDate(2030, 1, 12));
  ASSERT_EQ(Grid->DataSource()->rowCount(), 0);
  for (const std::string& Text : FrameTexts(Frame))
    EXPECT_EQ(Text, "");
  EXPECT_FALSE(Frame->ActResultValueShowTestResultButton->isEnabled());

  // The rows come back with the frame on the highlighted one.
  Click(Form->ResultFilterFromDateCheckBox);
  ASSERT_EQ(Grid->DataSource()->rowCount(), 3);
  EXPECT_EQ(Frame->TEST_ID_DBEdit->text().toStdString(), HighlightedValue(Grid, "TEST_ID"));
  EXPECT_EQ(Frame->ACT_DATETIME_DBEdit->text().toStdString(),
            HighlightedValue(Grid, "ACT_DATETIME"));
}

TEST_P(ResultWindows, ListByTestsScaleHighlightAndRowsAgree) {
  // A second scale for T1's acts and one for T2's.
  for (const char* Act : {"'P1', 'T1', 1, 'R2', 4", "'P1', 'T1', 2, 'R2', 6",
                          "'P2', 'T1', 1, 'R2', 8", "'P2', 'T2', 1, 'R3', 1"})
    Db->Exec(std::string("insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
                         "ActRating_Value, ActRating_MinValue, ActRating_MaxValue) values (") +
             Act + ", 0, 10)");
  TQuizaActResultListForm Form;
  Form.resize(1000, 700);
  Form.show();
  TDBGrid* Tests = Form.ActTestGrid;
  TDBGrid* Scales = Form.ActTestRatingGrid;
  TDBGrid* Rows = Form.ActResultDetGrid;
  const auto RowScales = [Rows] { return Distinct(GridValues(Rows, "TESTRATING_ID")); };

  // On opening the first test is highlighted and its results shown.
  EXPECT_EQ(HighlightedValue(Tests, "TEST_ID"), "T1");
  EXPECT_EQ(Form.TestNameLabel->text().toStdString(), "Тест один");
  EXPECT_EQ(Distinct(GridValues(Rows, "TEST_ID")), std::vector<std::string>{"T1"});
  EXPECT_EQ(RowScales(), (std::vector<std::string>{"R1", "R2"}));

  // One scale, the second scale, all scales, one scale again: the highlight is the rows' scale.
  Click(Form.ActTestRatingShowSigleRadioButton);
  EXPECT_EQ(RowScales(), std::vector<std::string>{HighlightedValue(Scales, "TESTRATING_ID")});
  ClickRow(Scales, 1);
  EXPECT_EQ(HighlightedValue(Scales, "TESTRATING_ID"), "R2");
  EXPECT_EQ(RowScales(), std::vector<std::string>{"R2"});
  Click(Form.ActTestRatingShowAllRadioButton);
  EXPECT_EQ(RowScales(), (std::vector<std::string>{"R1", "R2"}));
  Click(Form.ActTestRatingShowSigleRadioButton);
  EXPECT_EQ(RowScales(), std::vector<std::string>{HighlightedValue(Scales, "TESTRATING_ID")});
  EXPECT_EQ(RowScales(), std::vector<std::string>{"R1"});

  // The navigator of the tests: the next test, its scale highlighted and its rows shown.
  Click(Form.ActTestNavigator->NextButton);
  EXPECT_EQ(HighlightedValue(Tests, "TEST_ID"), "T2");
  EXPECT_EQ(HighlightedValue(Scales, "TESTRATING_ID"), "R2");
  EXPECT_EQ(GridValues(Rows, "TESTRATING_ID"), std::vector<std::string>{"R2"});
  ClickRow(Scales, 1);
  EXPECT_EQ(GridValues(Rows, "TESTRATING_ID"), std::vector<std::string>{"R3"});
  EXPECT_EQ(HighlightedValue(Scales, "TESTRATING_ID"), "R3");

  // The navigator of the results moves the value frame with the highlight.
  Click(Form.ActTestNavigator->FirstButton);
  Click(Form.ActTestRatingShowAllRadioButton);
  Click(Form.ActResultDetNavigator->LastButton);
  EXPECT_EQ(Form.ActResultValueFrame->ACT_DATETIME_DBEdit->text().toStdString(),
            HighlightedValue(Rows, "ACT_DATETIME"));
  EXPECT_EQ(Rows->currentIndex().row(), Rows->DataSource()->rowCount() - 1);
  Click(Form.ActResultDetNavigator->PriorButton);
  EXPECT_EQ(Rows->currentIndex().row(), Rows->DataSource()->rowCount() - 2);
  EXPECT_EQ(Form.ActResultValueFrame->ACT_DATETIME_DBEdit->text().toStdString(),
            HighlightedValue(Rows, "ACT_DATETIME"));
}

TEST_P(ResultWindows, BarsPercentsAndDatesAreShownWhole) {
  TQuizaActResultGridForm Full;
  Full.resize(1000, 700);
  Full.show();
  TQuizaActResultListForm ByTests;
  ByTests.resize(1000, 700);
  ByTests.show();
  Click(ByTests.ActDetCtrShowLastCheckBox);  // all acts, not only the last
  std::unique_ptr<TQuizaSelectDataForm> Analysis = OpenAnalysisOfEveryone();
  for (TDBGrid* Grid : {Full.ActResultGrid, ByTests.ActResultDetGrid, Analysis->ActResultGrid}) {
    SCOPED_TRACE(Grid->objectName().toStdString());
    for (int Filled : {0, 7, 10})
      EXPECT_TRUE(FitsInColumn(Grid, "ACTRATING_VALUE_C", RatingBar(Filled))) << Filled;
    bool SawP1 = false;
    for (int Row = 0; Row < Grid->DataSource()->rowCount(); ++Row) {
      const platform::db::Dataset& Rows = *Grid->DataSet();
      const std::size_t At = Grid->DataSource()->DataSetRow(Row);
      if (Rows.ValueAt(At, Rows.FieldIndex("PERSON_ID")).AsString() != "P1" ||
          Rows.ValueAt(At, Rows.FieldIndex("ACT_ID")).AsInteger() != 1)
        continue;
      SawP1 = true;
      EXPECT_EQ(ShownText(Grid, Row, "ACTRATING_VALUE_PERC_C"), "70%");
      EXPECT_EQ(ShownText(Grid, Row, "PERSON_BDATE"), "1980-05-12");
      EXPECT_EQ(Grid->DataSource()->CellText(Row, 6), RatingBar(7));
    }
    EXPECT_TRUE(SawP1);
    // Every title can be read whole.
    const QFontMetrics Titles(Grid->horizontalHeader()->font());
    for (int Column = 0; Column < Grid->DataSource()->columnCount(); ++Column) {
      if (Grid->isColumnHidden(Column))
        continue;
      const QString Title = Grid->model()->headerData(Column, Qt::Horizontal).toString();
      EXPECT_LE(Titles.horizontalAdvance(Title) + 8, Grid->columnWidth(Column))
          << Title.toStdString();
    }
  }
  // The chosen employees show their birth dates without a time as well.
  TDBGrid* Chosen = Analysis->QuizaSelectPersonDataFrame->PersonalResultDBGrid;
  const std::vector<std::string> Ids = GridValues(Chosen, "PERSON_ID");
  const auto P1 = std::find(Ids.begin(), Ids.end(), "P1");
  ASSERT_NE(P1, Ids.end());
  EXPECT_EQ(ShownText(Chosen, static_cast<int>(P1 - Ids.begin()), "PERSON_BDATE"), "1980-05-12");
  for (TQuizaActResultValueFrame* Frame :
       {Full.ActResultValueFrame, ByTests.ActResultValueFrame, Analysis->ActResultValueFrame})
    EXPECT_TRUE(BarFitsInEdit(Frame->ActResultValue_ACTRATING_VALUE_C_DBEdit));
}

// Each result window at its own size: the value frame shows the act's whole date and time from
// its first digit, and a gender written in lower case (a register kept elsewhere may write it
// so) is named in the grids as the employee card names it.
TEST_P(ResultWindows, WholeDatesAndGendersInAnyCase) {
  Db->Exec("update QZ_Person set Person_Gender = 'f' where Person_Id = 'P1'");
  Db->Exec("update QZ_Person set Person_Gender = 'M' where Person_Id = 'P2'");
  FreeQuizaActResultDataModule();
  CreateQuizaActResultDataModule();
  TQuizaActResultGridForm Full;
  Full.show();
  TQuizaActResultListForm ByTests;
  ByTests.show();
  Click(ByTests.ActDetCtrShowLastCheckBox);
  std::unique_ptr<TQuizaSelectDataForm> Analysis = OpenAnalysisOfEveryone();
  const std::pair<TDBGrid*, TQuizaActResultValueFrame*> Windows[] = {
      {Full.ActResultGrid, Full.ActResultValueFrame},
      {ByTests.ActResultDetGrid, ByTests.ActResultValueFrame},
      {Analysis->ActResultGrid, Analysis->ActResultValueFrame}};
  for (const auto& [Grid, Frame] : Windows) {
    SCOPED_TRACE(Grid->objectName().toStdString());
    ASSERT_GT(Grid->DataSource()->rowCount(), 0);
    results_test::ClickRow(Grid, 0);
    QLineEdit* Date = Frame->ACT_DATETIME_DBEdit;
    EXPECT_EQ(Date->text().size(), 19) << Date->text().toStdString();
    EXPECT_EQ(Date->cursorPosition(), 0);
    EXPECT_TRUE(FitsInEdit(Date, Date->text())) << Date->width();
    bool SawBoth = true;
    for (const char* Id : {"P1", "P2"}) {
      const std::vector<std::string> Ids = GridValues(Grid, "PERSON_ID");
      const auto At = std::find(Ids.begin(), Ids.end(), Id);
      SawBoth = SawBoth && At != Ids.end();
      if (At != Ids.end()) {
        EXPECT_EQ(ShownText(Grid, static_cast<int>(At - Ids.begin()), "PERSONGENDER_NAME_L"),
                  std::string(Id) == "P1" ? "Женский" : "Мужской");
      }
    }
    EXPECT_TRUE(SawBoth);
  }
}

// Values as another system stores them (the shared company of OtherSystemCompany): texts in the
// value column ('nan', 'abc', '1a', 40 characters) beside whole numbers to the end of the 64-bit
// range, and (SQLite) a name whose bytes are no UTF-8. The full list shows, sorts (a click on the
// title), filters and exports them by the one rule: numbers by value, then texts, each bad byte as
// "?".
TEST_P(ResultWindows, StoredValuesOfAnotherSystemShowSortFilterAndExportByOneRule) {
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  using backoffice_test::OtherSystemCompany;
  OtherSystemCompany::Add(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
  const std::string& Long = OtherSystemCompany::LongText();
  TQuizaActResultGridForm Form;
  Form.resize(1000, 700);
  Form.show();
  TDBGrid* Grid = Form.ActResultGrid;
  const std::vector<DBGridColumn>& Columns = Grid->Columns();
  int Value = -1;
  for (std::size_t Column = 0; Column < Columns.size(); ++Column)
    if (Columns[Column].FieldName == "ACTRATING_VALUE")
      Value = static_cast<int>(Column);
  ASSERT_GE(Value, 0);
  ASSERT_FALSE(Grid->isColumnHidden(Value));
  QHeaderView* Header = Grid->horizontalHeader();
  Grid->scrollTo(Grid->model()->index(0, Value));
  QCoreApplication::processEvents();
  QTest::mouseClick(Header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(Header->sectionViewportPosition(Value) + Header->sectionSize(Value) / 2,
                           Header->height() / 2));
  EXPECT_EQ(GridValues(Grid, "ACTRATING_VALUE"),
            (std::vector<std::string>{"-2", "3", "5", "7", "9", "9", "10", "9200000000000000000",
                                      "1a", "abc", "nan", Long}));
  const std::vector<std::string> Names = GridValues(Grid, "PERSON_FULLNAME");
  const std::string Shown = OtherSystemCompany::NameShown(SQLite);
  const auto Other = std::find(Names.begin(), Names.end(), Shown);
  ASSERT_NE(Other, Names.end());
  EXPECT_EQ(ShownText(Grid, static_cast<int>(Other - Names.begin()), "PERSON_FULLNAME"), Shown);

  // Every export writes the texts as texts, the numbers as numbers and the name as shown. The
  // files are read in the encoding each declares: the workbook and the ROWSET in windows-1251,
  // the CSV in windows-1251 or (here: the result bars are no windows-1251) UTF-8 behind its mark.
  QTemporaryDir Dir;
  const std::string Csv = Dir.filePath("rows.csv").toStdString();
  const std::string Xls = Dir.filePath("rows.xml").toStdString();
  const std::string Rowset = Dir.filePath("rowset.xml").toStdString();
  ASSERT_TRUE(ExportDBGridToCSV(Grid, Csv));
  ASSERT_TRUE(ExportDBGridToExcelXML(Grid, Xls));
  ASSERT_TRUE(ExportDataSetToRowsetXML(Grid->DataSet(), Rowset));
  const auto Read = [](const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    const std::string Bytes = Text.str();
    if (Bytes.starts_with("\xEF\xBB\xBF"))
      return Bytes.substr(3);
    const bool Cp1251 = Bytes.starts_with(R"(<?xml version="1.0" encoding="windows-1251"?>)") ||
                        !platform::IsValidUtf8(Bytes);
    return Cp1251 ? platform::Cp1251ToUtf8(Bytes) : Bytes;
  };
  for (const std::string& File : {Csv, Xls, Rowset}) {
    SCOPED_TRACE(File);
    const std::string Text = Read(File);
    EXPECT_NE(Text.find(Shown), std::string::npos);
    EXPECT_NE(Text.find("Сотрудник X2"), std::string::npos);
    EXPECT_NE(Text.find(Long), std::string::npos);
    for (const char* Misread : {"\xC3\xAE"
                                "A",
                                "&#238;A"})  // "îA", as the workbook's encoding writes it
      EXPECT_EQ(Text.find(Misread), std::string::npos);
    EXPECT_NE(Text.find("nan"), std::string::npos);
    EXPECT_NE(Text.find("9200000000000000000"), std::string::npos);
  }
  const std::string Workbook = Read(Xls);
  EXPECT_NE(Workbook.find("<Data ss:Type=\"String\">nan</Data>"), std::string::npos);
  EXPECT_NE(Workbook.find("<Data ss:Type=\"String\">1a</Data>"), std::string::npos);
  EXPECT_NE(Workbook.find("<Data ss:Type=\"Number\">10</Data>"), std::string::npos);

  // The number filter keeps numbers alone: 'nan' is no 5, and "<>" keeps no text either.
  platform::db::Dataset& Rows = *Grid->DataSet();
  Rows.SetFilter("ACTRATING_VALUE = 5");
  Rows.SetFiltered(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(GridValues(Grid, "ACTRATING_VALUE"), (std::vector<std::string>{"5"}));
  Rows.SetFilter("ACTRATING_VALUE <> 5");
  QCoreApplication::processEvents();
  EXPECT_EQ(GridValues(Grid, "ACTRATING_VALUE"),
            (std::vector<std::string>{"-2", "3", "7", "9", "9", "10", "9200000000000000000"}));
  Rows.SetFiltered(false);
}

// The shapes another system may leave in a number column (blanks, a sign, an exponent, a fraction,
// leading zeros, a hexadecimal text, 'inf', an empty and a long text, a real): the result list
// takes a text for a number by the rule the sort, the filter and the staff register go by, not by
// a laxer one of its own. PostgreSQL hands the texts over as stored; SQLite has turned those its
// column's type reads as numbers into numbers when they were stored.
TEST_P(ResultWindows, ATextIsANumberInTheListByTheRuleOfEveryReader) {
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  using backoffice_test::OtherSystemCompany;
  const std::unique_ptr<TQuizaActResultGridForm> Form = OpenListOfAnotherSystemsValues();
  TDBGrid* Grid = Form->ActResultGrid;
  platform::db::Dataset& Rows = *Grid->DataSet();
  const std::size_t Value = Rows.FieldIndex("ACTRATING_VALUE");
  const std::size_t Grade = Rows.FieldIndex("PERSON_GRADE");
  const std::size_t Person = Rows.FieldIndex("PERSON_ID");
  const auto Expected = [SQLite](const std::string& Stored) {
    return OtherSystemCompany::ReadAs(SQLite, Stored);
  };
  const auto Seen = [](const platform::db::Value& V) {
    return V.AsString() + (V.IsText() ? "|text" : "|number");
  };
  int Checked = 0;
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
    const std::string Id = Rows.ValueAt(Row, Person).AsString();
    if (Id.empty() || Id[0] != 'Y')
      continue;
    const std::string& Stored = OtherSystemCompany::MoreValues()[std::stoul(Id.substr(1)) - 1];
    if (Stored == "3.5")
      continue;  // a real: stored as a number, its text '3.5' no whole number
    SCOPED_TRACE(Id + " '" + Stored.substr(0, 20) + "'");
    EXPECT_EQ(Seen(Rows.ValueAt(Row, Value)), Expected(Stored));
    EXPECT_EQ(Seen(Rows.ValueAt(Row, Grade)), Expected(Stored));
    // The result bar and the share: only of a number.
    const bool Number = Expected(Stored).ends_with("|number");
    EXPECT_EQ(Rows.ValueAt(Row, Rows.FieldIndex("ACTRATING_VALUE_PERC_C")).IsNull(), !Number);
    EXPECT_EQ(Rows.ValueAt(Row, Rows.FieldIndex("ACTRATING_VALUE_C")).IsNull(), !Number);
    ++Checked;
  }
  EXPECT_EQ(Checked, static_cast<int>(OtherSystemCompany::MoreValues().size()) - 1);
  // The number filter keeps the same rows as the shown numbers say.
  Rows.SetFilter("ACTRATING_VALUE = 5");
  Rows.SetFiltered(true);
  QCoreApplication::processEvents();
  for (const std::string& Shown : GridValues(Grid, "ACTRATING_VALUE"))
    EXPECT_EQ(Shown, "5");
  Rows.SetFiltered(false);
}

// A real that another system stored in an integer column (SQLite keeps 3.5 as a real) is shown
// as stored, not rounded to another whole number, in the value and in the grade.
TEST_P(ResultWindows, ARealInAnIntegerColumnIsNotRoundedInTheList) {
  const std::unique_ptr<TQuizaActResultGridForm> Form = OpenListOfAnotherSystemsValues();
  platform::db::Dataset& Rows = *Form->ActResultGrid->DataSet();
  const std::size_t Person = Rows.FieldIndex("PERSON_ID");
  bool Seen = false;
  for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
    if (Rows.ValueAt(Row, Person).AsString() != "Y9")
      continue;
    Seen = true;
    for (const char* Field : {"ACTRATING_VALUE", "PERSON_GRADE"}) {
      SCOPED_TRACE(Field);
      EXPECT_EQ(Rows.ValueAt(Row, Rows.FieldIndex(Field)).AsString(), "3.5");
    }
  }
  EXPECT_TRUE(Seen);
}

INSTANTIATE_TEST_SUITE_P(Db, ResultWindows, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
