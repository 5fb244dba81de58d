// The result, analysis and plan windows opened from the main window at its default size: every
// command of theirs can be reached, none is cut off by the window or the work area.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>
#include <functional>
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
#include "backoffice/shell/QuizaWorkWindowHost.h"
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

// The controls that do not show whole in a window as it opened: lying past the window's edges
// (Across: past its sides, or out of reach for what lies below the fold and is scrolled down to),
// or, unless they are frames that share out their room, narrower than they ask to be (a caption,
// a date or a list cut).
std::vector<std::string> NotWhole(QWidget* Window, const std::vector<QWidget*>& Controls,
                                  bool Across, bool Frames = false) {
  std::vector<std::string> Cut;
  QScrollArea* Scroll = WindowScrollArea(Window);
  QWidget* View = Scroll ? Scroll->viewport() : Window;
  for (QWidget* Control : Controls) {
    const QRect In(Control->mapTo(View, QPoint(0, 0)), Control->size());
    const auto* Button = qobject_cast<QAbstractButton*>(Control);
    const auto* Label = qobject_cast<QLabel*>(Control);
    const QString Name = Button && !Button->text().isEmpty() ? Button->text()
                         : Label && !Label->text().isEmpty() ? Label->text()
                         : Control->objectName().isEmpty()   ? Control->metaObject()->className()
                                                             : Control->objectName();
    bool Inside = Across ? In.left() >= 0 && In.right() < View->width() : View->rect().contains(In);
    if (Inside && Across && Scroll) {
      // Below the fold: scrolling down brings it into view whole.
      const int Down = Scroll->verticalScrollBar()->value();
      // The whole control, not only a text cursor in it.
      const QPoint Centre = Control->mapTo(Scroll->widget(), Control->rect().center());
      Scroll->ensureVisible(Centre.x(), Centre.y(), Control->width() / 2 + 1,
                            Control->height() / 2 + 1);
      const QRect Scrolled(Control->mapTo(View, QPoint(0, 0)), Control->size());
      Inside = Scrolled.top() >= 0 && Scrolled.bottom() < View->height();
      Scroll->verticalScrollBar()->setValue(Down);
    }
    if (!Control->isVisible() || !Inside)
      Cut.push_back(Name.toStdString() + ": " + std::to_string(In.left()) + ".." +
                    std::to_string(In.right()) + " in " + std::to_string(View->width()));
    else if (!Frames && Control->width() < Control->sizeHint().width())
      Cut.push_back(Name.toStdString() + ": " + std::to_string(Control->width()) + " of " +
                    std::to_string(Control->sizeHint().width()) + " px");
  }
  return Cut;
}

// Chooses every employee and every test in the analysis and shows its result page, as the user
// does.
void ShowEveryResult(TQuizaSelectDataForm* Analysis) {
  results_test::MarkAllRows(Analysis->QuizaSelectPersonDataFrame->PersonSourceDBSortGrid);
  results_test::Click(Analysis->QuizaSelectPersonDataFrame->PersonalSourceToResultButton);
  results_test::ClickTab(Analysis->PageControl, 1);
  results_test::MarkAllRows(Analysis->QuizaSelectTestDataFrame->SourceTestsDBSortGrid);
  results_test::Click(Analysis->QuizaSelectTestDataFrame->TestSourceToResultButton);
  results_test::ClickTab(Analysis->PageControl, 2);
}

