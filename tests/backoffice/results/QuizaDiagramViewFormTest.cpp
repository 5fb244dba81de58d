#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QCustom3DLabel>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "backoffice/results/QuizaDiagramReadable.h"
#include "backoffice/results/QuizaDiagramViewFormUnit.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/DatasetView.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/OtherSystemCompany.h"
#include "tests/backoffice/results/ResultsTestSupport.h"

namespace {

int CompanyValue(int Person, int Scale) {
  return 1 + (Person * 7 + Scale * 3) % 10;
}

// Three tests with two scales each; "Память" is a scale of two tests; Иванов has two results in
// one scale; a second "Иванов", another employee, has a place of his own; one value is negative;
// one scale has no description.
platform::db::Dataset Sample() {
  platform::db::Dataset Rows = results_test::MakeResultRows();
  using results_test::AddResultRow;
  AddResultRow(Rows, "P1", "Иванов", "T1", "Тест А", "1", "Память", 1, 7, 0, 10);
  AddResultRow(Rows, "P1", "Иванов", "T1", "Тест А", "1", "Память", 2, 4, 0, 10);
  AddResultRow(Rows, "P2", "Петров", "T1", "Тест А", "2", "Внимание", 1, -3, -5, 5);
  AddResultRow(Rows, "P3", "Иванов", "T2", "Тест Б", "1", "Память", 1, 5, 0, 10);
  AddResultRow(Rows, "P2", "Петров", "T2", "Тест Б", "2", "Логика", 1, 6, 0, 10);
  AddResultRow(Rows, "P2", "Петров", "T3", "Тест В", "1", "", 1, 2, 0, 10);
  AddResultRow(Rows, "P1", "Иванов", "T3", "Тест В", "x", "Скорость", 1, 8, 0, 10);
  return Rows;
}

TEST(QuizaDiagramViewForm, SeriesFollowTestsAndScales) {
  backoffice_test::App();
  platform::db::Dataset Rows = Sample();
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 60000));

  ASSERT_EQ(Form.Results.size(), 7u);
  EXPECT_EQ(Form.Results[1].PersonIndex, 0u);
  EXPECT_EQ(Form.Results[2].PersonIndex, 1u);
  EXPECT_EQ(Form.Results[3].PersonIndex, 2u);  // another employee of the same name
  EXPECT_EQ(Form.Results[6].RatingId, 0);      // not a number
  std::vector<std::string> Titles;
  for (const QuizaDiagramSeries* Series : Form.SeriesList)
    Titles.push_back(Series->Title());
  EXPECT_EQ(Titles, (std::vector<std::string>{"Тест А:Память", "Тест А:Внимание", "Тест Б:Память",
                                              "Тест Б:Логика", "Тест В", "Тест В:Скорость"}));
  ASSERT_EQ(Form.DiagramViewLegend->count(), 6);
  EXPECT_EQ(Form.DiagramViewLegend->item(4)->text().toStdString(), "Тест В");
  const QuizaDiagramSeries& First = *Form.SeriesList[0];
  ASSERT_EQ(First.Points.size(), 2u);  // two acts of one employee: two points at one place
  EXPECT_EQ(First.Points[0].X, First.Points[1].X);
  EXPECT_EQ(First.Points[1].Y, 4);
  EXPECT_EQ(Form.SeriesList[1]->Points[0].Y, -3);
  EXPECT_EQ(Form.SeriesList[1]->Points[0].Label, "Петров");
  EXPECT_FALSE(Form.SeriesList[0]->AddResult(Form.Results[2]));
  // The graph holds the same values in two sets of bars, a row per series: the first results,
  // and beside them the second ones (Иванов's 4 in the first series, at the place of his 7).
  ASSERT_EQ(Form.DiagramViewBars.size(), 2u);
  ASSERT_EQ(Form.DiagramViewChart->seriesList(),
            (QList<QBar3DSeries*>{Form.DiagramViewBars[0], Form.DiagramViewBars[1]}));
  const QBarDataProxy* Proxy = Form.DiagramViewBars[0]->dataProxy();
  EXPECT_EQ(Proxy->rowCount(), 6);
  EXPECT_FLOAT_EQ(Proxy->itemAt(1, 1)->value(), -3.0f);
  EXPECT_FLOAT_EQ(Proxy->itemAt(0, 0)->value(), 7.0f);
  EXPECT_FLOAT_EQ(Form.DiagramViewBars[1]->dataProxy()->itemAt(0, 0)->value(), 4.0f);
  EXPECT_EQ(Proxy->columnLabels(), (QStringList{"Иванов", "Петров", "Иванов"}));

  // Each series has a colour of its own, which its rows of bars and its legend line show.
  for (const QBar3DSeries* Bars : Form.DiagramViewBars)
    ASSERT_EQ(Bars->rowColors().size(), 6);
  for (std::size_t I = 0; I < Form.SeriesList.size(); ++I) {
    const QColor Color = Form.SeriesList[I]->Series->baseColor();
    for (const QBar3DSeries* Bars : Form.DiagramViewBars)
      EXPECT_EQ(Bars->rowColors()[static_cast<int>(I)], Color);
    EXPECT_EQ(Form.DiagramViewLegend->item(static_cast<int>(I))->foreground().color(), Color);
    for (std::size_t J = 0; J < I; ++J)
      EXPECT_NE(Form.SeriesList[J]->Series->baseColor(), Color) << I << " " << J;
  }
  // Every bar carries its value: both of Иванов's results in the first series at his place, one
  // over the other, the lower value's first (side by side, a higher bar beside a low mark hid
  // it); the negative one below its bar.
  std::map<std::tuple<int, int, std::string>, float> Marks;
  std::map<std::string, float> IvanovsMarks;
  for (QCustom3DItem* Item : Form.DiagramViewChart->customItems()) {
    auto* Mark = qobject_cast<QCustom3DLabel*>(Item);
    ASSERT_NE(Mark, nullptr);
    EXPECT_TRUE(Mark->isVisible());
    const int Place = static_cast<int>(std::lround(Mark->position().x()));
    EXPECT_LT(std::abs(Mark->position().x() - static_cast<float>(Place)), 0.3f);
    Marks[{static_cast<int>(Mark->position().z()), Place, Mark->text().toStdString()}] =
        Mark->position().y();
    if (Mark->position().z() == 0.0f)
      IvanovsMarks[Mark->text().toStdString()] = Mark->position().y();
  }
  ASSERT_EQ(IvanovsMarks.size(), 2u);
  EXPECT_LT(IvanovsMarks["4"], IvanovsMarks["7"]);
  const std::vector<std::tuple<int, int, std::string>> Expected{
      {0, 0, "7"}, {0, 0, "4"}, {1, 1, "-3"}, {2, 2, "5"}, {3, 1, "6"}, {4, 1, "2"}, {5, 0, "8"}};
  ASSERT_EQ(Marks.size(), Expected.size());
  for (const auto& At : Expected) {
    ASSERT_EQ(Marks.count(At), 1u) << std::get<0>(At) << "," << std::get<1>(At);
    const float Value = std::stof(std::get<2>(At));
    const float Height = Marks[At];
    EXPECT_TRUE(Value < 0 ? Height < Value : Height > Value) << Value;
    // Within the value axis, where the graph draws it.
    EXPECT_GE(Height, Form.DiagramViewChart->valueAxis()->min());
    EXPECT_LE(Height, Form.DiagramViewChart->valueAxis()->max());
  }

  // The value axis ends and ticks at round values (here -3 to 8 with marks beyond: -5 to 10 in
  // steps of 2.5 or 5), labelled without decimals; the names turn to face the stored view.
  const QValue3DAxis* Values = Form.DiagramViewChart->valueAxis();
  const double Step = (Values->max() - Values->min()) / Values->segmentCount();
  EXPECT_TRUE(Step == 2.5 || Step == 5.0 || Step == 2.0) << Step;
  EXPECT_DOUBLE_EQ(std::fmod(Values->min(), Step), 0.0) << Values->min();
  EXPECT_DOUBLE_EQ(std::fmod(Values->max(), Step), 0.0) << Values->max();
  EXPECT_LE(Values->min(), -3.0f);
  EXPECT_GE(Values->max(), 8.0f);
  EXPECT_EQ(Values->labelFormat(), Step == 2.5 ? "%.1f" : "%.0f");
  EXPECT_GE(Form.DiagramViewChart->columnAxis()->labelAutoRotation(), 80.0f);
  EXPECT_GE(Form.DiagramViewChart->rowAxis()->labelAutoRotation(), 80.0f);

  // A few bars: their edges smoothed.
  EXPECT_GT(Form.DiagramViewChart->format().samples(), 0);

  // The view: the stored angles put the bars at 60 and 100.
  EXPECT_EQ(Form.DiagramViewHorScrollBar->value(), 60);
  EXPECT_EQ(Form.DiagramViewVertScrollBar->value(), 100);
  EXPECT_EQ(Form.Rotation(), 330);
  EXPECT_EQ(Form.Elevation(), 350);
  Form.DragStart(100, 100);
  Form.DragMove(130, 102);  // 30 to the right turns by 10; 2 down is too little
  EXPECT_EQ(Form.Rotation(), 340);
  EXPECT_EQ(Form.Elevation(), 350);
  Form.DragMove(133, 102);
  EXPECT_EQ(Form.Rotation(), 340);
  Form.DragEnd();
  EXPECT_FALSE(Form.Dragging);
  Form.DiagramViewZoomScrollBar->setValue(150);
  EXPECT_EQ(Form.Zoom(), 150);
  Form.DiagramViewZoomScrollBar->setValue(100);

  QTest::qWait(300);
  const QString Folder = QUIZA_ARTIFACTS_DIR;
  QDir().mkpath(Folder);
  const QPixmap Picture =
      Form.screen()->grabWindow(0, Form.frameGeometry().x(), Form.frameGeometry().y(),
                                Form.frameGeometry().width(), Form.frameGeometry().height());
  EXPECT_FALSE(Picture.isNull());
  EXPECT_TRUE(Picture.save(Folder + "/results-chart.png"));
}

// The last results of one test at a company: every employee with Scales scales, values 1..10.
platform::db::Dataset Company(int Employees, int Scales) {
  platform::db::Dataset Rows = results_test::MakeResultRows();
  for (int Person = 0; Person < Employees; ++Person)
    for (int Scale = 1; Scale <= Scales; ++Scale)
      results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                 "Сотрудник " + std::to_string(Person), "T1", "Тест",
                                 std::to_string(Scale), "Шкала " + std::to_string(Scale), 1,
                                 CompanyValue(Person, Scale), 0, 10);
  return Rows;
}

int ShownNames(const TQuizaDiagramViewForm& Form) {
  int Shown = 0;
  for (const QString& Name : Form.DiagramViewChart->columnAxis()->labels())
    Shown += Name.isEmpty() ? 0 : 1;
  return Shown;
}

void ShowAndWait(TQuizaDiagramViewForm& Form) {
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form.DiagramViewChart->isExposed(); }, 60000));
}

