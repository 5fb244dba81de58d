// The result, analysis and plan windows opened from the main window at its default size: every
// command of theirs can be reached, none is cut off by the window or the work area.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <string>
#include <vector>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanGridFormUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaScrollableWindow.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

// The commands of a window that are shown but cannot be clicked whole, even after scrolling the
// window to them: cut off by the window, by a parent or by the main window's work area.
std::vector<std::string> CutCommands(QWidget* Window, QMdiArea* Area) {
  std::vector<std::string> Cut;
  const QRect WorkArea = Area->viewport()->rect();
  for (QAbstractButton* Button : Window->findChildren<QAbstractButton*>()) {
    if (!Button->isVisible() || Button->rect().isEmpty())
      continue;
    // Buttons of the grids' corners and headers are the view's own.
    if (Button->parentWidget() && Button->parentWidget()->inherits("QAbstractItemView"))
      continue;
    if (QScrollArea* Scroll = WindowScrollArea(Window))
      Scroll->ensureWidgetVisible(Button, 0, 0);
    const QRect InArea(Button->mapTo(Area->viewport(), QPoint(0, 0)), Button->size());
    const QString Name = Button->text().isEmpty() ? Button->objectName() : Button->text();
    if (Button->visibleRegion().boundingRect() != Button->rect() || !WorkArea.contains(InArea))
      Cut.push_back(Name.toStdString());
  }
  return Cut;
}

// The column titles of a window's grids that do not show whole.
std::vector<std::string> CutTitles(QWidget* Window) {
  std::vector<std::string> Cut;
  for (TDBGrid* Grid : Window->findChildren<TDBGrid*>()) {
    if (!Grid->isVisible())
      continue;
    const QFontMetrics Titles(Grid->horizontalHeader()->font());
    for (int Column = 0; Column < Grid->DataSource()->columnCount(); ++Column) {
      const QString Title = Grid->model()->headerData(Column, Qt::Horizontal).toString();
      if (!Grid->isColumnHidden(Column) &&
          Titles.horizontalAdvance(Title) + 8 > Grid->columnWidth(Column))
        Cut.push_back(Grid->objectName().toStdString() + ": " + Title.toStdString());
    }
  }
  return Cut;
}

// The value frame's labels that lie over its date (a frame squeezed below its layout).
std::vector<std::string> LabelsOverTheDate(const TQuizaActResultValueFrame* Frame) {
  std::vector<std::string> Over;
  const QRect Date = Frame->ACT_DATETIME_DBEdit->geometry();
  for (const QLabel* Label : Frame->findChildren<QLabel*>()) {
    if (Label->isVisible() && Label->parentWidget() == Frame && Label->geometry().intersects(Date))
      Over.push_back(Label->text().toStdString());
  }
  return Over;
}

// The widgets that lie, as the window opened, past the edges of what it shows: the user would have
// to scroll sideways to find them.
std::vector<std::string> OutOfView(QWidget* Window, const std::vector<QWidget*>& Widgets) {
  std::vector<std::string> Out;
  QScrollArea* Scroll = WindowScrollArea(Window);
  QWidget* View = Scroll ? Scroll->viewport() : Window;
  for (QWidget* Widget : Widgets) {
    const QRect In(Widget->mapTo(View, QPoint(0, 0)), Widget->size());
    const auto* Button = qobject_cast<QAbstractButton*>(Widget);
    const QString Name = Button ? Button->text() : Widget->objectName();
    if (!View->rect().contains(In))
      Out.push_back(Name.toStdString() + " " + std::to_string(In.right() + 1 - View->width()) +
                    " px past");
  }
  return Out;
}

// The full list's commands and frames at the default size, and the date whole in its frame.
void ExpectListInView(QWidget* Window, const std::vector<QWidget*>& Commands,
                      TQuizaActResultValueFrame* Values, QWidget* Person) {
  std::vector<QWidget*> Widgets = Commands;
  Widgets.push_back(Values);
  Widgets.push_back(Person);
  EXPECT_EQ(OutOfView(Window, Widgets), std::vector<std::string>{})
      << Window->windowTitle().toStdString();
  QLineEdit* Date = Values->ACT_DATETIME_DBEdit;
  EXPECT_GE(Date->width(), Date->minimumWidth()) << "the whole date and time";
  EXPECT_EQ(LabelsOverTheDate(Values), std::vector<std::string>{});
}

class ResultWindowsReach : public ::testing::TestWithParam<quiza_test::DbEngine> {};