// Every results window opened as the user opens it, at its default size in the main window at
// its default size and in a large one: the controls of its bars above the grids show whole in the
// window; the frames and the filter below them lie within its width, the dates whole.
TEST(ResultWindowsWhole, EveryControlShowsWholeAtTheDefaultSize) {
  backoffice_test::App();
  results_test::ResultsDatabase Db(quiza_test::DbEngine::SQLite);
  struct Controls {
    std::vector<QWidget*> Bars;
    std::vector<QWidget*> Frames;
    std::vector<QWidget*> Below;
    TQuizaActResultValueFrame* Values;
  };
  const struct {
    const char* Name;
    std::function<QWidget*(TQuizaMainForm&)> Open;
    std::function<Controls(QWidget*)> Checked;
  } Windows[] = {
      {"весь список",
       [](TQuizaMainForm& Main) -> QWidget* {
         Main.ActGridAction->trigger();
         return QuizaActResultGridForm;
       },
       [](QWidget*) {
         TQuizaActResultGridForm* Form = QuizaActResultGridForm;
         return Controls{{Form->ActResultGridRefreshButton, Form->ListButton, Form->ReportButton,
                          Form->ActDetCtrShowLastCheckBox},
                         {Form->ActResultValueFrame, Form->PersonInfoFrame},
                         {},
                         Form->ActResultValueFrame};
       }},
      {"по тестам",
       [](TQuizaMainForm& Main) -> QWidget* {
         Main.ActGridAction->trigger();
         QCoreApplication::processEvents();
         results_test::Click(QuizaActResultGridForm->ListButton);
         return QuizaActResultListForm;
       },
       [](QWidget*) {
         TQuizaActResultListForm* Form = QuizaActResultListForm;
         return Controls{
             {Form->ActTestNavigator, Form->ActTestRefreshButton, Form->GridButton,
              Form->ActTestRatingShowAllRadioButton, Form->ActTestRatingShowSigleRadioButton,
              Form->ActResultDetNavigator, Form->ActDetCtrShowLastCheckBox, Form->TestNameLabel,
              Form->ResutGridExportButton, Form->ResutGridDiagramButton,
              Form->ResutGridReportButton},
             {Form->ActResultValueFrame, Form->PersonInfoFrame},
             {},
             Form->ActResultValueFrame};
       }},
      {"анализ",
       [](TQuizaMainForm& Main) -> QWidget* {
         Main.GraphAction->trigger();
         QCoreApplication::processEvents();
         ShowEveryResult(QuizaSelectDataForm);
         return QuizaSelectDataForm;
       },
       [](QWidget*) {
         TQuizaSelectDataForm* Form = QuizaSelectDataForm;
         return Controls{
             {Form->ActResultGridNavigator, Form->ActResultGridRefreshButton,
              Form->ActDetCtrShowLastCheckBox, Form->ResutGridExportButton,
              Form->ResutGridDiagramButton, Form->ResutGridReportButton},
             {Form->ActResultValueFrame},
             {Form->ResultFilterFromDateCheckBox, Form->ResultFilterFromDateDateTimePicker,
              Form->ResultFilterFromTimeDateTimePicker, Form->ResultFilterToDateCheckBox,
              Form->ResultFilterToDateLabel, Form->ResultFilterToDateDateTimePicker,
              Form->ResultFilterToTimeDateTimePicker, Form->ResultFilterTestNameLookupComboBox,
              Form->ResultFilterTestRatingLabel, Form->ResultFilterTestRatingNameLookupComboBox,
              Form->ResultFilterTestVersionLabel, Form->ResultFilterTestVersionLookupComboBox},
             Form->ActResultValueFrame};
       }},
  };
  for (const QSize MainSize : {QSize(785, 560), QSize(1280, 900)}) {
    TQuizaMainForm Main;
    Main.show();
    ASSERT_EQ(Main.size(), QSize(785, 560));
    Main.resize(MainSize);
    QCoreApplication::processEvents();
    // The result windows open each other through the program's main window.
    QuizaWorkWindowHost = &Main;
    for (const auto& Entry : Windows) {
      QWidget* Window = Entry.Open(Main);
      ASSERT_NE(Window, nullptr) << Entry.Name;
      results_test::Settle();
      const std::string Where = std::string(Entry.Name) + " in " +
                                std::to_string(MainSize.width()) + "x" +
                                std::to_string(MainSize.height());
      const Controls Checked = Entry.Checked(Window);
      EXPECT_EQ(NotWhole(Window, Checked.Bars, false), std::vector<std::string>{}) << Where;
      EXPECT_EQ(NotWhole(Window, Checked.Frames, true, true), std::vector<std::string>{}) << Where;
      EXPECT_EQ(NotWhole(Window, Checked.Below, true), std::vector<std::string>{}) << Where;
      QLineEdit* Date = Checked.Values->ACT_DATETIME_DBEdit;
      EXPECT_GE(Date->width(), Date->minimumWidth()) << Where << ": the whole date and time";
      EXPECT_EQ(LabelsOverTheDate(Checked.Values), std::vector<std::string>{}) << Where;
      // The windows of the main window: each result window once.
      for (QMdiSubWindow* Sub : Main.MainMDIArea->subWindowList())
        Sub->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QuizaWorkWindowHost = nullptr;
  }
  FreeQuizaActResultDataModule();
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
        results_test::Settle();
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