TEST(QuizaDiagramViewForm, ACompanysListDrawsNoItemPerBar) {
  backoffice_test::App();
  constexpr int Employees = 2500;
  platform::db::Dataset Rows = Company(Employees, 2);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);

  ASSERT_EQ(Form.Results.size(), 5000u);
  ASSERT_EQ(Form.SeriesList.size(), 2u);
  // No mark of its own for any bar: none could be read among 5,000.
  EXPECT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
  // Bars as wide as they can be seen: smoothed, and at least two pixels wide, so that a place
  // stands for a run of neighbouring employees and shows their highest and lowest values.
  EXPECT_GT(Form.DiagramViewChart->format().samples(), 0);
  // The colours the chart has always drawn: each series on its own row, in the first colours
  // of the kit, which its legend line shows.
  const QColor Colours[] = {Qt::red, Qt::darkGreen};
  ASSERT_EQ(Form.DiagramViewBars.size(), 2u);
  const QBarDataProxy* Highest = Form.DiagramViewBars[0]->dataProxy();
  const QBarDataProxy* Lowest = Form.DiagramViewBars[1]->dataProxy();
  ASSERT_EQ(Highest->rowCount(), 2);
  const int Places = static_cast<int>(Highest->columnLabels().size());
  EXPECT_GE(Places, 20);
  EXPECT_LT(Places, Employees / 4);
  EXPECT_EQ(Highest->rowAt(0)->size(), Places);
  for (int S = 0; S < 2; ++S) {
    const QuizaDiagramSeries& Series = *Form.SeriesList[static_cast<std::size_t>(S)];
    EXPECT_EQ(Series.Title(), "Тест:Шкала " + std::to_string(S + 1));
    EXPECT_EQ(Series.Series->baseColor(), Colours[S]);
    for (const QBar3DSeries* Bars : Form.DiagramViewBars) {
      EXPECT_EQ(Bars->mesh(), QAbstract3DSeries::MeshBar);
      EXPECT_EQ(Bars->rowColors().value(S), Colours[S]);
    }
    EXPECT_EQ(Form.DiagramViewLegend->item(S)->foreground().color(), Colours[S]);
    std::vector<int> High(static_cast<std::size_t>(Places), -100);
    std::vector<int> Low(static_cast<std::size_t>(Places), 100);
    std::vector<int> First(static_cast<std::size_t>(Places), -1);
    int Previous = 0;
    for (int Column = 0; Column < Employees; ++Column) {
      const int Place = quiza_diagram::PlaceOf(Column, Employees, Places);
      ASSERT_GE(Place, Previous);  // neighbours stay together, in order
      Previous = Place;
      const auto At = static_cast<std::size_t>(Place);
      High[At] = std::max(High[At], CompanyValue(Column, S + 1));
      Low[At] = std::min(Low[At], CompanyValue(Column, S + 1));
      if (First[At] < 0)
        First[At] = Column;
    }
    for (int Place = 0; Place < Places; ++Place) {
      const auto At = static_cast<std::size_t>(Place);
      ASSERT_FLOAT_EQ(Highest->itemAt(S, Place)->value(), static_cast<float>(High[At])) << Place;
      ASSERT_FLOAT_EQ(Lowest->itemAt(S, Place)->value(), static_cast<float>(Low[At])) << Place;
      ASSERT_EQ(Highest->columnLabels()[Place], QString("Сотрудник %1").arg(First[At]));
    }
  }
  // Every place is named after its first employee; the names shown are the ones that can be
  // read, each at its own place, and more of them come with the zoom.
  const QStringList Names = Form.DiagramViewChart->columnAxis()->labels();
  ASSERT_EQ(Names.size(), Places);
  EXPECT_EQ(Names[0], "Сотрудник 0");
  for (int Place = 0; Place < Places; ++Place) {
    if (!Names[Place].isEmpty()) {
      EXPECT_EQ(Names[Place], Highest->columnLabels()[Place]);
    }
  }
  const int AtFirst = ShownNames(Form);
  EXPECT_GE(AtFirst, 2);
  EXPECT_LE(AtFirst, 100);
  Form.DiagramViewZoomScrollBar->setValue(200);
  EXPECT_GT(ShownNames(Form), AtFirst);
  EXPECT_LE(ShownNames(Form), 200);
  EXPECT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
  Form.DiagramViewZoomScrollBar->setValue(20);
  EXPECT_LT(ShownNames(Form), AtFirst);
  EXPECT_GE(ShownNames(Form), 1);
  // The two series stand one behind the other as close as two employees: their titles are
  // thinned alike, and the legend names them all.
  ASSERT_EQ(Form.DiagramViewChart->rowAxis()->labels().size(), 2);
  EXPECT_EQ(Form.DiagramViewChart->rowAxis()->labels()[0], "Тест:Шкала 1");

  // Closed, the chart gives its rows back; the list it was given stays as it was.
  QTest::keyClick(&Form, Qt::Key_Escape);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(Form.Results.empty());
  EXPECT_EQ(Form.Results.capacity(), 0u);
  EXPECT_TRUE(Form.SeriesList.empty());
  EXPECT_TRUE(Form.DiagramViewChart->seriesList().isEmpty());
  EXPECT_TRUE(Form.DiagramViewBars.empty());
  EXPECT_TRUE(Form.DiagramViewChart->columnAxis()->labels().join("").isEmpty());
  EXPECT_TRUE(Form.DiagramViewChart->rowAxis()->labels().join("").isEmpty());
  EXPECT_EQ(Form.DiagramViewLegend->count(), 0);
  EXPECT_EQ(Rows.RecordCount(), 5000u);
  // Shown again, it reads the list afresh.
  ShowAndWait(Form);
  EXPECT_EQ(Form.Results.size(), 5000u);
  EXPECT_EQ(Form.DiagramViewChart->seriesList(),
            (QList<QBar3DSeries*>{Form.DiagramViewBars[0], Form.DiagramViewBars[1]}));
  EXPECT_EQ(Form.DiagramViewBars[0]->dataProxy()->rowCount(), 2);
}

// Marks for every bar where they can be read: a dozen employees at the largest zoom, none at the
// smallest.
TEST(QuizaDiagramViewForm, MarksComeWithTheZoomWhereTheyCanBeRead) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(12, 1);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  const auto Marks = [&] {
    std::map<int, std::string> Texts;
    for (QCustom3DItem* Item : Form.DiagramViewChart->customItems())
      if (auto* Mark = qobject_cast<QCustom3DLabel*>(Item))
        Texts[static_cast<int>(Mark->position().x())] = Mark->text().toStdString();
    return Texts;
  };
  Form.DiagramViewZoomScrollBar->setValue(20);
  EXPECT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
  Form.DiagramViewZoomScrollBar->setValue(200);
  const std::map<int, std::string> Shown = Marks();
  ASSERT_EQ(Shown.size(), 12u);
  for (const auto& [Column, Text] : Shown)
    EXPECT_EQ(Text, std::to_string(CompanyValue(Column, 1))) << Column;
  EXPECT_EQ(ShownNames(Form), 12);
  Form.DiagramViewZoomScrollBar->setValue(20);
  EXPECT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
}

// The analysis of a whole staff at every test: dozens of series. The graph keeps a place for every
// row and column in each set of bars it draws, so a set per series grew with the square of the
// series (28 scales of 5,000 employees: four million places, seconds before the first frame and
// hundreds of megabytes). One set holds a row per series, each in its series' colour.
TEST(QuizaDiagramViewForm, ManySeriesDrawAsOneSetOfBars) {
  backoffice_test::App();
  constexpr int Employees = 60;
  constexpr int Scales = 40;
  platform::db::Dataset Rows = Company(Employees, Scales);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);

  ASSERT_EQ(Form.SeriesList.size(), static_cast<std::size_t>(Scales));
  ASSERT_EQ(Form.DiagramViewChart->seriesList(), QList<QBar3DSeries*>{Form.DiagramViewBars[0]});
  const QBarDataProxy* Proxy = Form.DiagramViewBars[0]->dataProxy();
  ASSERT_EQ(Proxy->rowCount(), Scales);
  ASSERT_EQ(Form.DiagramViewBars[0]->rowColors().size(), Scales);
  ASSERT_EQ(Form.DiagramViewLegend->count(), Scales);
  for (int S = 0; S < Scales; ++S) {
    const QColor Colour = Form.DiagramViewBars[0]->rowColors()[S];
    EXPECT_EQ(Form.SeriesList[static_cast<std::size_t>(S)]->Series->baseColor(), Colour) << S;
    EXPECT_EQ(Form.DiagramViewLegend->item(S)->foreground().color(), Colour) << S;
    EXPECT_EQ(Form.DiagramViewLegend->item(S)->text(), QString("Тест:Шкала %1").arg(S + 1));
    for (int T = 0; T < S; ++T)
      EXPECT_NE(Form.DiagramViewBars[0]->rowColors()[T], Colour) << S << " " << T;
    ASSERT_EQ(Proxy->rowAt(S)->size(), Employees);
    for (int Column = 0; Column < Employees; ++Column)
      ASSERT_FLOAT_EQ(Proxy->itemAt(S, Column)->value(),
                      static_cast<float>(CompanyValue(Column, S + 1)))
          << S << " " << Column;
  }
  EXPECT_EQ(Proxy->rowLabels().value(Scales - 1), QString("Тест:Шкала %1").arg(Scales));
}

// A click on a bar selects it: its value shows and so does its name, where names are thinned.
TEST(QuizaDiagramViewForm, AClickedBarShowsItsValueAndName) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(150, 1);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  Form.DiagramViewZoomScrollBar->setValue(200);
  ASSERT_LT(ShownNames(Form), 150);
  ASSERT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
  ASSERT_EQ(Form.DiagramViewBars.size(), 1u);  // at this zoom a bar for every employee
  QBar3DSeries* Series = Form.DiagramViewBars[0];
  const auto Selected = [&] {
    return Series->selectedBar() != QBar3DSeries::invalidSelectionPosition();
  };
  // The bars stand close together with gaps between, above the names on the floor: the first
  // click that lands on one.
  const QPoint Middle(Form.DiagramViewChart->width() / 2, Form.DiagramViewChart->height() / 3);
  for (int Step = 0; Step < 40 && !Selected(); ++Step) {
    QTest::mouseClick(Form.DiagramViewChart, Qt::LeftButton, {},
                      Middle + QPoint((Step % 2 ? 1 : -1) * (Step / 2) * 3, 0));
    (void)QTest::qWaitFor(Selected, 300);
  }
  ASSERT_TRUE(Selected());
  const int Column = Series->selectedBar().y();
  EXPECT_EQ(Series->selectedBar().x(), 0);
  EXPECT_EQ(Form.DiagramViewChart->columnAxis()->labels()[Column],
            QString("Сотрудник %1").arg(Column));
  EXPECT_TRUE(Series->isItemLabelVisible());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Series->itemLabel() == QString::number(CompanyValue(Column, 1)); }, 2000))
      << Series->itemLabel().toStdString();
  // A drag turns the chart and leaves the selection as it was.
  const int Rotation = Form.Rotation();
  QTest::mousePress(Form.DiagramViewChart, Qt::LeftButton, {}, Middle);
  QTest::mouseMove(Form.DiagramViewChart, Middle + QPoint(30, 0));
  QTest::mouseRelease(Form.DiagramViewChart, Qt::LeftButton, {}, Middle + QPoint(30, 0));
  EXPECT_EQ(Form.Rotation(), Rotation + 10);
  QTest::qWait(300);
  EXPECT_EQ(Series->selectedBar(), QPoint(0, Column));
}

// The chart's graph as the screen shows it (not as the graph would draw itself afresh).
QImage GraphOnScreen(const TQuizaDiagramViewForm& Form) {
  const QWidget* Area = Form.DiagramViewChartContainer;
  const QPoint At = Area->mapToGlobal(QPoint(0, 0));
  return Form.screen()
      ->grabWindow(0, At.x(), At.y(), Area->width(), Area->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The pixels of the chart's graph on the screen that show a bar of the first series (red, lit
// and shaded), and those that show Covered (the window that lay over it).
struct ShownPixels {
  int Bars = 0;
  int Covered = 0;
};

ShownPixels PixelsOnScreen(const TQuizaDiagramViewForm& Form, QColor Covered) {
  const QImage Shot = GraphOnScreen(Form);
  ShownPixels Shown;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X) {
      const QColor Pixel = Shot.pixelColor(X, Y);
      if (Pixel == Covered)
        ++Shown.Covered;
      else if (Pixel.red() > 120 && Pixel.green() < Pixel.red() / 3 &&
               Pixel.blue() < Pixel.red() / 3)
        ++Shown.Bars;
    }
  return Shown;
}

// The chart draws one frame for the requests that come together when it is shown, and draws
// again for every later one: a window that lay over it and went, and a second showing.
TEST(QuizaDiagramViewForm, TheChartIsDrawnAgainWhereverItWasCovered) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(12, 1);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  const QColor Cover(0, 200, 0);
  ShownPixels Shown;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (Shown = PixelsOnScreen(Form, Cover)).Bars > 1000; }, 10000))
      << Shown.Bars;

  // A plain window over the whole graph, then gone: the window system asks the graph to paint
  // the place again.
  QWidget Over;
  Over.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  QPalette Colours = Over.palette();
  Colours.setColor(QPalette::Window, Cover);
  Over.setPalette(Colours);
  Over.setAutoFillBackground(true);
  const QWidget* Area = Form.DiagramViewChartContainer;
  Over.setGeometry(QRect(Area->mapToGlobal(QPoint(0, 0)), Area->size()));
  Over.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Over, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (Shown = PixelsOnScreen(Form, Cover)).Covered > Area->width() * 10; }, 10000))
      << Shown.Covered;
  Over.hide();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Shown = PixelsOnScreen(Form, Cover);
        return Shown.Covered == 0 && Shown.Bars > 1000;
      },
      10000))
      << Shown.Covered << " " << Shown.Bars;

  // Closed and shown again.
  QTest::keyClick(&Form, Qt::Key_Escape);
  ASSERT_FALSE(Form.isVisible());
  ShowAndWait(Form);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return (Shown = PixelsOnScreen(Form, Cover)).Bars > 1000; }, 10000))
      << Shown.Bars;
}

// How much of the chart's area each of the first two series' colours (red, dark green) covers
// on the screen, as shares of the area: each pixel weighed by how far it leans to the colour, so
// that a pixel half covered by a smoothed edge counts about half.
std::vector<double> ColourCover(const TQuizaDiagramViewForm& Form) {
  const QImage Shot = GraphOnScreen(Form);
  double Red = 0;
  double Green = 0;
  for (int Y = 0; Y < Shot.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Shot.constScanLine(Y));
    for (int X = 0; X < Shot.width(); ++X) {
      const int R = qRed(Line[X]);
      const int G = qGreen(Line[X]);
      const int B = qBlue(Line[X]);
      Red += std::max(0, R - std::max(G, B)) / 255.0;
      Green += std::max(0, G - std::max(R, B)) / 128.0;
    }
  }
  const double Pixels = std::max(1, Shot.width() * Shot.height());
  return {Red / Pixels, Green / Pixels};
}

// The cover once the graph has drawn: the same on two grabs a moment apart, the first taken
// once the graph had a moment to draw.
std::vector<double> SettledCover(const TQuizaDiagramViewForm& Form) {
  std::vector<double> Last;
  for (int Try = 0; Try < 50; ++Try) {
    QTest::qWait(100);
    std::vector<double> Now = ColourCover(Form);
    if (Now == Last && Now[0] + Now[1] > 0)
      break;
    Last = std::move(Now);
  }
  return Last;
}

