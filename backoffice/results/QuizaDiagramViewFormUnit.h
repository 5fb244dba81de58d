#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPoint>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "backoffice/results/QuizaDiagramReadable.h"
#include "platform/db/Dataset.h"

class QBar3DSeries;
class Q3DBars;

// One result row as the chart takes it. The texts are views of the dataset's own (or of the
// window's copies where a field holds no text), valid while the window reads the dataset: a
// company's list repeats a few thousand names and a few dozen descriptions over hundreds of
// thousands of rows, and a copy each was three blocks of memory a row taken and filled while the
// chart opened.
struct QuizaDiagramActResultType {
  std::string_view PersonFullName;
  unsigned PersonIndex = 0;  // the employee's number in order of first appearance, from 0
  std::string_view TestDesc;
  std::int32_t RatingId = 0;
  std::string_view RatingDesc;
  std::int32_t ActId = 0;
  // The value when it is a number by the rule of the list (HasValue), else a text: no bar.
  double ActRatingValue = 0;
  bool HasValue = true;
  std::int32_t ActRatingMinValue = 0;
  std::int32_t ActRatingMaxValue = 0;
};

// A point of a series: the employee's position, the value and the employee's name. The name is
// the record's view (TQuizaDiagramViewForm::Results, which the form frees only together with its
// series, while it still reads the dataset): a company's list holds hundreds of thousands of points
// over a few thousand names, and a copy each was as many blocks of memory taken and filled while
// the chart opened.
struct QuizaDiagramPoint {
  double X = 0;
  double Y = 0;
  std::string_view Label;
};

// One bar series of the chart: the results of one test description and scale description. Its
// bar series carries its title and colour; the graph draws its values as its row of the chart's
// bars (TQuizaDiagramViewForm::DiagramViewBars).
class QuizaDiagramSeries {
 public:
  QuizaDiagramSeries(const std::string& TestDesc, const std::string& RatingDesc, QObject* Owner);
  ~QuizaDiagramSeries();
  QuizaDiagramSeries(const QuizaDiagramSeries&) = delete;
  QuizaDiagramSeries& operator=(const QuizaDiagramSeries&) = delete;

  // Adds the record as a point, or nothing for a record whose value is a text; false, adding
  // nothing, when its descriptions are not the series' own.
  bool AddResult(const QuizaDiagramActResultType& Result);
  // The legend text: the test description, with ":" and the scale description when there is one.
  std::string Title() const;

  QBar3DSeries* Series;
  std::string TestDesc;
  std::string RatingDesc;
  std::vector<QuizaDiagramPoint> Points;
  // The series' settings as drawn: bar width per cent, pen widths, marks with the value.
  int CustomBarWidth = 50;
  int BarPenWidth = 2;
  bool MarksShowValue = true;
  bool ColorEachPoint = false;
};

// "Диаграмма результатов тестирования": the rows of a result list as a three-dimensional bar
// chart, one series per test and scale, employees along the horizontal axis, the value as the
// bar's height. Shown modally for one call; it reads the dataset while it is shown and gives the
// rows back when it closes. Names and value marks are put into the graph only as far as they can
// be read at the current size and zoom; a click on a bar selects it, which shows its value and
// its name.
class TQuizaDiagramViewForm : public QDialog {
 public:
  explicit TQuizaDiagramViewForm(QWidget* Owner = nullptr);
  ~TQuizaDiagramViewForm() override;

  void SetResultDataSet(platform::db::Dataset* DataSet) { ResultDataSet = DataSet; }

  // Frees the graph a closed chart window left for the next one (at quit, while the window
  // system is still there); the next chart window makes its own.
  static void FreeSpareGraph();

  void FormShow();
  void Rebuild();
  void ClearResults();
  void FreeSeries();
  // Reads the rows the dataset shows (its filter applies) into Results; an error of the dataset
  // passes on.
  void LoadResults();
  void BuildSeries();
  QuizaDiagramSeries* FindSeries(const std::string& TestDesc, const std::string& RatingDesc) const;
  QuizaDiagramSeries* AddSeries(const std::string& TestDesc, const std::string& RatingDesc);

  // The chart's view, as angles of the stored chart (rotation and elevation 270..450, zoom per
  // cent); setting them turns the drawn graph.
  void SetRotation(int Value);
  void SetElevation(int Value);
  void SetZoom(int Value);
  int Rotation() const { return Rotation_; }
  int Elevation() const { return Elevation_; }
  int Zoom() const { return Zoom_; }