TEST_P(ResultWindowsReach, EveryCommandFitsAtTheDefaultSize) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(GetParam());
  Db.Exec(
      "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) values "
      "(1, '2026-01-01 09:00:00', '2026-02-01 18:00:00', 'План')");
  Db.Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, 'P1')");
  Db.Exec("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, 'T1')");
  {
    TQuizaMainForm Form;
    Form.show();
    ASSERT_EQ(Form.size(), QSize(785, 560));
    const struct {
      QAction* Action;
      std::function<QWidget*()> Window;
    } Windows[] = {
        {Form.ActGridAction, [] { return QuizaActResultGridForm; }},
        {Form.ActListAction, [] { return QuizaActResultListForm; }},
        {Form.GraphAction, [] { return QuizaSelectDataForm; }},
        {Form.PlanGridAction, [] { return QuizaPlanGridForm; }},
    };
    for (const auto& Entry : Windows) {
      Entry.Action->trigger();
      QWidget* Window = Entry.Window();
      ASSERT_NE(Window, nullptr);
      QCoreApplication::processEvents();
      // As opened, before anything is scrolled to: nothing of the lists lies past their edges.
      if (Window == QuizaActResultGridForm) {
        TQuizaActResultGridForm* Full = QuizaActResultGridForm;
        ExpectListInView(Window, {Full->ListButton, Full->ReportButton}, Full->ActResultValueFrame,
                         Full->PersonInfoFrame);
      }
      EXPECT_EQ(CutCommands(Window, Form.MainMDIArea), std::vector<std::string>{})
          << Window->windowTitle().toStdString();
      EXPECT_EQ(CutTitles(Window), std::vector<std::string>{});
      if (Window == QuizaActResultGridForm) {
        EXPECT_EQ(LabelsOverTheDate(QuizaActResultGridForm->ActResultValueFrame),
                  std::vector<std::string>{});
      }
      if (Window == QuizaSelectDataForm) {
        // The other pages of the analysis: the tests, and the results of everyone's tests.
        TQuizaSelectDataForm* Analysis = QuizaSelectDataForm;
        results_test::MarkAllRows(Analysis->QuizaSelectPersonDataFrame->PersonSourceDBSortGrid);
        results_test::Click(Analysis->QuizaSelectPersonDataFrame->PersonalSourceToResultButton);
        results_test::ClickTab(Analysis->PageControl, 1);
        EXPECT_EQ(CutCommands(Window, Form.MainMDIArea), std::vector<std::string>{}) << "Тесты";
        EXPECT_EQ(CutTitles(Window), std::vector<std::string>{});
        results_test::MarkAllRows(Analysis->QuizaSelectTestDataFrame->SourceTestsDBSortGrid);
        results_test::Click(Analysis->QuizaSelectTestDataFrame->TestSourceToResultButton);
        results_test::ClickTab(Analysis->PageControl, 2);
        ASSERT_EQ(Analysis->PageControl->currentWidget(), Analysis->ResultTabSheet);
        EXPECT_EQ(CutCommands(Window, Form.MainMDIArea), std::vector<std::string>{}) << "Результат";
        EXPECT_EQ(LabelsOverTheDate(Analysis->ActResultValueFrame), std::vector<std::string>{});
      }
      if (Window == QuizaPlanGridForm) {
        // The plan card, at its own default size.
        bool Checked = false;
        QuizaPlanGridForm->ExecCard = [&Checked](TQuizaPlanItemForm* Card) {
          Card->show();
          for (int Page = 0; Page < Card->PageControl->count(); ++Page) {
            results_test::ClickTab(Card->PageControl, Page);
            EXPECT_EQ(CutTitles(Card), std::vector<std::string>{});
            for (QAbstractButton* Button : Card->findChildren<QAbstractButton*>()) {
              if (!Button->isVisible() || Button->parentWidget()->inherits("QAbstractItemView"))
                continue;
              EXPECT_EQ(Button->visibleRegion().boundingRect(), Button->rect())
                  << Button->text().toStdString();
            }
          }
          Checked = true;
          return int(QDialog::Rejected);
        };
        results_test::Click(QuizaPlanGridForm->PropertiesButton);
        EXPECT_TRUE(Checked);
      }
      Window->parentWidget()->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  delete QuizaPlanDataModule;
  FreeQuizaActResultDataModule();
}

INSTANTIATE_TEST_SUITE_P(Db, ResultWindowsReach, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