// Two series over Employees: the first rises from 1 to 10 along the employees, the second falls,
// so that each stands in front of the other over half the width.
int RampValue(int Person, int Employees, int Scale) {
  const int Rise = 1 + static_cast<int>(std::lround(9.0 * Person / std::max(Employees - 1, 1)));
  return Scale == 1 ? Rise : 11 - Rise;
}

platform::db::Dataset Ramps(int Employees) {
  platform::db::Dataset Rows = results_test::MakeResultRows();
  for (int Person = 0; Person < Employees; ++Person)
    for (int Scale = 1; Scale <= 2; ++Scale)
      results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                 "Сотрудник " + std::to_string(Person), "T1", "Тест",
                                 std::to_string(Scale), "Шкала " + std::to_string(Scale), 1,
                                 RampValue(Person, Employees, Scale), 0, 10);
  return Rows;
}

void SavePicture(const TQuizaDiagramViewForm& Form, const QString& Picture) {
  const QString Folder = QUIZA_ARTIFACTS_DIR;
  QDir().mkpath(Folder);
  Form.screen()
      ->grabWindow(0, Form.frameGeometry().x(), Form.frameGeometry().y(),
                   Form.frameGeometry().width(), Form.frameGeometry().height())
      .save(Folder + "/" + Picture);
}

std::vector<double> CoverOf(platform::db::Dataset& Rows, QSize Size, const QString& Picture) {
  TQuizaDiagramViewForm Form;
  Form.resize(Size);
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  const std::vector<double> Cover = SettledCover(Form);
  SavePicture(Form, Picture);
  return Cover;
}

// The cover of Rows in a chart already shown, at Size: the list read anew, as the window does
// when it is opened again, without a new graph to set up for every list.
std::vector<double> CoverIn(TQuizaDiagramViewForm& Form, platform::db::Dataset& Rows, QSize Size) {
  if (Form.size() != Size) {
    Form.resize(Size);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Form.DiagramViewChart->size().width() > 0 && Form.size() == Size; }, 5000));
  }
  Form.SetResultDataSet(&Rows);
  Form.Rebuild();
  return SettledCover(Form);
}

// Every row of a list is seen at every size: the bars of 50, 500 and 5,000 employees at two
// scales (100, 1,000 and 10,000 rows) cover as much of the chart in each series' colour as the
// same values over 20 employees, whose bars are wide, at the chart's default size and a large
// one. Bars narrower than a pixel once covered no pixel's centre and showed nothing. One window
// for all: a graph set up anew for each list would take most of the time.
TEST(QuizaDiagramViewForm, EverySeriesCoversItsShareAtEverySize) {
  backoffice_test::App();
  platform::db::Dataset Few = Ramps(20);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Few);
  ShowAndWait(Form);
  std::map<int, platform::db::Dataset> Lists;
  for (const int Employees : {50, 500, 5000})
    Lists[Employees] = Ramps(Employees);
  // Small enough that 5,000 employees still share places, large enough for the chart to be
  // twice as wide.
  for (const QSize Size : {Form.size(), QSize(1100, 700)}) {
    const std::vector<double> Wide =
        Form.size() == Size ? SettledCover(Form) : CoverIn(Form, Few, Size);
    ASSERT_GT(Wide[0], 0.01) << Size.width();
    ASSERT_GT(Wide[1], 0.01) << Size.width();
    for (auto& [Employees, Rows] : Lists) {
      const std::vector<double> Cover = CoverIn(Form, Rows, Size);
      const int Places =
          static_cast<int>(Form.DiagramViewBars.at(0)->dataProxy()->columnLabels().size());
      // A set of bars for a bar a row, two (the highest and the lowest) for places of runs.
      EXPECT_EQ(Form.DiagramViewBars.size(), Places < Employees ? 2u : 1u) << Size.width();
      // The run of places shows the merge where bars a row would be too narrow, not elsewhere.
      if (Employees == 5000) {
        EXPECT_LT(Places, Employees) << Size.width();
        SavePicture(Form, QString("chart-ramps-%1-%2.png").arg(Employees).arg(Size.width()));
      }
      if (Employees == 50) {
        EXPECT_EQ(Places, Employees) << Size.width();
      }
      for (std::size_t Series = 0; Series < 2; ++Series) {
        EXPECT_GT(Cover[Series], 0.6 * Wide[Series])
            << Size.width() << " " << Employees << " series " << Series;
        EXPECT_LT(Cover[Series], 1.6 * Wide[Series])
            << Size.width() << " " << Employees << " series " << Series;
      }
    }
  }
}

// A selected bar of a place that stands for a run of employees shows its value, as the run's
// highest or lowest, and the name of the employee whose value it is, not the run's first: the
// values change from one employee to the next.
TEST(QuizaDiagramViewForm, ASelectedBarOfARunIsNamedAfterItsEmployee) {
  backoffice_test::App();
  constexpr int Employees = 5000;
  platform::db::Dataset Rows = Company(Employees, 2);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_EQ(Form.DiagramViewBars.size(), 2u);
  const QStringList Firsts = Form.DiagramViewBars[0]->dataProxy()->columnLabels();
  const int Places = static_cast<int>(Firsts.size());
  ASSERT_LT(Places, Employees / 4);
  for (const int Set : {0, 1})
    for (const int Scale : {1, 2})
      for (const int Place : {1, Places / 2, Places - 1}) {
        QBar3DSeries* Bars = Form.DiagramViewBars[static_cast<std::size_t>(Set)];
        Bars->setSelectedBar(QPoint(Scale - 1, Place));
        const QString Name = Form.DiagramViewChart->columnAxis()->labels().value(Place);
        const float Value = Bars->dataProxy()->itemAt(Scale - 1, Place)->value();
        // The named employee belongs to the run and has the bar's value.
        const int Person = Name.section(' ', 1).toInt();
        EXPECT_EQ(Name, QString("Сотрудник %1").arg(Person)) << Set << " " << Place;
        EXPECT_EQ(quiza_diagram::PlaceOf(Person, Employees, Places), Place) << Name.toStdString();
        EXPECT_EQ(static_cast<float>(CompanyValue(Person, Scale)), Value)
            << Set << " " << Scale << " " << Place << " " << Name.toStdString();
        // The label says which extreme of the run it is (the run's values differ).
        ASSERT_NE(Form.DiagramViewBars[0]->dataProxy()->itemAt(Scale - 1, Place)->value(),
                  Form.DiagramViewBars[1]->dataProxy()->itemAt(Scale - 1, Place)->value());
        const QString Wanted =
            (Set == 0 ? "макс. " : "мин. ") + QString::number(static_cast<int>(Value));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Bars->itemLabel() == Wanted; }, 2000))
            << Bars->itemLabel().toStdString();
      }
  // Taken back, the run's first name stands there again, where names are shown.
  Form.DiagramViewBars[0]->setSelectedBar(QBar3DSeries::invalidSelectionPosition());
  const QString Back = Form.DiagramViewChart->columnAxis()->labels().value(Places - 1);
  EXPECT_TRUE(Back.isEmpty() || Back == Firsts[Places - 1]) << Back.toStdString();
}

// The issue's own list: one test, two scales, values spread over 1..10, at the default size:
// both colours are seen over the whole width, as much as bars up to the places' highest values
// call for.
TEST(QuizaDiagramViewForm, ACompanysValuesShowInBothColours) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(5000, 2);
  platform::db::Dataset Tens = results_test::MakeResultRows();
  for (int Person = 0; Person < 5000; ++Person)
    for (int Scale = 1; Scale <= 2; ++Scale)
      results_test::AddResultRow(
          Tens, "P" + std::to_string(Person), "Сотрудник " + std::to_string(Person), "T1", "Тест",
          std::to_string(Scale), "Шкала " + std::to_string(Scale), 1, 10, 0, 10);
  const QSize Size = TQuizaDiagramViewForm().size();
  const std::vector<double> Full = CoverOf(Tens, Size, "chart-company-tens.png");
  const std::vector<double> Cover = CoverOf(Rows, Size, "chart-company.png");
  // Each place shows its highest value (10) and its lowest (1): about half as much red in front
  // as bars of 10 alone, and the second series, hidden behind bars of 10, seen between them.
  EXPECT_GT(Cover[0], 0.3 * Full[0]);
  EXPECT_LT(Cover[0], 0.9 * Full[0]);
  EXPECT_GT(Cover[1], 2 * Full[1]);
  EXPECT_GT(Cover[1], 0.005);
}

// "All results": each of three employees has two acts; the chart shows every act, the two of one
// employee side by side at his place, in the order the list gives them (the newest first).
TEST(QuizaDiagramViewForm, EveryActIsABarOfItsOwn) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  using results_test::AddResultRow;
  AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "1", "Шкала", 2, 6, 0, 12);
  AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "1", "Шкала", 1, 5, 0, 12);
  AddResultRow(Rows, "P2", "Петров", "T1", "Тест", "1", "Шкала", 2, 12, 0, 12);
  AddResultRow(Rows, "P2", "Петров", "T1", "Тест", "1", "Шкала", 1, 11, 0, 12);
  AddResultRow(Rows, "P3", "Сидоров", "T1", "Тест", "1", "Шкала", 2, 5, 0, 12);
  AddResultRow(Rows, "P3", "Сидоров", "T1", "Тест", "1", "Шкала", 1, 4, 0, 12);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_EQ(Form.DiagramViewBars.size(), 2u);
  ASSERT_EQ(Form.DiagramViewChart->seriesList().size(), 2);
  const int Newest[] = {6, 12, 5};
  const int Oldest[] = {5, 11, 4};
  for (int Column = 0; Column < 3; ++Column) {
    EXPECT_FLOAT_EQ(Form.DiagramViewBars[0]->dataProxy()->itemAt(0, Column)->value(),
                    static_cast<float>(Newest[Column]));
    EXPECT_FLOAT_EQ(Form.DiagramViewBars[1]->dataProxy()->itemAt(0, Column)->value(),
                    static_cast<float>(Oldest[Column]));
  }
  // Each bar carries its value: six marks, two at each place.
  std::map<int, std::vector<std::string>> Marks;
  for (QCustom3DItem* Item : Form.DiagramViewChart->customItems())
    if (auto* Mark = qobject_cast<QCustom3DLabel*>(Item))
      Marks[static_cast<int>(std::lround(Mark->position().x()))].push_back(
          Mark->text().toStdString());
  ASSERT_EQ(Marks.size(), 3u);
  for (int Column = 0; Column < 3; ++Column) {
    std::vector<std::string> Expected{std::to_string(Newest[Column]),
                                      std::to_string(Oldest[Column])};
    std::sort(Expected.begin(), Expected.end());
    std::sort(Marks[Column].begin(), Marks[Column].end());
    EXPECT_EQ(Marks[Column], Expected) << Column;
  }
  // Both bars of a place are seen: the chart shows about as much red as the newest acts alone,
  // whose bars are as wide as the two together.
  const std::vector<double> Both = SettledCover(Form);
  platform::db::Dataset NewestOnly = results_test::MakeResultRows();
  AddResultRow(NewestOnly, "P1", "Иванов", "T1", "Тест", "1", "Шкала", 2, 6, 0, 12);
  AddResultRow(NewestOnly, "P2", "Петров", "T1", "Тест", "1", "Шкала", 2, 12, 0, 12);
  AddResultRow(NewestOnly, "P3", "Сидоров", "T1", "Тест", "1", "Шкала", 2, 5, 0, 12);
  const std::vector<double> Alone = CoverOf(NewestOnly, Form.size(), "chart-newest-acts.png");
  EXPECT_GT(Both[0], 0.75 * Alone[0]);  // the older bars alone would give about half
}

// An employee's act Act in scale Scale: every ten acts in a row run through 1..10.
int ActValue(int Person, int Scale, int Act) {
  return 1 + (Act + Person + Scale) % 10;
}

// "All results" of Employees employees with Acts acts each in every one of Scales scales; with
// Extremes, each employee has two acts a scale instead: the highest and the lowest of his Acts.
platform::db::Dataset ManyActs(int Employees, int Acts, int Scales, bool Extremes) {
  platform::db::Dataset Rows = results_test::MakeResultRows();
  for (int Person = 0; Person < Employees; ++Person)
    for (int Scale = 1; Scale <= Scales; ++Scale) {
      std::vector<int> Values;
      for (int Act = 0; Act < Acts; ++Act)
        Values.push_back(ActValue(Person, Scale, Act));
      if (Extremes) {
        const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
        Values = {*High, *Low};
      }
      for (std::size_t Act = 0; Act < Values.size(); ++Act)
        results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                   "Сотрудник " + std::to_string(Person), "T1", "Тест",
                                   std::to_string(Scale), "Шкала " + std::to_string(Scale),
                                   static_cast<int>(Act) + 1, Values[Act], 0, 10);
    }
  return Rows;
}