  // Dragging (chart coordinates; the rotate panel shifts its own by half the chart's size).
  void DragStart(int X, int Y);
  void DragStartFromPanel(int X, int Y);
  void DragMove(int X, int Y);
  void DragEnd();
  // A click on the chart (a press and release without a turn): the bar under the point is
  // selected once the graph has drawn its next frame.
  void SelectBarAt(QPoint At);

  void DiagramViewHorScrollBarChange();
  void DiagramViewVertScrollBarChange();
  void DiagramViewZoomScrollBarChange();

  platform::db::Dataset* ResultDataSet = nullptr;
  std::vector<QuizaDiagramActResultType> Results;
  // The texts of the records' fields that hold no text (a number, a date), which the records view.
  std::deque<std::string> ConvertedTexts;
  std::vector<QuizaDiagramSeries*> SeriesList;
  bool Dragging = false;
  int LastX = 0;
  int LastY = 0;

  // The graph and the widget holding it, made when the window is shown.
  Q3DBars* DiagramViewChart = nullptr;
  // The bars the graph draws, in sets that stand side by side in each place: one row per series,
  // in list order and in the series' colour, one place per employee. The first set holds each
  // employee's first result in a series as the list is read, the second his second one, and so on.
  // Where the employees are too many for a bar each to be seen, a place stands for a run of
  // neighbouring employees and two sets show the highest and the lowest of their values; so does
  // an employee's own place where his acts in a series are too many to be seen side by side. The
  // sets are few: the graph keeps a place for every row and column in each set it draws, so a set
  // per series grew with the square of the series.
  std::vector<QBar3DSeries*> DiagramViewBars;
  QWidget* DiagramViewChartContainer = nullptr;
  QWidget* DiagramViewMouseRotatePanel;
  QLabel* RotateIconImage;
  QScrollBar* DiagramViewHorScrollBar;
  QScrollBar* DiagramViewVertScrollBar;
  QScrollBar* DiagramViewZoomScrollBar;
  QListWidget* DiagramViewLegend;

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Makes the graph where the chart shows it.
  void MakeGraph();
  // Puts the series into the drawn graph: the employees' names, the value axis and the bars.
  void AttachSeries();
  // Builds the sets of bars for the places that can be seen at the current size and zoom, when
  // these differ from the ones drawn (or always, with Force); Attach puts them into the graph.
  void ArrangePlaces(bool Force, bool Attach);
  void AttachBars();
  void FreeBars();
  void ApplyCamera();
  // Puts into the graph the names and value marks that can be read at the current size and zoom.
  void ShowReadableLabels();
  void AddMarks();
  void RemoveMarks();
  // The bar the graph selected: its column's name is shown even where names are thinned out.
  void SelectedBarChanged();
  // A frame of the graph is wanted: drawn once the requests pending now have been handled,
  // unless the graph draws one in the meantime.
  void OweFrame();
  void DrawOwedFrame();

  int Rotation_ = 330;
  int Elevation_ = 350;
  int Zoom_ = 100;
  bool Shown_ = false;
  bool GaveBackLarge_ = false;  // a large chart was shown and closed
  QVBoxLayout* ChartColumn_ = nullptr;
  // Every employee's name, in the order of the columns; the most results one employee has in one
  // series.
  QStringList EmployeeNames_;
  int MostActs_ = 1;
  // The places drawn: how many, and whether each stands for a run of employees; the name of each
  // place (its first employee) and every series' title: the axes show those that can be read.
  int Places_ = 0;
  bool Merged_ = false;
  QStringList ColumnNames_;
  QStringList RowTitles_;
  // Every bar drawn, for the marks of their values: where places are merged, what each bar
  // stands for (one value where the place's values are all equal: the other bar, as high, gets
  // no mark of its own).
  struct ShownBar {
    int Set;
    int Row;
    int Place;
    float Value;
    quiza_diagram::BarKind Kind;
  };
  std::vector<ShownBar> ShownBars_;
  // Where places stand for runs: the column of the employee whose value each bar shows, by set,
  // row and place (-1 where the run has no result in the row).
  std::vector<int> Holders_;
  int NameStep_ = 0;
  int TitleStep_ = 0;
  int SelectedColumn_ = -1;
  // The selected bar's name: its employee's, also where its place stands for a run.
  QString SelectedName_;
  bool MarksShown_ = false;
  float MarkOffset_ = 1;
  // The range the value axis takes for the bars and their marks side by side, and whether it was
  // made longer for marks stood one over the other.
  float ValueLow_ = 0;
  float ValueHigh_ = 1;
  bool ValueAxisGrown_ = false;
  QPoint PressedAt_;
  // The frames the graph was let draw, and their count when a frame came to be owed.
  std::uint64_t FramesDrawn_ = 0;
  std::uint64_t FramesAtOwed_ = 0;
  bool FrameOwed_ = false;
};