// "All results" of one employee with many acts in one test and scale, or of a few: the acts of
// an employee stand side by side in his place while each bar is at least two pixels wide; more,
// and his place shows the highest and the lowest of them. A set of bars for each act made 1,000
// acts a thousand sets (28 s, hundreds of MB) and one solid block in which no value could be
// told. The table at the chart's default size and a large one: the sets are bounded, each
// place holds its employee's extremes, and the merged chart shows as much of each series'
// colour as the same employees with two acts a scale, their extremes.
TEST(QuizaDiagramViewForm, AnEmployeesManyActsShowTheirExtremesAtEverySize) {
  backoffice_test::App();
  struct Shape {
    int Employees;
    int Acts;
    int Scales;
  };
  const Shape Shapes[] = {{1, 2, 1},    {1, 40, 1},  {1, 300, 1},
                          {1, 1000, 1}, {2, 500, 1}, {2, 100, 3}};
  platform::db::Dataset First = ManyActs(1, 2, 1, false);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  for (const QSize Size : {Form.size(), QSize(1100, 700)}) {
    // The cover of each employees' and scales' two extremes, drawn once for the shapes that
    // share them.
    std::map<std::pair<int, int>, std::vector<double>> ExtremesOf;
    for (const Shape& S : Shapes) {
      platform::db::Dataset Rows = ManyActs(S.Employees, S.Acts, S.Scales, false);
      if (Form.size() != Size) {
        Form.resize(Size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      }
      Form.SetResultDataSet(&Rows);
      Form.Rebuild();
      const std::string Case = std::to_string(Size.width()) + ": " + std::to_string(S.Employees) +
                               " x " + std::to_string(S.Acts) + " x " + std::to_string(S.Scales);
      const QBarDataProxy* Proxy = Form.DiagramViewBars.at(0)->dataProxy();
      ASSERT_EQ(Proxy->columnLabels().size(), S.Employees) << Case;
      ASSERT_EQ(Proxy->rowCount(), S.Scales) << Case;
      const double Bar = quiza_diagram::PixelsPerPlace(Form.DiagramViewChartContainer->width(),
                                                       Form.Zoom(), S.Employees, S.Scales) *
                         quiza_diagram::kBarShareOfPlace / S.Acts;
      if (S.Acts <= 2 || Bar >= quiza_diagram::kLeastBarPixels) {
        // Every act a bar of its own, in the order the list gives them, each wide enough: no
        // more sets than bars of that width fit across the graph.
        ASSERT_EQ(Form.DiagramViewBars.size(), static_cast<std::size_t>(S.Acts)) << Case;
        for (int Act = 0; Act < S.Acts; ++Act)
          for (int Scale = 1; Scale <= S.Scales; ++Scale)
            for (int Person = 0; Person < S.Employees; ++Person)
              ASSERT_FLOAT_EQ(Form.DiagramViewBars[static_cast<std::size_t>(Act)]
                                  ->dataProxy()
                                  ->itemAt(Scale - 1, Person)
                                  ->value(),
                              static_cast<float>(ActValue(Person, Scale, Act)))
                  << Case << " act " << Act;
        continue;
      }
      // Too many to be seen side by side: two sets, each employee's highest and lowest.
      ASSERT_EQ(Form.DiagramViewBars.size(), 2u) << Case;
      for (int Scale = 1; Scale <= S.Scales; ++Scale)
        for (int Person = 0; Person < S.Employees; ++Person) {
          EXPECT_FLOAT_EQ(Form.DiagramViewBars[0]->dataProxy()->itemAt(Scale - 1, Person)->value(),
                          10.0f)
              << Case;
          EXPECT_FLOAT_EQ(Form.DiagramViewBars[1]->dataProxy()->itemAt(Scale - 1, Person)->value(),
                          1.0f)
              << Case;
        }
      const std::vector<double> Cover = SettledCover(Form);
      SavePicture(
          Form, QString("chart-acts-%1-%2-%3.png").arg(S.Employees).arg(S.Acts).arg(Size.width()));
      std::vector<double>& Extremes = ExtremesOf[{S.Employees, S.Scales}];
      if (Extremes.empty()) {
        platform::db::Dataset Two = ManyActs(S.Employees, 10, S.Scales, true);
        Extremes = CoverIn(Form, Two, Size);
        ASSERT_EQ(Form.DiagramViewBars.size(), 2u) << Case;
      }
      for (std::size_t Series = 0; Series < std::min<std::size_t>(2, S.Scales); ++Series) {
        ASSERT_GT(Extremes[Series], 0.002) << Case << " series " << Series;
        EXPECT_GT(Cover[Series], 0.8 * Extremes[Series]) << Case << " series " << Series;
        EXPECT_LT(Cover[Series], 1.25 * Extremes[Series]) << Case << " series " << Series;
      }
    }
  }
}

// What a bar stands for, as the data says it: the values of the employees and acts of Rows in
// series Row that fall into Place when their Columns are drawn in Places.
std::vector<double> ValuesOfPlace(const platform::db::Dataset& Rows, int Columns, int Places,
                                  int Row, int Place) {
  std::vector<double> Values;
  std::map<std::string, int> Columns_;
  for (std::size_t At = 0; At < Rows.RecordCount(); ++At) {
    const std::string Person = Rows.ValueAt(At, Rows.FieldIndex("PERSON_ID")).AsString();
    const int Column = Columns_.emplace(Person, static_cast<int>(Columns_.size())).first->second;
    if (Rows.ValueAt(At, Rows.FieldIndex("TESTRATING_ID")).AsString() != std::to_string(Row + 1) ||
        quiza_diagram::PlaceOf(Column, Columns, Places) != Place)
      continue;
    Values.push_back(
        static_cast<double>(Rows.ValueAt(At, Rows.FieldIndex("ACTRATING_VALUE")).AsInteger()));
  }
  return Values;
}

// The marks and the selected bar's label say what each bar stands for: one act's value; where a
// place stands for one employee's many acts or for several employees, which extreme of them the
// bar is ("макс. 10", "мин. 1"), or the one value where they are all equal. Merged bars once
// claimed a single result. The table: one act, two acts of one employee, many acts of one
// employee (different and all equal), many employees in every pixel column, at the chart's
// default size and a large one, in one window.
TEST(QuizaDiagramViewForm, MarksAndLabelsSayWhatEachBarStandsFor) {
  backoffice_test::App();
  struct Shape {
    const char* Name;
    int Employees;
    int Acts;
    int Scales;
    bool Equal;   // every act of the same value, 7
    bool Marked;  // marks fit at both sizes
  };
  const Shape Shapes[] = {{"one act", 1, 1, 1, false, true},
                          {"two acts", 1, 2, 1, false, true},
                          {"many acts", 1, 300, 1, false, true},
                          {"many equal acts", 1, 300, 1, true, true},
                          {"many employees a pixel", 5000, 1, 2, false, false}};
  const auto Make = [](const Shape& S) {
    platform::db::Dataset Rows = results_test::MakeResultRows();
    for (int Person = 0; Person < S.Employees; ++Person)
      for (int Scale = 1; Scale <= S.Scales; ++Scale)
        for (int Act = 0; Act < S.Acts; ++Act)
          results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                     "Сотрудник " + std::to_string(Person), "T1", "Тест",
                                     std::to_string(Scale), "Шкала " + std::to_string(Scale),
                                     Act + 1, S.Equal ? 7 : ActValue(Person, Scale, Act), 0, 10);
    return Rows;
  };
  // The words for a bar over Values: which extreme, unless they are one value.
  const auto Says = [](const std::vector<double>& Values, int Set, bool Merged) {
    const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
    if (!Merged || *Low == *High)
      return QString::number(Set == 1 && Merged ? *Low : Merged ? *High : Values[0]);
    return Set == 0 ? "макс. " + QString::number(*High) : "мин. " + QString::number(*Low);
  };
  platform::db::Dataset First = Make(Shapes[0]);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  for (const QSize Size : {Form.size(), QSize(1400, 900)})
    for (const Shape& S : Shapes) {
      platform::db::Dataset Rows = Make(S);
      if (Form.size() != Size) {
        Form.resize(Size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      }
      Form.SetResultDataSet(&Rows);
      Form.Rebuild();
      const std::string Case = std::to_string(Size.width()) + ": " + S.Name;
      const QBarDataProxy* Proxy = Form.DiagramViewBars.at(0)->dataProxy();
      const int Places = static_cast<int>(Proxy->columnLabels().size());
      const bool Merged = S.Acts > 2 || Places < S.Employees;
      ASSERT_EQ(Form.DiagramViewBars.size(), Merged ? 2u : static_cast<std::size_t>(S.Acts))
          << Case;

      // The marks, by series and place: each says what its bar's place holds.
      std::map<std::pair<int, int>, std::multiset<QString>> Marks;
      for (QCustom3DItem* Item : Form.DiagramViewChart->customItems())
        if (auto* Mark = qobject_cast<QCustom3DLabel*>(Item))
          Marks[{static_cast<int>(std::lround(Mark->position().z())),
                 static_cast<int>(std::lround(Mark->position().x()))}]
              .insert(Mark->text());
      EXPECT_EQ(!Marks.empty(), S.Marked) << Case;
      for (const auto& [At, Texts] : Marks) {
        const std::vector<double> Values =
            ValuesOfPlace(Rows, S.Employees, Places, At.first, At.second);
        ASSERT_FALSE(Values.empty()) << Case;
        std::multiset<QString> Expected;
        if (!Merged)
          for (const double Value : Values)
            Expected.insert(QString::number(Value));
        else if (*std::min_element(Values.begin(), Values.end()) ==
                 *std::max_element(Values.begin(), Values.end()))
          Expected.insert(Says(Values, 0, true));
        else
          Expected = {Says(Values, 0, true), Says(Values, 1, true)};
        EXPECT_EQ(Texts, Expected)
            << Case << " " << At.first << "," << At.second << ": "
            << QStringList(Texts.begin(), Texts.end()).join(" | ").toStdString();
      }

      // A selected bar of every set, at the first, a middle and the last place of each series.
      for (std::size_t Set = 0; Set < Form.DiagramViewBars.size(); ++Set)
        for (int Row = 0; Row < S.Scales; ++Row)
          for (const int Place : std::set<int>{0, Places / 2, Places - 1}) {
            QBar3DSeries* Bars = Form.DiagramViewBars[Set];
            Bars->setSelectedBar(QPoint(Row, Place));
            const std::vector<double> Values = ValuesOfPlace(Rows, S.Employees, Places, Row, Place);
            const QString Wanted =
                Merged ? Says(Values, static_cast<int>(Set), true) : QString::number(Values[Set]);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Bars->itemLabel() == Wanted; }, 2000))
                << Case << " set " << Set << " at " << Row << "," << Place << ": "
                << Bars->itemLabel().toStdString() << " for " << Wanted.toStdString();
          }
      Form.DiagramViewBars[0]->setSelectedBar(QBar3DSeries::invalidSelectionPosition());
    }
}

// The zoom and the window's size carry an employee's many acts across the width where they can
// be told apart: side by side where they fit, his highest and lowest where they do not, and back,
// each time with the right values; with few employees over many scales as with one employee.
TEST(QuizaDiagramViewForm, ZoomAndSizeCarryManyActsAcrossTheirWidth) {
  backoffice_test::App();
  struct Shape {
    int Employees;
    int Acts;
    int Scales;
    bool Crosses;  // whether the zoom's and the size's range take it across
  };
  // Over 35 scales the places are too narrow for six acts at any zoom: always the extremes.
  for (const Shape S : {Shape{1, 40, 1, true}, Shape{2, 6, 35, false}}) {
    platform::db::Dataset Rows = ManyActs(S.Employees, S.Acts, S.Scales, false);
    TQuizaDiagramViewForm Form;
    Form.SetResultDataSet(&Rows);
    ShowAndWait(Form);
    const std::string Shape = std::to_string(S.Employees) + " x " + std::to_string(S.Acts) + " x " +
                              std::to_string(S.Scales);
    bool SawApart = false;
    bool SawMerged = false;
    const auto Check = [&](const std::string& Case) {
      const bool Fit = quiza_diagram::BarsFit(Form.DiagramViewChartContainer->width(), Form.Zoom(),
                                              S.Employees, S.Scales, S.Acts);
      (Fit ? SawApart : SawMerged) = true;
      ASSERT_EQ(Form.DiagramViewBars.size(), static_cast<std::size_t>(Fit ? S.Acts : 2))
          << Shape << " " << Case;
      for (int Scale = 1; Scale <= S.Scales; ++Scale)
        for (int Person = 0; Person < S.Employees; ++Person) {
          const auto Value = [&](std::size_t Set) {
            return Form.DiagramViewBars[Set]->dataProxy()->itemAt(Scale - 1, Person)->value();
          };
          if (Fit) {
            for (int Act = 0; Act < S.Acts; ++Act)
              ASSERT_FLOAT_EQ(Value(static_cast<std::size_t>(Act)),
                              static_cast<float>(ActValue(Person, Scale, Act)))
                  << Shape << " " << Case;
            continue;
          }
          int High = 0;
          int Low = 11;
          for (int Act = 0; Act < S.Acts; ++Act)
            High = std::max(High, ActValue(Person, Scale, Act)),
            Low = std::min(Low, ActValue(Person, Scale, Act));
          ASSERT_FLOAT_EQ(Value(0), static_cast<float>(High)) << Shape << " " << Case;
          ASSERT_FLOAT_EQ(Value(1), static_cast<float>(Low)) << Shape << " " << Case;
        }
    };
    for (const int Zoom : {100, 20, 200, 100}) {
      Form.DiagramViewZoomScrollBar->setValue(Zoom);
      Check("zoom " + std::to_string(Zoom));
    }
    EXPECT_EQ(SawApart, S.Crosses) << Shape << " zoom";
    EXPECT_TRUE(SawMerged) << Shape << " zoom";
    // At a small zoom, the window's width alone carries them across.
    SawApart = SawMerged = false;
    Form.DiagramViewZoomScrollBar->setValue(30);
    const QSize Least = Form.minimumSize().expandedTo(Form.minimumSizeHint());
    for (const QSize Size : {Least, QSize(1500, 900), Least}) {
      Form.resize(Size);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      QTest::qWait(50);
      Check("size " + std::to_string(Size.width()));
    }
    EXPECT_EQ(SawApart, S.Crosses) << Shape << " size";
    EXPECT_TRUE(SawMerged) << Shape << " size";
  }
}

// Rows as another program stores them: a name that is not UTF-8, no name, an empty one, one name
// on two employees, texts and a real in the number columns. Every point is named after its own
// record's name through a reload of the chart and its closing and opening again.
TEST(QuizaDiagramViewForm, OtherSystemsRowsKeepTheirNamesThroughReloads) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  const std::string NotUtf8 =
      "\xC0\xFF\xEE"
      "A";
  const std::string Long(40, 'x');
  struct Row {
    std::string Person;
    platform::db::Value Name;
    platform::db::Value ActId;
    platform::db::Value Value;
  };
  const std::vector<Row> Table = {
      {"P1", NotUtf8, 1, 5},
      {"P2", platform::db::Value(), 1, "nan"},
      {"P3", "", 1, "abc"},
      {"P4", "Иванов", 1, 9},
      {"P5", "Иванов", 1, 3.7},
      {"P4", "Иванов", "007x", Long},
      {"P6", Long + Long + Long, 2, "1a"},
  };
  for (const Row& Cells : Table) {
    std::vector<platform::db::Value> Values(Rows.FieldCount());
    Values[Rows.FieldIndex("PERSON_ID")] = Cells.Person;
    Values[Rows.FieldIndex("PERSON_FULLNAME")] = Cells.Name;
    Values[Rows.FieldIndex("TEST_ID")] = "T1";
    Values[Rows.FieldIndex("TEST_DESC_C")] = "Тест А";
    Values[Rows.FieldIndex("TESTRATING_ID")] = "1";
    Values[Rows.FieldIndex("TESTRATING_DESC_C")] = "Память";
    Values[Rows.FieldIndex("ACT_ID")] = Cells.ActId;
    Values[Rows.FieldIndex("ACTRATING_VALUE")] = Cells.Value;
    Values[Rows.FieldIndex("ACTRATING_MINVALUE")] = 0;
    Values[Rows.FieldIndex("ACTRATING_MAXVALUE")] = 10;
    Rows.AppendRow(std::move(Values));
  }
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  const auto Check = [&](const char* When) {
    ASSERT_EQ(Form.Results.size(), Table.size()) << When;
    const std::vector<std::string> Names = {NotUtf8,           "", "", "Иванов", "Иванов", "Иванов",
                                            Long + Long + Long};
    for (std::size_t At = 0; At < Table.size(); ++At)
      EXPECT_EQ(Form.Results[At].PersonFullName, Names[At]) << When << " " << At;
    // A place per employee: his two rows share it, two employees of one name have one each.
    EXPECT_EQ(Form.Results[3].PersonIndex, Form.Results[5].PersonIndex) << When;
    EXPECT_NE(Form.Results[3].PersonIndex, Form.Results[4].PersonIndex) << When;
    EXPECT_NE(Form.Results[1].PersonIndex, Form.Results[2].PersonIndex) << When;
    ASSERT_EQ(Form.SeriesList.size(), 1u) << When;
    // A point for each row with a number, named after its own row.
    const std::vector<QuizaDiagramPoint>& Points = Form.SeriesList[0]->Points;
    std::size_t Point = 0;
    for (std::size_t At = 0; At < Table.size(); ++At) {
      if (!Form.Results[At].HasValue)
        continue;
      ASSERT_LT(Point, Points.size()) << When;
      EXPECT_EQ(std::string(Points[Point++].Label), Names[At]) << When << " " << At;
    }
    EXPECT_EQ(Point, Points.size()) << When;
    EXPECT_GE(Point, 2u) << When;
  };
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 60000));
  Check("opened");
  Form.Rebuild();
  Form.Rebuild();
  Check("reloaded");
  Form.accept();
  EXPECT_TRUE(Form.Results.empty());
  EXPECT_TRUE(Form.SeriesList.empty());
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 60000));
  Check("opened again");
}

// A list whose values are all texts: the employees and the series are there, no bar and no mark,
// and the value axis still has a range.
TEST(QuizaDiagramViewForm, AListOfTextsGivesPlacesWithoutBars) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  const char* Texts[] = {"nan", "abc", "", " 5"};
  for (int Person = 0; Person < 4; ++Person) {
    results_test::AddResultRow(Rows, "P" + std::to_string(Person), "Иванов", "T1", "Тест", "1",
                               "Шкала", 1, 0, 0, 10);
    Rows.Last();
    Rows.Edit();
    Rows.Set("ACTRATING_VALUE", platform::db::Value(std::string(Texts[Person])));
    Rows.Post();
  }
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_EQ(Form.Results.size(), 4u);
  ASSERT_EQ(Form.SeriesList.size(), 1u);
  EXPECT_TRUE(Form.SeriesList[0]->Points.empty());
  for (const QuizaDiagramActResultType& Result : Form.Results)
    EXPECT_FALSE(Result.HasValue);
  EXPECT_EQ(Form.DiagramViewLegend->count(), 1);
  for (QCustom3DItem* Item : Form.DiagramViewChart->customItems())
    EXPECT_EQ(qobject_cast<QCustom3DLabel*>(Item), nullptr);
  EXPECT_LT(Form.DiagramViewChart->valueAxis()->min(), Form.DiagramViewChart->valueAxis()->max());
}

// Rows another system stored: employees without a key (NULL or an empty PERSON_ID) are told
// apart by their names, not heaped on one place; a real value is a bar of its height, and its
// selected bar says the value its mark and the grid show, not its whole part.
TEST(QuizaDiagramViewForm, KeylessEmployeesAndRealValuesKeepTheirOwn) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  struct Row {
    const char* Name;
    bool NullId;
    double Value;
  };
  const Row Stored[] = {{"Андреев", true, 3.5},
                        {"Борисов", true, 4},
                        {"Андреев", true, 2},
                        {"Васильев", false, 1},
                        {"Григорьев", false, 5}};
  for (const Row& R : Stored) {
    results_test::AddResultRow(Rows, "", R.Name, "T1", "Тест", "1", "Шкала", 1, 0, 0, 10);
    Rows.Last();
    Rows.Edit();
    if (R.NullId)
      Rows.Set("PERSON_ID", platform::db::Value());
    Rows.Set("ACTRATING_VALUE", platform::db::Value(R.Value));
    Rows.Post();
  }
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_EQ(Form.Results.size(), 5u);
  // Андреев twice, Борисов, and the two with an empty key by their names.
  const unsigned Places[] = {0, 1, 0, 2, 3};
  for (std::size_t At = 0; At < 5; ++At)
    EXPECT_EQ(Form.Results[At].PersonIndex, Places[At]) << At;
  ASSERT_FALSE(Form.DiagramViewBars.empty());
  QBar3DSeries* Bars = Form.DiagramViewBars[0];
  EXPECT_EQ(Bars->dataProxy()->columnLabels(),
            (QStringList{"Андреев", "Борисов", "Васильев", "Григорьев"}));
  EXPECT_FLOAT_EQ(Bars->dataProxy()->itemAt(0, 0)->value(), 3.5f);
  bool Marked = false;
  for (QCustom3DItem* Item : Form.DiagramViewChart->customItems())
    if (auto* Mark = qobject_cast<QCustom3DLabel*>(Item))
      Marked = Marked || Mark->text() == "3.5";
  EXPECT_TRUE(Marked);
  Bars->setSelectedBar(QPoint(0, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Bars->itemLabel() == "3.5"; }, 2000))
      << Bars->itemLabel().toStdString();
}

// Another system's register gave two employees one key: each keeps a place of his own, and his
// selected bar is named after him, not after the other; one employee's acts share his place.
TEST(QuizaDiagramViewForm, TwoEmployeesOfOneKeyHaveAPlaceEach) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  results_test::AddResultRow(Rows, "7", "Андреев", "T1", "Тест", "1", "Шкала", 1, 3, 0, 10);
  results_test::AddResultRow(Rows, "7", "Борисов", "T1", "Тест", "1", "Шкала", 2, 4, 0, 10);
  results_test::AddResultRow(Rows, "7", "Андреев", "T1", "Тест", "1", "Шкала", 3, 5, 0, 10);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_EQ(Form.Results.size(), 3u);
  EXPECT_EQ(Form.Results[0].PersonIndex, 0u);
  EXPECT_EQ(Form.Results[1].PersonIndex, 1u);
  EXPECT_EQ(Form.Results[2].PersonIndex, 0u);
  ASSERT_FALSE(Form.DiagramViewBars.empty());
  QBar3DSeries* Bars = Form.DiagramViewBars[0];
  ASSERT_EQ(Bars->dataProxy()->columnLabels(), (QStringList{"Андреев", "Борисов"}));
  Bars->setSelectedBar(QPoint(0, 1));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Form.DiagramViewChart->columnAxis()->labels().value(1) == "Борисов"; }, 2000));
  EXPECT_FLOAT_EQ(Bars->dataProxy()->itemAt(0, 1)->value(), 4.0f);
}

// Reals at the ends of a double, a signed zero and an integer beyond 32 bits: each a bar within the
// value axis, the integer at its own height (its mark says what the grid shows), the reals beyond
// the chart's range at its ends, and an employee whose every act is a text keeps his place.
TEST(QuizaDiagramViewForm, ExtremeRealsStandWithinTheAxis) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  const platform::db::Value Stored[] = {
      platform::db::Value(1e308), platform::db::Value(-1e308),
      platform::db::Value(-0.0),  platform::db::Value(std::string("abc")),
      platform::db::Value(3.5),   platform::db::Value(9200000000000000000LL)};
  int Person = 0;
  for (const platform::db::Value& V : Stored) {
    results_test::AddResultRow(Rows, std::to_string(Person), "P" + std::to_string(Person), "T1",
                               "Тест", "1", "Шкала", 1, 0, 0, 10);
    ++Person;
    Rows.Last();
    Rows.Edit();
    Rows.Set("ACTRATING_VALUE", V);
    Rows.Post();
  }
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_FALSE(Form.DiagramViewBars.empty());
  const QBarDataProxy* Proxy = Form.DiagramViewBars[0]->dataProxy();
  ASSERT_EQ(Proxy->columnLabels().size(), 6);
  const QValue3DAxis* Axis = Form.DiagramViewChart->valueAxis();
  EXPECT_TRUE(std::isfinite(Axis->min()) && std::isfinite(Axis->max()));
  for (int Column : {0, 1, 2, 4, 5}) {
    const float Value = Proxy->itemAt(0, Column)->value();
    EXPECT_LE(Axis->min(), Value) << Column;
    EXPECT_GE(Axis->max(), Value) << Column;
  }
  EXPECT_FLOAT_EQ(Proxy->itemAt(0, 0)->value(), static_cast<float>(quiza_diagram::kFarthestValue));
  EXPECT_FLOAT_EQ(Proxy->itemAt(0, 1)->value(), static_cast<float>(-quiza_diagram::kFarthestValue));
  EXPECT_FLOAT_EQ(Proxy->itemAt(0, 5)->value(), 9.2e18f);
  EXPECT_EQ(
      quiza_diagram::MarkText(Form.SeriesList[0]->Points.back().Y, quiza_diagram::BarKind::Value),
      "9.2e+18");
  EXPECT_EQ(Form.SeriesList[0]->Points.size(), 5u);
}

// The value axis's labels of far values are short and each says its step's own value: 9.2e18
// beside 5 and 10, -9.2e18, reals beyond the farthest value, and small values as before. Printed
// in full, the labels ran to 31 digits whose last ones single precision gave at random
// (9999999980506447872 for 1e19), and 219902326784 stood where 0 belongs.
TEST(QuizaDiagramViewForm, FarValuesGiveShortAxisLabels) {
  backoffice_test::App();
  using platform::db::Value;
  struct Shape {
    const char* Name;
    std::vector<Value> Values;  // an employee each
    std::string Labels;         // the value axis's
  };
  const Shape Shapes[] = {{"9.2e18 beside 5 and 10",
                           {Value(5LL), Value(10LL), Value(9200000000000000000LL)},
                           "0|2e+18|4e+18|6e+18|8e+18|1e+19"},
                          {"-9.2e18",
                           {Value(5LL), Value(10LL), Value(-9200000000000000000LL)},
                           "-1e+19|-7.5e+18|-5e+18|-2.5e+18|0|2.5e+18"},
                          {"reals beyond the farthest",
                           {Value(1e29), Value(1e31), Value(-1e31)},
                           "-1.5e+30|-1e+30|-5e+29|0|5e+29|1e+30|1.5e+30"},
                          {"small values", {Value(-10LL), Value(2.5)}, "-15|-10|-5|0|5"}};
  TQuizaDiagramViewForm Form;
  platform::db::Dataset First = results_test::MakeResultRows();
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  for (const Shape& S : Shapes) {
    platform::db::Dataset Rows = results_test::MakeResultRows();
    int Person = 0;
    for (const Value& V : S.Values) {
      results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                 "Сотрудник " + std::to_string(Person), "T1", "Тест", "1", "Шкала",
                                 1, 0, 0, 10);
      ++Person;
      Rows.Last();
      Rows.Edit();
      Rows.Set("ACTRATING_VALUE", V);
      Rows.Post();
    }
    Form.SetResultDataSet(&Rows);
    Form.Rebuild();
    EXPECT_EQ(Form.DiagramViewChart->valueAxis()->labels().join("|").toStdString(), S.Labels)
        << S.Name;
  }
}

TEST(QuizaDiagramViewForm, AnEmptyListGivesAnEmptyChart) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form, 60000));
  EXPECT_TRUE(Form.Results.empty());
  EXPECT_TRUE(Form.SeriesList.empty());
  EXPECT_TRUE(Form.DiagramViewChart->seriesList().isEmpty());
  EXPECT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
}

// The analysis of a company whose results another system stored, on both databases, and its
// chart opened by its button.
class ChartOfStoredValues : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<results_test::ResultsDatabase>(GetParam());
    CreateQuizaActResultDataModule();
  }
  void TearDown() override { Db.reset(); }
  std::unique_ptr<results_test::ResultsDatabase> Db;
};

// Clicks the window's chart button and runs Check on the chart while it is shown.
void WithChart(QPushButton* Button, const std::function<void(TQuizaDiagramViewForm&)>& Check) {
  bool Checked = false;
  QTimer Poll;
  Poll.setInterval(20);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Chart = dynamic_cast<TQuizaDiagramViewForm*>(QApplication::activeModalWidget());
    if (!Chart)
      return;
    Poll.stop();
    if (QTest::qWaitForWindowExposed(Chart, 60000) &&
        QTest::qWaitFor([&] { return Chart->DiagramViewChart->isExposed(); }, 60000)) {
      Check(*Chart);
      Checked = true;
    }
    Chart->reject();
  });
  Poll.start();
  results_test::Click(Button);
  EXPECT_TRUE(Checked);
}

// Opens the chart by Button and checks it against the grid's rows: a value is drawn exactly where
// the grid shows a number, at that number, and each employee has a place of his own.
void ExpectTheChartOfTheGrid(const platform::db::Dataset& Rows, QPushButton* Button, bool SQLite) {
  using backoffice_test::OtherSystemCompany;
  const std::size_t Value = Rows.FieldIndex("ACTRATING_VALUE");
  const std::size_t Person = Rows.FieldIndex("PERSON_ID");
  const std::size_t Name = Rows.FieldIndex("PERSON_FULLNAME");
  const std::vector<std::size_t> Visible = platform::db::VisibleRows(Rows);
  ASSERT_GE(Visible.size(),
            OtherSystemCompany::Values().size() + OtherSystemCompany::MoreValues().size());
  WithChart(Button, [&](TQuizaDiagramViewForm& Chart) {
    ASSERT_EQ(Chart.Results.size(), Visible.size());
    // Each row's point, as the grid shows its value: (name, value) of the numbers.
    std::multiset<std::pair<std::string, double>> Numbers;
    std::set<std::string> Ids;
    for (std::size_t At = 0; At < Visible.size(); ++At) {
      const platform::db::Value& Shown = Rows.ValueAt(Visible[At], Value);
      const std::string Id = Rows.ValueAt(Visible[At], Person).AsString();
      Ids.insert(Id);
      const bool Number = Shown.IsInteger() || Shown.IsFloat();
      SCOPED_TRACE(Id + " '" + Shown.AsString().substr(0, 20) + "'");
      EXPECT_EQ(Chart.Results[At].HasValue, Number);
      if (!Number)
        continue;
      const double Expected = std::clamp<double>(Shown.AsFloat(), -quiza_diagram::kFarthestValue,
                                                 quiza_diagram::kFarthestValue);
      Numbers.insert({Rows.ValueAt(Visible[At], Name).AsString(), Expected});
    }
    std::multiset<std::pair<std::string, double>> Drawn;
    for (const QuizaDiagramSeries* Series : Chart.SeriesList)
      for (const QuizaDiagramPoint& Point : Series->Points)
        Drawn.insert({std::string(Point.Label), Point.Y});
    EXPECT_EQ(Drawn, Numbers);
    // No bar at all for the employees whose one value is a text on either engine.
    for (const char* Text :
         {"Сотрудник X4", "Сотрудник X5", "Сотрудник X6", "Сотрудник X8", "Сотрудник Y10"})
      EXPECT_EQ(Drawn.count({Text, 0.0}), 0u) << Text;
    // ' 5' (Y4, one of the two "Тёзка Иван") is a text as PostgreSQL stored it, a number as
    // SQLite's integer column made it; '007x' (Y3) a text on both.
    std::size_t Namesakes = 0;
    for (const auto& [Label, Y] : Drawn)
      Namesakes += Label == "Тёзка Иван" ? 1 : 0;
    EXPECT_EQ(Namesakes, SQLite ? 1u : 0u);
    // A place per employee, not per name.
    std::set<unsigned> Places;
    std::set<unsigned> NamesakePlaces;
    for (const QuizaDiagramActResultType& Result : Chart.Results) {
      Places.insert(Result.PersonIndex);
      if (Result.PersonFullName == "Тёзка Иван")
        NamesakePlaces.insert(Result.PersonIndex);
    }
    EXPECT_EQ(Places.size(), Ids.size());
    EXPECT_EQ(NamesakePlaces.size(), 2u);
  });
}

// A value is drawn exactly where the grid shows a number, at that number: a stored text (' 5'
// on PostgreSQL, 'nan', 'abc', '1a', '', 40 characters) gets no bar, where it got one of 0 or of
// its lax reading. Two employees of one name ("Тёзка Иван") have a place each.
TEST_P(ChartOfStoredValues, AValueIsABarOnlyWhereTheGridShowsANumber) {
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  using backoffice_test::OtherSystemCompany;
  OtherSystemCompany::Add(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
  OtherSystemCompany::AddMore(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
  TQuizaSelectDataForm Analysis;
  Analysis.resize(1000, 700);
  Analysis.show();
  results_test::ClickTab(Analysis.PageControl, 0);
  results_test::MarkAllRows(Analysis.QuizaSelectPersonDataFrame->PersonSourceDBSortGrid);
  results_test::Click(Analysis.QuizaSelectPersonDataFrame->PersonalSourceToResultButton);
  results_test::ClickTab(Analysis.PageControl, 1);
  results_test::MarkAllRows(Analysis.QuizaSelectTestDataFrame->SourceTestsDBSortGrid);
  results_test::Click(Analysis.QuizaSelectTestDataFrame->TestSourceToResultButton);
  results_test::ClickTab(Analysis.PageControl, 2);
  ExpectTheChartOfTheGrid(*Analysis.ActResultGrid->DataSet(), Analysis.ResutGridDiagramButton,
                          SQLite);
}

// The same through the list by tests: all acts of the first test, its chart by its button.
TEST_P(ChartOfStoredValues, TheListsChartDrawsOnlyTheNumbersItShows) {
  const bool SQLite = GetParam() == quiza_test::DbEngine::SQLite;
  using backoffice_test::OtherSystemCompany;
  OtherSystemCompany::Add(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
  OtherSystemCompany::AddMore(QuizaMainDataModule->MainConnection, SQLite, "D1", "T1", "R1");
  TQuizaActResultListForm ByTests;
  ByTests.resize(1000, 700);
  ByTests.show();
  results_test::Click(ByTests.ActDetCtrShowLastCheckBox);  // all acts, not only the last
  ExpectTheChartOfTheGrid(*ByTests.ActResultDetGrid->DataSet(), ByTests.ResutGridDiagramButton,
                          SQLite);
}

INSTANTIATE_TEST_SUITE_P(Db, ChartOfStoredValues, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace

namespace {

// What of a graph a chart window shows besides its values: the value axis, the marks, the
// places and names, and a selected bar.
struct GraphState {
  float Min;
  float Max;
  int Segments;
  QString LabelFormat;
  qsizetype Marks;
  qsizetype Sets;
  qsizetype Places;
  QStringList Names;
  bool Selected;
  bool operator==(const GraphState&) const = default;
};

GraphState StateOf(const TQuizaDiagramViewForm& Form) {
  const QValue3DAxis* Axis = Form.DiagramViewChart->valueAxis();
  bool Selected = false;
  for (const QBar3DSeries* Bars : Form.DiagramViewChart->seriesList())
    Selected |= Bars->selectedBar() != QBar3DSeries::invalidSelectionPosition();
  return {Axis->min(),
          Axis->max(),
          Axis->segmentCount(),
          Axis->labelFormat(),
          Form.DiagramViewChart->customItems().size(),
          Form.DiagramViewChart->seriesList().size(),
          Form.DiagramViewBars.empty()
              ? 0
              : Form.DiagramViewBars[0]->dataProxy()->columnLabels().size(),
          Form.DiagramViewChart->columnAxis()->labels(),
          Selected};
}

std::string Described(const GraphState& State) {
  return std::to_string(State.Min) + ".." + std::to_string(State.Max) + " " +
         std::to_string(State.Segments) + " " + State.LabelFormat.toStdString() + " marks " +
         std::to_string(State.Marks) + " sets " + std::to_string(State.Sets) + " places " +
         std::to_string(State.Places) + " names " + std::to_string(State.Names.size()) +
         (State.Selected ? " selected" : "");
}

// Whether the window's focused widget gives way when its graph takes the keyboard, as a graph's
// holder does (Qt's window container).
bool FocusGoesToTheGraph(TQuizaDiagramViewForm& Form) {
  Form.activateWindow();
  if (!QTest::qWaitForWindowActive(&Form, 10000))
    return false;
  Form.DiagramViewZoomScrollBar->setFocus();
  if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000))
    return false;
  Form.DiagramViewChart->requestActivate();
  if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == Form.DiagramViewChart; },
                       10000))
    return false;
  return QTest::qWaitFor([&] { return QApplication::focusWidget() == nullptr; }, 2000);
}

}  // namespace

// A closed chart window leaves its graph to the next one: the next one shows what a new graph
// shows, whatever the first one showed (large values with marks and a selected bar, at another
// size), for an empty list and for a company's, and its graph's holder still follows the
// keyboard as a new one does.
TEST(QuizaDiagramViewForm, AGraphLeftByAClosedWindowIsAsANewOne) {
  backoffice_test::App();
  platform::db::Dataset Large = results_test::MakeResultRows();
  results_test::AddResultRow(Large, "P1", "Иванов", "T1", "Тест", "1", "Шкала", 1, 4800, 0, 5000);
  results_test::AddResultRow(Large, "P2", "Петров", "T1", "Тест", "1", "Шкала", 1, -900, 0, 5000);
  platform::db::Dataset Empty = results_test::MakeResultRows();
  platform::db::Dataset Many = Company(2500, 2);
  for (platform::db::Dataset* Rows : {&Empty, &Many}) {
    const std::string Case = Rows == &Empty ? "empty" : "company";
    Q3DBars* Left = nullptr;
    {
      // Large, with its marks and a selected bar.
      TQuizaDiagramViewForm First;
      First.resize(1400, 900);
      First.SetResultDataSet(&Large);
      ShowAndWait(First);
      ASSERT_FALSE(First.DiagramViewChart->customItems().isEmpty());
      First.DiagramViewBars[0]->setSelectedBar(QPoint(0, 1));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return First.DiagramViewChart->columnAxis()->labels().contains("Петров"); }, 5000));
      if (Rows == &Empty) {
        ASSERT_TRUE(FocusGoesToTheGraph(First));
      }
      Left = First.DiagramViewChart;
    }
    TQuizaDiagramViewForm Kept;
    Kept.SetResultDataSet(Rows);
    ShowAndWait(Kept);
    ASSERT_EQ(Kept.DiagramViewChart, Left) << Case;  // the graph left by the first window
    // Made while the kept one is shown: a new graph.
    TQuizaDiagramViewForm New;
    New.SetResultDataSet(Rows);
    ShowAndWait(New);
    ASSERT_NE(New.DiagramViewChart, Left) << Case;
    const GraphState Fresh = StateOf(New);
    const GraphState Reused = StateOf(Kept);
    EXPECT_EQ(Reused, Fresh) << Case << ": " << Described(Reused) << " against "
                             << Described(Fresh);
    if (Rows == &Empty) {
      EXPECT_TRUE(FocusGoesToTheGraph(New));
      EXPECT_TRUE(FocusGoesToTheGraph(Kept));
    }
  }
}

// The program quitting while a chart is shown: the chart closes, leaves its graph, and the graph
// is freed before the program's window system goes; a chart opened after that makes a new one.
TEST(QuizaDiagramViewForm, AChartOpenAtQuitLeavesNoGraphBehind) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(2500, 2);
  QPointer<Q3DBars> Graph;
  QPointer<QWidget> Holder;
  bool Seen = false;
  bool Closed = false;
  QTimer::singleShot(0, qApp, [&] {
    TQuizaDiagramViewForm Form;
    Form.SetResultDataSet(&Rows);
    QTimer Poll;
    Poll.setInterval(20);
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      if (!Form.isVisible() || !Form.DiagramViewChart || !Form.DiagramViewChart->isExposed())
        return;
      Poll.stop();
      Graph = Form.DiagramViewChart;
      Holder = Form.DiagramViewChartContainer;
      Seen = true;
      QCoreApplication::quit();
    });
    Poll.start();
    Form.exec();
    Closed = true;
  });
  QTimer Stuck;  // a quit that did not end the loops fails the test instead of hanging it
  Stuck.setSingleShot(true);
  QObject::connect(&Stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  Stuck.start(120000);
  ASSERT_EQ(QApplication::exec(), 0);
  ASSERT_TRUE(Seen);
  EXPECT_TRUE(Closed);
  EXPECT_TRUE(Graph.isNull());
  EXPECT_TRUE(Holder.isNull());

  TQuizaDiagramViewForm Next;
  Next.SetResultDataSet(&Rows);
  ShowAndWait(Next);
  EXPECT_EQ(Next.Results.size(), 5000u);
  EXPECT_FALSE(Next.DiagramViewChart->seriesList().isEmpty());
}

namespace {

// The graphs the program holds, shown or kept.
int GraphsHeld() {
  int Graphs = 0;
  for (QWindow* Window : QGuiApplication::allWindows())
    Graphs += qobject_cast<Q3DBars*>(Window) ? 1 : 0;
  return Graphs;
}

}  // namespace

// The graph a closed window kept is the one the next chart window takes, and it draws as a new
// one: bars, the state of a graph made by the window, the keyboard; freeing the kept graph (as at
// quit) while a window shows its own leaves that one alone.
TEST(QuizaDiagramViewForm, AKeptGraphIsTakenAsANewOneAndFreedAlone) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(12, 1);
  TQuizaDiagramViewForm::FreeSpareGraph();
  const int Before = GraphsHeld();
  Q3DBars* Left = nullptr;
  {
    TQuizaDiagramViewForm Closed;
    Closed.SetResultDataSet(&Rows);
    ShowAndWait(Closed);
    Left = Closed.DiagramViewChart;
  }
  ASSERT_EQ(GraphsHeld(), Before + 1);
  TQuizaDiagramViewForm Taken;
  Taken.SetResultDataSet(&Rows);
  ShowAndWait(Taken);
  EXPECT_EQ(Taken.DiagramViewChart, Left);
  ShownPixels Shown;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (Shown = PixelsOnScreen(Taken, QColor(0, 200, 0))).Bars > 1000; }, 10000))
      << Shown.Bars;
  TQuizaDiagramViewForm::FreeSpareGraph();  // none kept: the shown one stays
  ASSERT_EQ(GraphsHeld(), Before + 1);
  TQuizaDiagramViewForm New;
  New.SetResultDataSet(&Rows);
  ShowAndWait(New);
  EXPECT_EQ(StateOf(Taken), StateOf(New))
      << Described(StateOf(Taken)) << " against " << Described(StateOf(New));
  EXPECT_TRUE(FocusGoesToTheGraph(New));
  EXPECT_TRUE(FocusGoesToTheGraph(Taken));
}

// Chart windows opened and closed again and again, some before their graph drew, then two at
// once, one of them emptied after a company's list: the program keeps one graph for the next
// window besides those shown, and each window draws its bars.
TEST(QuizaDiagramViewForm, WindowsOpenedAndClosedKeepOneGraph) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(12, 1);
  platform::db::Dataset Large = Company(2500, 2);
  platform::db::Dataset Empty = results_test::MakeResultRows();
  TQuizaDiagramViewForm::FreeSpareGraph();
  const int Before = GraphsHeld();
  for (int Round = 0; Round < 15; ++Round) {
    {
      TQuizaDiagramViewForm Form;
      Form.SetResultDataSet(&Rows);
      if (Round % 2) {
        Form.show();
        Form.reject();  // closed with its first frame still to come
      } else {
        // Drawn, also with the graph of a window closed before it drew.
        ShowAndWait(Form);
        ShownPixels Shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (Shown = PixelsOnScreen(Form, QColor(0, 200, 0))).Bars > 1000; }, 10000))
            << "round " << Round << ": " << Shown.Bars;
      }
    }
    ASSERT_EQ(GraphsHeld(), Before + 1) << "round " << Round;
  }
  {
    TQuizaDiagramViewForm First;
    First.SetResultDataSet(&Large);
    ShowAndWait(First);
    TQuizaDiagramViewForm Second;
    Second.SetResultDataSet(&Rows);
    ShowAndWait(Second);
    ASSERT_NE(First.DiagramViewChart, Second.DiagramViewChart);
    ShownPixels Shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (Shown = PixelsOnScreen(Second, QColor(0, 200, 0))).Bars > 1000; }, 10000))
        << Shown.Bars;
    First.SetResultDataSet(&Empty);
    First.Rebuild();
    EXPECT_TRUE(First.DiagramViewChart->seriesList().isEmpty());
    ASSERT_EQ(GraphsHeld(), Before + 2);
  }
  ASSERT_EQ(GraphsHeld(), Before + 1);
}

// Every mark put into the graph is drawn, also over the first and the last place, where the
// bars of a place stand off its middle: the graph draws nothing outside its axes' ranges, and
// the marks of the first set of the first place (Иванов's 7) and of one employee's many acts
// (his highest and his lowest) stood there. The pictures are kept to be looked at.
TEST(QuizaDiagramViewForm, EveryMarkStandsWithinTheAxes) {
  backoffice_test::App();
  platform::db::Dataset Small = Sample();
  platform::db::Dataset Acts = ManyActs(1, 300, 1, false);
  platform::db::Dataset Two = ManyActs(2, 2, 2, false);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Small);
  ShowAndWait(Form);
  for (const QSize Size : {Form.size(), QSize(1100, 700)})
    for (platform::db::Dataset* Rows : {&Small, &Acts, &Two}) {
      if (Form.size() != Size) {
        Form.resize(Size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      }
      Form.SetResultDataSet(Rows);
      Form.Rebuild();
      const std::string Case =
          std::to_string(Size.width()) + ", " + std::to_string(Rows->RecordCount()) + " rows";
      const QList<QCustom3DItem*> Marks = Form.DiagramViewChart->customItems();
      ASSERT_FALSE(Marks.isEmpty()) << Case;
      const QAbstract3DAxis* Columns = Form.DiagramViewChart->columnAxis();
      const QAbstract3DAxis* Series = Form.DiagramViewChart->rowAxis();
      const QAbstract3DAxis* Values = Form.DiagramViewChart->valueAxis();
      for (const QCustom3DItem* Mark : Marks) {
        const QVector3D At = Mark->position();
        EXPECT_TRUE(At.x() >= Columns->min() && At.x() <= Columns->max() &&
                    At.z() >= Series->min() && At.z() <= Series->max() && At.y() >= Values->min() &&
                    At.y() <= Values->max())
            << Case << ": " << qobject_cast<const QCustom3DLabel*>(Mark)->text().toStdString()
            << " at " << At.x() << "," << At.y() << "," << At.z() << " in " << Columns->min()
            << ".." << Columns->max() << ", " << Series->min() << ".." << Series->max() << ", "
            << Values->min() << ".." << Values->max();
      }
      QTest::qWait(500);
      SavePicture(Form,
                  QString("chart-marks-%1-%2.png").arg(Rows->RecordCount()).arg(Size.width()));
    }
}

// The pixels where Mark alone changes the graph's picture: drawn with only it shown, against
// drawn with no mark.
QImage DrawnWithMarks(Q3DBars* Graph, const QList<QCustom3DItem*>& Marks, QCustom3DItem* Shown) {
  for (QCustom3DItem* Mark : Marks)
    Mark->setVisible(Mark == Shown);
  return Graph->renderToImage(0, Graph->size()).convertToFormat(QImage::Format_RGB32);
}

std::vector<QPoint> Footprint(const QImage& Without, const QImage& With) {
  std::vector<QPoint> Pixels;
  for (int Y = 0; Y < With.height(); ++Y) {
    const auto* Bare = reinterpret_cast<const QRgb*>(Without.constScanLine(Y));
    const auto* Marked = reinterpret_cast<const QRgb*>(With.constScanLine(Y));
    for (int X = 0; X < With.width(); ++X)
      if (Marked[X] != Bare[X])
        Pixels.emplace_back(X, Y);
  }
  return Pixels;
}

// An employee's marks stand where none covers another, also where his values are close: his two
// acts, his many acts' highest and lowest ("макс. 10", "мин. 9") and those of two employees'
// many acts, near the floor, below it and at once above and below it, at the chart's default
// size, and the first two at a large one too. Both marks of his place stood at its middle, where
// the lower one's value put it a line below the other's, behind it. In a place between the first
// and the last, his close acts' marks stood side by side over their bars, each wider than its
// bar's share of the place: three employees' three acts. A low mark stood beside a high bar of
// his place, which hid it: the first act's mark at the first place. One window shows them all.
TEST(QuizaDiagramViewForm, AnEmployeesMarksNeverCoverEachOther) {
  backoffice_test::App();
  struct Shape {
    const char* Name;
    int Employees;
    int Acts;
    int High;
    int Low;
    int MarksEach;  // an employee's marks: two for his many acts' highest and lowest
  };
  const Shape Shapes[] = {{"two acts", 1, 2, 8, 7, 2},
                          {"many acts", 1, 300, 10, 9, 2},
                          {"two employees", 2, 300, 6, 5, 2},
                          {"near the floor", 1, 300, 1, 0, 2},
                          {"below the floor", 1, 300, -3, -4, 2},
                          {"across the floor", 1, 2, 1, -1, 2},
                          {"three employees' three acts", 3, 3, 10, 9, 3},
                          // his first act low, his second one high
                          {"a low act before a high one", 3, 2, 1, 10, 2}};
  const auto Make = [](const Shape& S) {
    platform::db::Dataset Rows = results_test::MakeResultRows();
    for (int Person = 0; Person < S.Employees; ++Person)
      for (int Act = 0; Act < S.Acts; ++Act)
        results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                   "Сотрудник " + std::to_string(Person), "T1", "Тест", "1",
                                   "Шкала", Act + 1, Act % 2 == 0 ? S.High : S.Low, -5, 10);
    return Rows;
  };
  platform::db::Dataset First = Make(Shapes[0]);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  std::vector<std::pair<QSize, const Shape*>> Cases;
  for (const Shape& S : Shapes)
    Cases.emplace_back(Form.size(), &S);
  for (const Shape* S : {&Shapes[0], &Shapes[1]})
    Cases.emplace_back(QSize(1100, 700), S);
  for (const auto& [Size, Of] : Cases) {
    const Shape& S = *Of;
    if (Form.size() != Size) {
      Form.resize(Size);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
    }
    platform::db::Dataset Rows = Make(S);
    Form.SetResultDataSet(&Rows);
    Form.Rebuild();
    const std::string Case = std::to_string(Size.width()) + ": " + S.Name;
    const QList<QCustom3DItem*> Marks = Form.DiagramViewChart->customItems();
    ASSERT_EQ(Marks.size(), S.MarksEach * S.Employees) << Case;
    const QImage Bare = DrawnWithMarks(Form.DiagramViewChart, Marks, nullptr);
    std::vector<std::vector<QPoint>> Drawn;
    for (QCustom3DItem* Mark : Marks) {
      Drawn.push_back(Footprint(Bare, DrawnWithMarks(Form.DiagramViewChart, Marks, Mark)));
      EXPECT_GT(Drawn.back().size(), 100u)
          << Case << ": " << qobject_cast<QCustom3DLabel*>(Mark)->text().toStdString();
      std::sort(Drawn.back().begin(), Drawn.back().end(), [](QPoint A, QPoint B) {
        return std::make_pair(A.y(), A.x()) < std::make_pair(B.y(), B.x());
      });
    }
    for (std::size_t One = 0; One < Drawn.size(); ++One)
      for (std::size_t Other = One + 1; Other < Drawn.size(); ++Other) {
        std::vector<QPoint> Both;
        std::set_intersection(Drawn[One].begin(), Drawn[One].end(), Drawn[Other].begin(),
                              Drawn[Other].end(), std::back_inserter(Both), [](QPoint A, QPoint B) {
                                return std::make_pair(A.y(), A.x()) < std::make_pair(B.y(), B.x());
                              });
        EXPECT_TRUE(Both.empty())
            << Case << ": "
            << qobject_cast<QCustom3DLabel*>(Marks[static_cast<int>(One)])->text().toStdString()
            << " and "
            << qobject_cast<QCustom3DLabel*>(Marks[static_cast<int>(Other)])->text().toStdString()
            << " share " << Both.size() << " pixels";
      }
    for (QCustom3DItem* Mark : Marks)
      Mark->setVisible(true);
    if (::testing::Test::HasFailure()) {  // the picture to look at
      QDir().mkpath(QUIZA_ARTIFACTS_DIR);
      Form.DiagramViewChart->renderToImage(0, Form.DiagramViewChart->size())
          .save(QString(QUIZA_ARTIFACTS_DIR) + QString("/chart-close-marks-%1-%2.png")
                                                   .arg(QString(S.Name).replace(' ', '-'))
                                                   .arg(Size.width()));
    }
  }
}

// Marks stood one over the other at a place's middle stay within the value axis, which the graph
// draws nothing outside of: one employee's three or four close acts, and two employees' three.
TEST(QuizaDiagramViewForm, StackedMarksStandWithinTheValueAxis) {
  backoffice_test::App();
  struct Shape {
    const char* Name;
    int Employees;
    std::vector<int> Values;  // by act, the same for each employee
  };
  const Shape Shapes[] = {{"three equal acts", 1, {8, 8, 8}},
                          {"four close acts", 1, {10, 9, 10, 9}},
                          {"three acts of two employees", 2, {5, 5, 5}}};
  const auto Make = [](const Shape& S) {
    platform::db::Dataset Rows = results_test::MakeResultRows();
    for (int Person = 0; Person < S.Employees; ++Person) {
      for (std::size_t Act = 0; Act < S.Values.size(); ++Act)
        results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                   "Сотрудник " + std::to_string(Person), "T1", "Тест", "1",
                                   "Шкала", static_cast<int>(Act) + 1, S.Values[Act], 0, 10);
    }
    return Rows;
  };
  platform::db::Dataset First = Make(Shapes[0]);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  for (const QSize Size : {Form.size(), QSize(1520, 920)})
    for (const Shape& S : Shapes) {
      if (Form.size() != Size) {
        Form.resize(Size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      }
      platform::db::Dataset Rows = Make(S);
      Form.SetResultDataSet(&Rows);
      Form.Rebuild();
      const std::string Case = std::to_string(Size.width()) + ": " + S.Name;
      const QList<QCustom3DItem*> Marks = Form.DiagramViewChart->customItems();
      ASSERT_FALSE(Marks.isEmpty()) << Case;
      const QAbstract3DAxis* Values = Form.DiagramViewChart->valueAxis();
      for (const QCustom3DItem* Mark : Marks)
        EXPECT_TRUE(Mark->position().y() >= Values->min() && Mark->position().y() <= Values->max())
            << Case << ": " << qobject_cast<const QCustom3DLabel*>(Mark)->text().toStdString()
            << " at " << Mark->position().x() << "," << Mark->position().y() << " in "
            << Values->min() << ".." << Values->max();
      QTest::qWait(200);
      SavePicture(Form, QString("chart-stacked-marks-%1-%2.png")
                            .arg(QString(S.Name).replace(' ', '-'))
                            .arg(Size.width()));
    }
}

// The value axis is made longer for marks stood one over the other only where marks are shown:
// a company's list whose employees have two acts each shows too many bars for marks, and its
// values 0 to 9 stand on an axis to 10.
TEST(QuizaDiagramViewForm, TheValueAxisKeepsNoRoomForMarksNotShown) {
  backoffice_test::App();
  platform::db::Dataset Rows = results_test::MakeResultRows();
  for (int Person = 0; Person < 500; ++Person)
    for (int Act = 1; Act <= 2; ++Act)
      results_test::AddResultRow(Rows, "P" + std::to_string(Person),
                                 "Сотрудник " + std::to_string(Person), "T1", "Тест", "1", "Шкала",
                                 Act, (Person + Act) % 10, 0, 10);
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&Rows);
  ShowAndWait(Form);
  ASSERT_TRUE(Form.DiagramViewChart->customItems().isEmpty());
  EXPECT_FLOAT_EQ(Form.DiagramViewChart->valueAxis()->min(), 0);
  EXPECT_FLOAT_EQ(Form.DiagramViewChart->valueAxis()->max(), 10);
}

// The value axis grows to hold marks stood one over the other only while the bars keep half of
// it, and stacked marks stand a whole mark's height apart: one employee's five to twelve close
// acts, at the chart's default size and a large one. His eight acts' marks stood on an axis to
// 300, his bars of 10 a thirtieth of it; his nine or more stood closer than their height, each
// covering the next.
TEST(QuizaDiagramViewForm, StackedMarksLeaveTheBarsHalfTheValueAxis) {
  backoffice_test::App();
  platform::db::Dataset First = results_test::MakeResultRows();
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  for (const QSize Size : {Form.size(), QSize(1520, 920)})
    for (const int Acts : {5, 7, 8, 9, 12}) {
      if (Form.size() != Size) {
        Form.resize(Size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
      }
      platform::db::Dataset Rows = results_test::MakeResultRows();
      for (int Act = 0; Act < Acts; ++Act)
        results_test::AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "1", "Шкала", Act + 1,
                                   Act % 2 == 0 ? 10 : 9, 0, 10);
      Form.SetResultDataSet(&Rows);
      Form.Rebuild();
      const std::string Case = std::to_string(Size.width()) + ": " + std::to_string(Acts) + " acts";
      const QValue3DAxis* Values = Form.DiagramViewChart->valueAxis();
      EXPECT_LE(Values->max(), 2 * (10 + 1.25f)) << Case;  // the bars and a mark's room
      std::vector<float> Up;
      for (const QCustom3DItem* Mark : Form.DiagramViewChart->customItems())
        Up.push_back(Mark->position().y());
      std::sort(Up.begin(), Up.end());
      for (std::size_t At = 1; At < Up.size(); ++At)
        EXPECT_GE(Up[At] - Up[At - 1], 0.99f * 0.12f * (Values->max() - Values->min()))
            << Case << ": marks at " << Up[At - 1] << " and " << Up[At] << " in " << Values->min()
            << ".." << Values->max();
    }
}

namespace {

// What a chart window shows on the screen besides its bars: the pixels of its graph's area that
// are grey, neither white nor a series' colour (the grid, the axes' labels, the names, the
// marks), and those of the first series' colour.
struct DrawnOnScreen {
  int Lines = 0;
  int Bars = 0;
};

DrawnOnScreen OnScreen(const TQuizaDiagramViewForm& Form) {
  const QImage Shot = GraphOnScreen(Form);
  DrawnOnScreen Drawn;
  for (int Y = 0; Y < Shot.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Shot.constScanLine(Y));
    for (int X = 0; X < Shot.width(); ++X) {
      const int R = qRed(Line[X]);
      const int G = qGreen(Line[X]);
      const int B = qBlue(Line[X]);
      const int High = std::max({R, G, B});
      if (High < 230 && High - std::min({R, G, B}) < 30)
        ++Drawn.Lines;
      else if (R > 120 && G < R / 3 && B < R / 3)
        ++Drawn.Bars;
    }
  }
  return Drawn;
}

// The window's picture once its graph has drawn: its bars seen, and the same on two grabs a
// moment apart.
DrawnOnScreen SettledOnScreen(const TQuizaDiagramViewForm& Form) {
  DrawnOnScreen Last;
  for (int Try = 0; Try < 100; ++Try) {
    QTest::qWait(50);
    const DrawnOnScreen Now = OnScreen(Form);
    if (Now.Bars > 1000 && Now.Lines == Last.Lines && Now.Bars == Last.Bars)
      break;
    Last = Now;
  }
  return Last;
}

}  // namespace

// A chart window draws its grid, its axes' labels, its names and its marks whatever became of
// the graphs of the windows before it: two shown at once and closed in the order they were opened
// (the first one's graph freed when the second's is kept), then two windows, the first on the
// kept graph, the second on a graph of its own; and the kept graph freed while another window
// was shown, which then closed. The graph freed had its OpenGL objects deleted in the context of
// the graph drawn last, and that one drew its bars on a blank ground from then on.
TEST(QuizaDiagramViewForm, AChartDrawsItsGridAndNamesAfterAGraphWasFreed) {
  backoffice_test::App();
  platform::db::Dataset Rows = Company(12, 1);
  const auto Open = [&](TQuizaDiagramViewForm& Form) {
    Form.SetResultDataSet(&Rows);
    ShowAndWait(Form);
    return SettledOnScreen(Form);
  };
  std::optional<DrawnOnScreen> First;  // the first window's picture, as every one should draw
  const auto TwoClosedInTurn = [&] {
    auto One = std::make_unique<TQuizaDiagramViewForm>();
    auto Other = std::make_unique<TQuizaDiagramViewForm>();
    First = Open(*One);
    Open(*Other);
    One.reset();
    Other.reset();
  };
  const auto KeptFreedBesideAnother = [&] {
    auto One = std::make_unique<TQuizaDiagramViewForm>();
    auto Other = std::make_unique<TQuizaDiagramViewForm>();
    Open(*One);
    Open(*Other);
    Other.reset();
    One->resize(One->size() + QSize(20, 20));  // the one left draws again
    SettledOnScreen(*One);
    TQuizaDiagramViewForm::FreeSpareGraph();
  };
  struct Shape {
    const char* Name;
    std::function<void()> Before;
    int Then;  // windows shown at once afterwards
  };
  const Shape Shapes[] = {{"two at once closed in turn", TwoClosedInTurn, 2},
                          {"the kept graph freed beside another", KeptFreedBesideAnother, 1}};
  for (const Shape& S : Shapes) {
    S.Before();
    ASSERT_TRUE(First);
    // The grid and the names take a good part of the picture.
    ASSERT_GT(First->Lines, First->Bars / 5) << First->Lines << " " << First->Bars;
    std::vector<std::unique_ptr<TQuizaDiagramViewForm>> Then;
    for (int Window = 0; Window < S.Then; ++Window) {
      Then.push_back(std::make_unique<TQuizaDiagramViewForm>());
      const DrawnOnScreen Now = Open(*Then.back());
      const std::string Case = std::string(S.Name) + ", window " + std::to_string(Window + 1);
      SavePicture(*Then.back(), QString::fromStdString("chart-after-freed-" + Case + ".png")
                                    .replace(", ", "-")
                                    .replace(' ', '-'));
      EXPECT_GT(Now.Bars, First->Bars * 8 / 10)
          << Case << ": " << Now.Bars << " against " << First->Bars;
      EXPECT_GT(Now.Lines, First->Lines * 8 / 10)
          << Case << ": " << Now.Lines << " against " << First->Lines;
    }
  }
}

// Marks stood one over the other above a place's bars stand clear of them: the lowest one is
// drawn whole, as many of its pixels with the bars as with the bars hidden, for an employee's
// close acts and his many acts' highest and lowest, at the chart's default size and, for the
// highest stack, at a large one. Its lower part lay behind the top of the bars in front of it.
TEST(QuizaDiagramViewForm, StackedMarksStandClearOfTheBars) {
  backoffice_test::App();
  struct Shape {
    const char* Name;
    int Acts;  // alternately High and Low
    int High;
    int Low;
    QSize Size;  // the window's, where not its default
  };
  const Shape Shapes[] = {{"four close acts", 4, 10, 9, {}},
                          {"two close acts", 2, 8, 7, {}},
                          {"many acts", 300, 10, 9, {}},
                          {"four close acts", 4, 10, 9, QSize(1520, 920)}};
  platform::db::Dataset First = results_test::MakeResultRows();
  TQuizaDiagramViewForm Form;
  Form.SetResultDataSet(&First);
  ShowAndWait(Form);
  const QSize Default = Form.size();
  for (const Shape& S : Shapes) {
    const QSize Size = S.Size.isValid() ? S.Size : Default;
    if (Form.size() != Size) {
      Form.resize(Size);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Form.size() == Size; }, 5000));
    }
    platform::db::Dataset Rows = results_test::MakeResultRows();
    for (int Act = 0; Act < S.Acts; ++Act)
      results_test::AddResultRow(Rows, "P1", "Иванов", "T1", "Тест", "1", "Шкала", Act + 1,
                                 Act % 2 == 0 ? S.High : S.Low, 0, 10);
    Form.SetResultDataSet(&Rows);
    Form.Rebuild();
    const std::string Case = std::to_string(Size.width()) + ": " + S.Name;
    const QList<QCustom3DItem*> Marks = Form.DiagramViewChart->customItems();
    ASSERT_GE(Marks.size(), 2) << Case;
    QCustom3DItem* Lowest = *std::min_element(
        Marks.begin(), Marks.end(),
        [](QCustom3DItem* A, QCustom3DItem* B) { return A->position().y() < B->position().y(); });
    const auto Drawn = [&](bool BarsShown) {
      for (QBar3DSeries* Bars : Form.DiagramViewChart->seriesList())
        Bars->setVisible(BarsShown);
      return Footprint(DrawnWithMarks(Form.DiagramViewChart, Marks, nullptr),
                       DrawnWithMarks(Form.DiagramViewChart, Marks, Lowest))
          .size();
    };
    const std::size_t Alone = Drawn(false);
    const std::size_t WithBars = Drawn(true);
    EXPECT_GT(Alone, 100u) << Case;
    EXPECT_GE(WithBars + Alone / 50, Alone)
        << Case << ": " << qobject_cast<QCustom3DLabel*>(Lowest)->text().toStdString() << " "
        << WithBars << " pixels drawn with the bars, " << Alone << " without";
    for (QCustom3DItem* Mark : Marks)
      Mark->setVisible(true);
  }
}
