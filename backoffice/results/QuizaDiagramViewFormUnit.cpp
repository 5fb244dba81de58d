#include "backoffice/results/QuizaDiagramViewFormUnit.h"

#include <QtDataVisualization/qutils.h>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QCustom3DLabel>
#include <QtDataVisualization/QValue3DAxis>
#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "backoffice/results/QuizaDiagramReadable.h"
#include "backoffice/results/QuizaValueAxisFormatter.h"
#include "platform/base/FreedMemory.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetView.h"

namespace {

// Sets the value axis to a range that holds Low to High and ends on round values, with its ticks
// at a round step (1, 2, 2.5 or 5 times a power of ten) and labels without needless decimals.
void SetRoundValueRange(QValue3DAxis* Axis, float Low, float High) {
  constexpr int kWantedSegments = 5;
  const double Span = std::max(1e-6, static_cast<double>(High) - Low);
  const double Raw = Span / kWantedSegments;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  double Step = 10 * Power;
  for (const double Factor : {1.0, 2.0, 2.5, 5.0})
    if (Factor * Power >= Raw - 1e-9) {
      Step = Factor * Power;
      break;
    }
  const double Min = std::floor(Low / Step + 1e-9) * Step;
  const double Max = std::ceil(High / Step - 1e-9) * Step;
  Axis->setRange(static_cast<float>(Min), static_cast<float>(Max));
  Axis->setSegmentCount(std::max(1, static_cast<int>(std::lround((Max - Min) / Step))));
  Axis->setSubSegmentCount(1);
  // Beyond ten digits a label is too long to read, and single precision gives its last digits
  // at random (1e19 read 9999999980506447872): such an axis says its values as the marks do.
  if (std::max(std::abs(Min), std::abs(Max)) >= 1e10) {
    Axis->setLabelFormat("%g");
    return;
  }
  int Decimals = 0;
  while (Decimals < 6 && std::abs(Step * std::pow(10.0, Decimals) -
                                  std::round(Step * std::pow(10.0, Decimals))) > 1e-6)
    ++Decimals;
  Axis->setLabelFormat(QString("%.%1f").arg(Decimals));
}

// The field's value when the list's grid, sort and filter take it for a number: a number, or a
// text that is one in the field's own syntax. ' 5', 'nan', '1a' and '' are texts, which the grid
// shows and the chart has no height for. A number stands at its own height and its mark says it
// as the grid does; only one beyond what the graph's single precision can scale stands at that end.
std::optional<double> NumberOf(const platform::db::Dataset& DataSet, std::size_t Row,
                               std::size_t Field) {
  const platform::db::Value& Value = DataSet.ValueAt(Row, Field);
  double Number = 0;
  if (Value.IsInteger()) {
    Number = static_cast<double>(Value.AsInteger());
  } else if (Value.IsFloat()) {
    Number = Value.AsFloat();
  } else if (const auto Text = Value.TextIf()) {
    using platform::db::FieldType;
    const FieldType Type = DataSet.fields()[Field].type;
    const auto InText =
        platform::db::NumberInText(Type == FieldType::Float ? Type : FieldType::Integer, *Text);
    if (!InText)
      return std::nullopt;
    Number = InText->IsInteger() ? static_cast<double>(InText->AsInteger()) : InText->AsFloat();
  } else {
    return std::nullopt;
  }
  if (std::isnan(Number))
    return std::nullopt;
  return std::clamp<double>(Number, -quiza_diagram::kFarthestValue, quiza_diagram::kFarthestValue);
}

// An id or a bound: an integer, at the end of its range where the stored number lies beyond it.
std::int32_t IntegerOrZero(const platform::db::Dataset& DataSet, std::size_t Row,
                           std::size_t Field) {
  return static_cast<std::int32_t>(std::clamp<double>(NumberOf(DataSet, Row, Field).value_or(0),
                                                      std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

// The field's text as stored, without a copy; a number's or a date's as its text.
std::string_view TextOf(const platform::db::Dataset& DataSet, std::size_t Row, std::size_t Field,
                        std::string& Converted) {
  const platform::db::Value& Value = DataSet.ValueAt(Row, Field);
  if (const auto Text = Value.TextIf())
    return *Text;
  Converted = Value.IsNull() ? std::string() : Value.AsString();
  return Converted;
}

// The graph a closed chart window left for the next one, with the widget holding it (a hidden
// window of its own until the next chart window takes it in).
struct SpareGraph {
  Q3DBars* Graph = nullptr;
  QWidget* Container = nullptr;
  // Its freeing at quit: only that is undone when a window takes it, for the holder keeps
  // following the application's keyboard focus by a connection of its own.
  QMetaObject::Connection FreedAtQuit;
};

SpareGraph& Spare() {
  static SpareGraph Kept;
  return Kept;
}

// A new graph in its holder, set as every chart draws.
SpareGraph NewGraph(QWidget* Parent) {
  // The graph's edges smoothed by several samples a pixel. The bars are never narrower than two
  // pixels (a place stands for several employees where they would be), and the smoothing shows
  // every one at its true width; without it a bar narrower than a pixel covers no pixel's centre
  // and is not drawn.
  QSurfaceFormat Format = qDefaultSurfaceFormat(true);
  auto* Graph = new Q3DBars(&Format);
  Graph->setObjectName("DiagramViewChart");
  // Turning and zooming belong to the window's bars and drags, not to the graph's own mouse
  // handling.
  Graph->setActiveInputHandler(nullptr);
  Graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
  Graph->activeTheme()->setType(Q3DTheme::ThemeQt);
  Graph->activeTheme()->setBackgroundColor(Qt::white);
  Graph->activeTheme()->setWindowColor(Qt::white);
  Graph->setMultiSeriesUniform(false);
  Graph->setBarThickness(1.0f);
  Graph->setBarSpacing(QSizeF(1.0, 1.0));
  Graph->valueAxis()->setFormatter(new TQuizaValueAxisFormatter);
  QWidget* Container = QWidget::createWindowContainer(Graph, Parent);
  Container->setObjectName("DiagramViewChartContainer");
  Container->setMinimumSize(300, 200);
  Container->setCursor(Qt::SizeAllCursor);
  Graph->setCursor(Qt::SizeAllCursor);
  return {Graph, Container, {}};
}

// Frees the graph, then its holder. The graph goes first, while its window is still there: its
// destructor makes its own OpenGL context current on that window to delete what it put into it
// (the grid's and the labels' textures and buffers, by their numbers). The holder destroys the
// window before deleting the graph, and then the graph's context cannot be made current: the
// deleting went into whichever context was current, another graph's, whose grid, labels and
// names then drew no more.
void FreeGraph(SpareGraph& Graph) {
  QObject::disconnect(Graph.FreedAtQuit);
  delete std::exchange(Graph.Graph, nullptr);
  delete std::exchange(Graph.Container, nullptr);
}

// Keeps Graph as the spare, in place of any other, until a chart window takes it or the program
// quits.
void KeepSpare(SpareGraph Graph) {
  SpareGraph& Kept = Spare();
  FreeGraph(Kept);
  Kept = Graph;
  // Freed while the program still runs, with its window system and OpenGL.
  Kept.FreedAtQuit = QObject::connect(qApp, &QCoreApplication::aboutToQuit, Kept.Container,
                                      [] { TQuizaDiagramViewForm::FreeSpareGraph(); });
}

// Hashes a text and a view of one alike, so that a map keyed by texts is searched with a view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view Text) const {
    return std::hash<std::string_view>()(Text);
  }
};

// The colours of the series in their order, as the chart kit gives them (without its white,
// which would not show on the white walls); later series take hues of their own.
QColor SeriesColor(std::size_t Index) {
  static const QColor Palette[] = {Qt::red,       Qt::darkGreen, Qt::yellow,     Qt::blue,
                                   Qt::gray,      Qt::magenta,   Qt::darkCyan,   Qt::darkBlue,
                                   Qt::darkRed,   Qt::green,     Qt::darkYellow, Qt::darkMagenta,
                                   Qt::lightGray, Qt::cyan,      Qt::black};
  if (Index < std::size(Palette))
    return Palette[Index];
  return QColor::fromHsv(static_cast<int>((Index * 67) % 360), 200, 220);
}

// What the bars of a set stand for: where places are merged, the first set holds the highest
// values, the second the lowest.
quiza_diagram::BarKind SetKind(bool Merged, int Set) {
  if (!Merged)
    return quiza_diagram::BarKind::Value;
  return Set == 0 ? quiza_diagram::BarKind::Highest : quiza_diagram::BarKind::Lowest;
}

}  // namespace

QuizaDiagramSeries::QuizaDiagramSeries(const std::string& Test, const std::string& Rating,
                                       QObject* Owner)
    : Series(new QBar3DSeries(Owner)), TestDesc(Test), RatingDesc(Rating) {
  Series->setName(QString::fromStdString(Title()));
  Series->setItemLabelVisible(MarksShowValue);
  Series->setColorStyle(Q3DTheme::ColorStyleUniform);
}

QuizaDiagramSeries::~QuizaDiagramSeries() {
  delete Series;
  TestDesc.clear();
  RatingDesc.clear();
}

std::string QuizaDiagramSeries::Title() const {
  return RatingDesc.empty() ? TestDesc : TestDesc + ":" + RatingDesc;
}

bool QuizaDiagramSeries::AddResult(const QuizaDiagramActResultType& Result) {
  if (Result.TestDesc != TestDesc || Result.RatingDesc != RatingDesc)
    return false;
  // A text in the value has no height: a bar of 0 would pass for a real score of 0.
  if (!Result.HasValue)
    return true;
  Points.push_back(
      {static_cast<double>(Result.PersonIndex), Result.ActRatingValue, Result.PersonFullName});
  return true;
}

TQuizaDiagramViewForm::TQuizaDiagramViewForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("QuizaDiagramViewForm");
  setWindowTitle("Диаграмма результатов тестирования");
  setMinimumSize(430, 280);

  DiagramViewMouseRotatePanel = new QWidget(this);
  DiagramViewMouseRotatePanel->setObjectName("DiagramViewMouseRotatePanel");
  DiagramViewMouseRotatePanel->setToolTip("Произвольное вращение");
  DiagramViewMouseRotatePanel->setFixedSize(19, 19);
  RotateIconImage = new QLabel(DiagramViewMouseRotatePanel);
  RotateIconImage->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(19, 19));
  RotateIconImage->setGeometry(0, 0, 19, 19);
  DiagramViewHorScrollBar = new QScrollBar(Qt::Horizontal, this);
  DiagramViewHorScrollBar->setObjectName("DiagramViewHorScrollBar");
  DiagramViewHorScrollBar->setRange(0, 180);
  DiagramViewHorScrollBar->setToolTip("Горизонтальное вращение");
  DiagramViewVertScrollBar = new QScrollBar(Qt::Vertical, this);
  DiagramViewVertScrollBar->setObjectName("DiagramViewVertScrollBar");
  DiagramViewVertScrollBar->setRange(0, 180);
  DiagramViewVertScrollBar->setToolTip("Вертикальное вращение");
  DiagramViewZoomScrollBar = new QScrollBar(Qt::Horizontal, this);
  DiagramViewZoomScrollBar->setObjectName("DiagramViewZoomScrollBar");
  DiagramViewZoomScrollBar->setRange(20, 200);
  DiagramViewZoomScrollBar->setValue(100);
  DiagramViewZoomScrollBar->setToolTip("Масштабирование");
  DiagramViewZoomScrollBar->setFixedWidth(120);
  DiagramViewLegend = new QListWidget(this);
  DiagramViewLegend->setObjectName("DiagramViewLegend");
  DiagramViewLegend->setFlow(QListView::LeftToRight);
  DiagramViewLegend->setWrapping(true);
  DiagramViewLegend->setMaximumHeight(60);

  DiagramViewMouseRotatePanel->installEventFilter(this);
  RotateIconImage->installEventFilter(this);

  auto* Top = new QHBoxLayout;
  Top->addWidget(DiagramViewMouseRotatePanel);
  Top->addWidget(DiagramViewHorScrollBar, 1);
  Top->addWidget(new QLabel("-", this));
  Top->addWidget(DiagramViewZoomScrollBar);
  Top->addWidget(new QLabel("+", this));
  auto* Middle = new QHBoxLayout;
  Middle->addWidget(DiagramViewVertScrollBar);
  ChartColumn_ = new QVBoxLayout;
  ChartColumn_->addWidget(DiagramViewLegend);
  Middle->addLayout(ChartColumn_, 1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Top);
  Layout->addLayout(Middle, 1);
  resize(640, 480);

  connect(DiagramViewHorScrollBar, &QScrollBar::valueChanged, this,
          [this] { DiagramViewHorScrollBarChange(); });
  connect(DiagramViewVertScrollBar, &QScrollBar::valueChanged, this,
          [this] { DiagramViewVertScrollBarChange(); });
  connect(DiagramViewZoomScrollBar, &QScrollBar::valueChanged, this,
          [this] { DiagramViewZoomScrollBarChange(); });
}

TQuizaDiagramViewForm::~TQuizaDiagramViewForm() {
  // The series first: their points view the records' names.
  FreeSeries();
  ClearResults();
  if (!DiagramViewChart)
    return;
  // The graph is left, empty, for the next chart window: setting one up (its OpenGL context, the
  // software renderer's shaders and first draw) took most of a chart's opening, and each window
  // paid it again. One spare is enough.
  DiagramViewChart->removeEventFilter(this);
  DiagramViewChartContainer->hide();
  DiagramViewChartContainer->setParent(nullptr);
  KeepSpare({DiagramViewChart, DiagramViewChartContainer, {}});
  SpareGraph& Kept = Spare();
  DiagramViewChart = nullptr;
  DiagramViewChartContainer = nullptr;
  // The graph keeps its own copy of every bar until it draws without them: after a large chart,
  // one pixel drawn lets it go, so that its memory is given back with the rest.
  if (GaveBackLarge_) {
    if (Kept.Graph->hasContext())
      Kept.Graph->renderToImage(0, QSize(1, 1));
    platform::GiveBackFreedMemory();
  }
}

void TQuizaDiagramViewForm::MakeGraph() {
  SpareGraph& Kept = Spare();
  if (Kept.Graph) {
    DiagramViewChart = std::exchange(Kept.Graph, nullptr);
    DiagramViewChartContainer = std::exchange(Kept.Container, nullptr);
    disconnect(Kept.FreedAtQuit);  // this window's now
    DiagramViewChart->installEventFilter(this);
    ChartColumn_->insertWidget(0, DiagramViewChartContainer, 1);
    return;
  }
  const SpareGraph Made = NewGraph(this);
  DiagramViewChart = Made.Graph;
  DiagramViewChartContainer = Made.Container;
  DiagramViewChart->installEventFilter(this);
  ChartColumn_->insertWidget(0, DiagramViewChartContainer, 1);
}

void TQuizaDiagramViewForm::FreeSpareGraph() {
  FreeGraph(Spare());
}

void TQuizaDiagramViewForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Shown_) {
    Shown_ = true;
    FormShow();
  }
}

void TQuizaDiagramViewForm::done(int Result) {
  QDialog::done(Result);
  // Closed, the chart gives its rows back at once: a company's list makes it hold a lot.
  const bool Large = Results.size() >= 1000;
  // The series first: their points view the records' names.
  FreeSeries();
  ClearResults();
  Shown_ = false;
  if (Large) {
    platform::GiveBackFreedMemory();
    GaveBackLarge_ = true;
  }
}

void TQuizaDiagramViewForm::FormShow() {
  DiagramViewVertScrollBar->setValue(180 - ((Elevation_ + 270) % 180));
  DiagramViewHorScrollBar->setValue((Rotation_ - 270) % 180);
  DiagramViewZoomScrollBar->setValue(Zoom_);
  Rebuild();
  DiagramViewChartContainer->setFocus();
  // No cursor picture of its own: the standard size-all cursor stands for turning.
  DiagramViewMouseRotatePanel->setCursor(Qt::SizeAllCursor);
  DiagramViewChartContainer->setCursor(Qt::SizeAllCursor);
  DiagramViewChart->setCursor(Qt::SizeAllCursor);
}

void TQuizaDiagramViewForm::Rebuild() {
  // The series first: their points view the records' names.
  FreeSeries();
  ClearResults();
  LoadResults();
  BuildSeries();
  // Made once: a graph is an OpenGL context with its shaders, a good part of a large chart's
  // opening on a software renderer.
  if (!DiagramViewChart) {
    MakeGraph();
    DiagramViewChartContainer->show();
  }
  // The graph at its size before the bars and names are put in: how many places can be seen and
  // how many names read depends on it, and each new set is thousands of entries for the graph to
  // go through.
  layout()->activate();
  AttachSeries();
}

void TQuizaDiagramViewForm::ClearResults() {
  Results.clear();
  Results.shrink_to_fit();
  ConvertedTexts.clear();
  ConvertedTexts.shrink_to_fit();
}

void TQuizaDiagramViewForm::FreeBars() {
  for (QBar3DSeries* Bars : DiagramViewBars) {
    // Taken out of the graph, the bars may report their selection gone: nobody listens any more.
    Bars->disconnect(this);
    // The graph owns the bars while they are attached; taking them back lets them be freed here.
    if (DiagramViewChart && DiagramViewChart->seriesList().contains(Bars))
      DiagramViewChart->removeSeries(Bars);
    delete Bars;
  }
  DiagramViewBars.clear();
  ShownBars_.clear();
  ShownBars_.shrink_to_fit();
  Holders_.clear();
  Holders_.shrink_to_fit();
}

void TQuizaDiagramViewForm::FreeSeries() {
  FreeBars();
  for (QuizaDiagramSeries* Series : SeriesList)
    delete Series;
  SeriesList.clear();
  // The marks of the bars and the names go with them.
  RemoveMarks();
  EmployeeNames_.clear();
  ColumnNames_.clear();
  RowTitles_.clear();
  MostActs_ = 1;
  Places_ = 0;
  Merged_ = false;
  NameStep_ = 0;
  TitleStep_ = 0;
  SelectedColumn_ = -1;
  SelectedName_.clear();
  if (DiagramViewChart) {
    // An axis given no labels at all keeps the ones it had: one empty label holds no name.
    DiagramViewChart->rowAxis()->setLabels({QString()});
    DiagramViewChart->columnAxis()->setLabels({QString()});
  }
  if (DiagramViewLegend)
    DiagramViewLegend->clear();
}

void TQuizaDiagramViewForm::LoadResults() {
  Results.clear();
  ConvertedTexts.clear();
  if (!ResultDataSet)
    return;
  const platform::db::Dataset& DataSet = *ResultDataSet;
  // Read by position, so the dataset's current row stays where it was; the fields found once, not
  // for each of a company's hundreds of thousands of rows.
  const auto Field = [&DataSet](const char* Name) { return DataSet.FieldIndex(Name); };
  const std::size_t FullName = Field("PERSON_FULLNAME");
  // Each employee has a place of his own, named by his full name: two employees of one name
  // are two places. A list without the employee's key gives each full name a place.
  const std::size_t PersonId = DataSet.FindField("PERSON_ID").value_or(FullName);
  const std::size_t TestDesc = Field("TEST_DESC_C");
  const std::size_t RatingId = Field("TESTRATING_ID");
  const std::size_t RatingDesc = Field("TESTRATING_DESC_C");
  const std::size_t ActId = Field("ACT_ID");
  const std::size_t Value = Field("ACTRATING_VALUE");
  const std::size_t MinValue = Field("ACTRATING_MINVALUE");
  const std::size_t MaxValue = Field("ACTRATING_MAXVALUE");
  const std::vector<std::size_t> Rows = platform::db::VisibleRows(DataSet);
  Results.resize(Rows.size());
  // A company's list repeats a few thousand employees and a few dozen descriptions over hundreds
  // of thousands of rows: each is looked up by a view of the stored text, not copied to be
  // looked up.
  std::unordered_map<std::string, unsigned, TextHash, std::equal_to<>> Places;
  Places.reserve(Rows.size() / 8 + 16);
  std::string Converted;
  std::string PlaceKey;
  // The field's text as stored, or a copy kept by the window of a value stored otherwise.
  const auto StoredText = [&](std::size_t Row, std::size_t Field) -> std::string_view {
    const platform::db::Value& Value = DataSet.ValueAt(Row, Field);
    if (const auto Text = Value.TextIf())
      return *Text;
    if (Value.IsNull())
      return {};
    return ConvertedTexts.emplace_back(Value.AsString());
  };
  for (std::size_t At = 0; At < Rows.size(); ++At) {
    const std::size_t Row = Rows[At];
    QuizaDiagramActResultType& Result = Results[At];
    // An employee is his key and his name together: another system may leave the key NULL or
    // empty, or give two employees one key, and each still has a place of his own.
    std::string_view Key = TextOf(DataSet, Row, PersonId, Converted);
    if (PersonId != FullName) {
      PlaceKey.assign(Key);
      PlaceKey += '\0';
      PlaceKey += TextOf(DataSet, Row, FullName, Converted);
      Key = PlaceKey;
    }
    auto Found = Places.find(Key);
    if (Found == Places.end())
      Found = Places.emplace(std::string(Key), static_cast<unsigned>(Places.size())).first;
    Result.PersonIndex = Found->second;
    Result.PersonFullName = StoredText(Row, FullName);
    Result.TestDesc = StoredText(Row, TestDesc);
    Result.RatingId = IntegerOrZero(DataSet, Row, RatingId);
    Result.RatingDesc = StoredText(Row, RatingDesc);
    Result.ActId = IntegerOrZero(DataSet, Row, ActId);
    const std::optional<double> Number = NumberOf(DataSet, Row, Value);
    Result.HasValue = Number.has_value();
    Result.ActRatingValue = Number.value_or(0);
    Result.ActRatingMinValue = IntegerOrZero(DataSet, Row, MinValue);
    Result.ActRatingMaxValue = IntegerOrZero(DataSet, Row, MaxValue);
  }
}

QuizaDiagramSeries* TQuizaDiagramViewForm::FindSeries(const std::string& TestDesc,
                                                      const std::string& RatingDesc) const {
  for (QuizaDiagramSeries* Series : SeriesList)
    if (Series->TestDesc == TestDesc && Series->RatingDesc == RatingDesc)
      return Series;
  return nullptr;
}

QuizaDiagramSeries* TQuizaDiagramViewForm::AddSeries(const std::string& TestDesc,
                                                     const std::string& RatingDesc) {
  SeriesList.push_back(new QuizaDiagramSeries(TestDesc, RatingDesc, this));
  return SeriesList.back();
}

void TQuizaDiagramViewForm::BuildSeries() {
  FreeSeries();
  // The series by their descriptions, as views of the series' own copies: a company's list has
  // hundreds of thousands of rows over a few dozen series. Each record's series is found once;
  // the points are counted first, so that each series' points are laid out once.
  using Descriptions = std::pair<std::string_view, std::string_view>;
  std::map<Descriptions, std::size_t> Found;
  std::vector<std::size_t> SeriesOf(Results.size());
  std::vector<std::size_t> Counts;
  for (std::size_t At = 0; At < Results.size(); ++At) {
    const QuizaDiagramActResultType& Result = Results[At];
    const auto Known = Found.find(Descriptions(Result.TestDesc, Result.RatingDesc));
    if (Known != Found.end()) {
      SeriesOf[At] = Known->second;
      ++Counts[Known->second];
      continue;
    }
    QuizaDiagramSeries* Series =
        AddSeries(std::string(Result.TestDesc), std::string(Result.RatingDesc));
    SeriesOf[At] = SeriesList.size() - 1;
    Counts.push_back(1);
    Found.emplace(Descriptions(Series->TestDesc, Series->RatingDesc), SeriesList.size() - 1);
  }
  for (std::size_t Index = 0; Index < SeriesList.size(); ++Index)
    SeriesList[Index]->Points.reserve(Counts[Index]);
  for (std::size_t At = 0; At < Results.size(); ++At)
    SeriesList[SeriesOf[At]]->AddResult(Results[At]);
}

void TQuizaDiagramViewForm::AttachSeries() {
  // The employees along the columns, the series one behind the other along the rows.
  std::vector<std::string_view> Names;
  for (const QuizaDiagramActResultType& Result : Results)
    if (Result.PersonIndex >= Names.size())
      Names.resize(Result.PersonIndex + 1), Names[Result.PersonIndex] = Result.PersonFullName;
  EmployeeNames_.clear();
  EmployeeNames_.reserve(static_cast<qsizetype>(Names.size()));
  for (const std::string_view Name : Names)
    EmployeeNames_ << QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
  RowTitles_.clear();
  for (QuizaDiagramSeries* Series : SeriesList)
    RowTitles_ << QString::fromStdString(Series->Title());

  // The value axis leaves room above and below the bars for their marks: a mark outside the
  // axis is not drawn. The most results of one employee in one series: his results stand side by
  // side in his place.
  float Lowest = 0;
  float Highest = 0;
  MostActs_ = 1;
  std::vector<int> Acts(Names.size());
  for (std::size_t Index = 0; Index < SeriesList.size(); ++Index) {
    QuizaDiagramSeries* Series = SeriesList[Index];
    std::fill(Acts.begin(), Acts.end(), 0);
    for (const QuizaDiagramPoint& Point : Series->Points) {
      Lowest = std::min(Lowest, static_cast<float>(Point.Y));
      Highest = std::max(Highest, static_cast<float>(Point.Y));
      MostActs_ = std::max(MostActs_, ++Acts[static_cast<std::size_t>(Point.X)]);
    }
    // Each series in a colour of its own, so that the legend tells them apart.
    Series->Series->setBaseColor(SeriesColor(Index));
    auto* Item = new QListWidgetItem(QString::fromStdString(Series->Title()), DiagramViewLegend);
    Item->setForeground(Series->Series->baseColor());
  }
  MarkOffset_ = std::max(1.0f, (Highest - Lowest) / 12);

  // The names lie on the floor of the chart; at the low views it is kept at they would be seen
  // edge-on, so they turn to face the viewer.
  for (QAbstract3DAxis* Axis : std::initializer_list<QAbstract3DAxis*>{
           DiagramViewChart->rowAxis(), DiagramViewChart->columnAxis(),
           DiagramViewChart->valueAxis()})
    Axis->setLabelAutoRotation(90.0f);
  QValue3DAxis* ValueAxis = DiagramViewChart->valueAxis();
  if (!SeriesList.empty()) {
    // Marks stood one over the other make it longer where they are shown.
    ValueLow_ = Lowest < 0 ? Lowest - MarkOffset_ : 0;
    ValueHigh_ = Highest + MarkOffset_;
    SetRoundValueRange(ValueAxis, ValueLow_, ValueHigh_);
  } else {
    // No series: the axis a new graph has, not the range of a chart the graph showed before.
    const QValue3DAxis Fresh;
    ValueAxis->setSegmentCount(Fresh.segmentCount());
    ValueAxis->setSubSegmentCount(Fresh.subSegmentCount());
    ValueAxis->setLabelFormat(Fresh.labelFormat());
    ValueAxis->setAutoAdjustRange(true);
  }
  ApplyCamera();
  ArrangePlaces(true, false);
  ShowReadableLabels();
  // The graph takes in its settings when it draws. The first time, it sets the limits of its view
  // from the value range and redraws when they changed, and it asks again for its new shading:
  // on screen, two more whole frames of every bar. One pixel drawn off screen before the bars
  // are in takes those in, so the first frame on screen is the only one.
  if (DiagramViewChart->hasContext())
    DiagramViewChart->renderToImage(0, QSize(1, 1));
  AttachBars();
}

void TQuizaDiagramViewForm::ArrangePlaces(bool Force, bool Attach) {
  if (!DiagramViewChart || SeriesList.empty())
    return;
  const int Columns = static_cast<int>(EmployeeNames_.size());
  const int Rows = static_cast<int>(SeriesList.size());
  const int Width = DiagramViewChartContainer->width();
  int Places = quiza_diagram::ShownPlaces(Width, Zoom_, Columns, Rows, MostActs_);
  // Where the employees are too many for a place each, a place stands for a run of them; where
  // an employee's acts in a series are more than two and too many to be seen side by side even
  // in a place of his own (one employee, or fewer than the series), his place stands for him
  // alone. Either shows two bars: the highest and the lowest of the values.
  const bool Merged =
      Places < Columns ||
      (MostActs_ > 2 && !quiza_diagram::BarsFit(Width, Zoom_, Places, Rows, MostActs_));
  if (Merged)
    Places = quiza_diagram::ShownPlaces(Width, Zoom_, Columns, Rows, 2);
  if (!Force && Places == Places_ && Merged == Merged_)
    return;
  FreeBars();
  RemoveMarks();
  Places_ = Places;
  Merged_ = Merged;
  SelectedColumn_ = -1;
  SelectedName_.clear();
  NameStep_ = 0;  // the names are put anew
  const int Sets = Merged ? 2 : MostActs_;

  // Each place is named after its first employee.
  ColumnNames_.clear();
  ColumnNames_.reserve(Places);
  for (int Column = 0; Column < Columns; ++Column)
    if (quiza_diagram::PlaceOf(Column, Columns, Places) == ColumnNames_.size())
      ColumnNames_ << EmployeeNames_[Column];

  std::vector<QBarDataArray*> Data(static_cast<std::size_t>(Sets));
  for (QBarDataArray*& Array : Data) {
    Array = new QBarDataArray;
    Array->reserve(Rows);
  }
  QList<QColor> Colours;
  Holders_.assign(Merged ? static_cast<std::size_t>(Sets) * static_cast<std::size_t>(Rows) *
                               static_cast<std::size_t>(Places)
                         : 0,
                  -1);
  std::vector<int> Acts;
  std::vector<float> High;
  std::vector<float> Low;
  for (int Row = 0; Row < Rows; ++Row) {
    const QuizaDiagramSeries& Series = *SeriesList[static_cast<std::size_t>(Row)];
    Colours << Series.Series->baseColor();
    std::vector<QBarDataRow*> Lines(static_cast<std::size_t>(Sets));
    for (int Set = 0; Set < Sets; ++Set) {
      Lines[static_cast<std::size_t>(Set)] = new QBarDataRow(Places);
      Data[static_cast<std::size_t>(Set)]->append(Lines[static_cast<std::size_t>(Set)]);
    }
    if (!Merged) {
      // An employee's results side by side, in the order the list gives them.
      Acts.assign(static_cast<std::size_t>(Columns), 0);
      for (const QuizaDiagramPoint& Point : Series.Points) {
        const int Column = static_cast<int>(Point.X);
        const int Set = Acts[static_cast<std::size_t>(Column)]++;
        (*Lines[static_cast<std::size_t>(Set)])[Column].setValue(static_cast<float>(Point.Y));
        ShownBars_.push_back(
            {Set, Row, Column, static_cast<float>(Point.Y), quiza_diagram::BarKind::Value});
      }
      continue;
    }
    High.assign(static_cast<std::size_t>(Places), -INFINITY);
    Low.assign(static_cast<std::size_t>(Places), INFINITY);
    // Whose the values are: a selected bar is named after the employee it shows.
    int* HighBy = &Holders_[static_cast<std::size_t>(Row) * static_cast<std::size_t>(Places)];
    int* LowBy = &Holders_[static_cast<std::size_t>(Rows + Row) * static_cast<std::size_t>(Places)];
    for (const QuizaDiagramPoint& Point : Series.Points) {
      const int Column = static_cast<int>(Point.X);
      const auto Place = static_cast<std::size_t>(quiza_diagram::PlaceOf(Column, Columns, Places));
      const auto Value = static_cast<float>(Point.Y);
      if (Value > High[Place])
        High[Place] = Value, HighBy[Place] = Column;
      if (Value < Low[Place])
        Low[Place] = Value, LowBy[Place] = Column;
    }
    for (int Place = 0; Place < Places; ++Place) {
      const float Highest = High[static_cast<std::size_t>(Place)];
      const float Lowest = Low[static_cast<std::size_t>(Place)];
      if (Highest < Lowest)
        continue;  // nobody of the run has a result in this series
      (*Lines[0])[Place].setValue(Highest);
      (*Lines[1])[Place].setValue(Lowest);
      // A mark says which extreme its bar is; where every value of the place is the same, one
      // mark says that value, as for a result of its own.
      if (Highest == Lowest) {
        ShownBars_.push_back({0, Row, Place, Highest, quiza_diagram::BarKind::Value});
        continue;
      }
      ShownBars_.push_back({0, Row, Place, Highest, quiza_diagram::BarKind::Highest});
      ShownBars_.push_back({1, Row, Place, Lowest, quiza_diagram::BarKind::Lowest});
    }
  }
  for (int Set = 0; Set < Sets; ++Set) {
    auto* Bars = new QBar3DSeries(this);
    // The selected bar's label: the value as the marks show it, a real one with its fraction,
    // and of a merged place the extreme it is.
    Bars->setItemLabelFormat(quiza_diagram::ItemLabelFormat(SetKind(Merged, Set)));
    Bars->setItemLabelVisible(true);
    Bars->setColorStyle(Q3DTheme::ColorStyleUniform);
    Bars->setRowColors(Colours);
    // Plain boxes: a company's list has thousands of bars, and the bevelled ones the kit draws by
    // default take several times the triangles each.
    Bars->setMesh(QAbstract3DSeries::MeshBar);
    Bars->dataProxy()->resetArray(Data[static_cast<std::size_t>(Set)], RowTitles_, ColumnNames_);
    DiagramViewBars.push_back(Bars);
  }
  if (Attach) {
    AttachBars();
    ShowReadableLabels();
  }
}

void TQuizaDiagramViewForm::AttachBars() {
  for (QBar3DSeries* Bars : DiagramViewBars) {
    DiagramViewChart->addSeries(Bars);
    connect(Bars, &QBar3DSeries::selectedBarChanged, this, [this] { SelectedBarChanged(); });
  }
}

void TQuizaDiagramViewForm::ShowReadableLabels() {
  if (!DiagramViewChart)
    return;
  const double Pixels = quiza_diagram::PixelsPerPlace(DiagramViewChartContainer->width(), Zoom_,
                                                      static_cast<int>(ColumnNames_.size()),
                                                      static_cast<int>(RowTitles_.size()));
  const QFontMetrics Metrics(font());
  // A name stands across its column: the next one needs its line's height and a little air.
  const double NameHeight = Metrics.height() * 1.5;
  const int NameStep = quiza_diagram::LabelStep(Pixels, NameHeight);
  const int TitleStep = quiza_diagram::LabelStep(Pixels, NameHeight);
  if (NameStep != NameStep_ || TitleStep != TitleStep_) {
    NameStep_ = NameStep;
    TitleStep_ = TitleStep;
    QStringList Names = quiza_diagram::Thinned(ColumnNames_, NameStep_);
    if (SelectedColumn_ >= 0 && SelectedColumn_ < Names.size())
      Names[SelectedColumn_] = SelectedName_;
    DiagramViewChart->columnAxis()->setLabels(Names);
    DiagramViewChart->rowAxis()->setLabels(quiza_diagram::Thinned(RowTitles_, TitleStep_));
  }

  // A mark tells one result, or which extreme of a merged place its bar is.
  double Widest = 0;
  if (ShownBars_.size() <= quiza_diagram::kMostMarks)
    for (const ShownBar& Bar : ShownBars_)
      Widest = std::max<double>(
          Widest, Metrics.horizontalAdvance(quiza_diagram::MarkText(Bar.Value, Bar.Kind)));
  // The mark is drawn larger than the text and framed; the bars of a place share its width.
  const double MarkWidth = Widest * 1.3 + 12;
  const int Sets = std::max<int>(1, static_cast<int>(DiagramViewBars.size()));
  if (!ShownBars_.empty() &&
      quiza_diagram::MarksReadable(Pixels / Sets, MarkWidth,
                                   static_cast<int>(std::min<std::size_t>(
                                       ShownBars_.size(), quiza_diagram::kMostMarks + 1))))
    AddMarks();
  else
    RemoveMarks();
}

void TQuizaDiagramViewForm::AddMarks() {
  if (MarksShown_)
    return;
  MarksShown_ = true;
  const int Sets = std::max<int>(1, static_cast<int>(DiagramViewBars.size()));
  // Where a mark stands: across the columns and up the value axis.
  struct Spot {
    const ShownBar* Bar;
    double Across;
    float Up;
  };
  std::vector<Spot> Spots;
  // The marks of each place, by series and place, and the places where a mark over its own bar
  // may be covered: those with more than one, as a mark is drawn wider than a bar's share of the
  // place, and those some of whose marks cannot stand over their own bars but at one spot.
  std::map<std::pair<int, int>, std::vector<std::size_t>> OfPlace;
  std::set<std::pair<int, int>> Squeezed;
  for (const ShownBar& Bar : ShownBars_) {
    if (!SeriesList[static_cast<std::size_t>(Bar.Row)]->MarksShowValue)
      continue;
    // The bars of a place stand side by side across the share of it that bars take.
    const double Shift = (Bar.Set - (Sets - 1) / 2.0) * quiza_diagram::kBarShareOfPlace / Sets;
    // The graph draws nothing outside its axes, whose columns run from the first place's middle
    // to the last one's: a mark over a bar left of the first place's middle (Иванов's first act,
    // one employee's highest) or right of the last one's stands at that middle instead.
    const double Across = std::clamp(Bar.Place + Shift, 0.0, std::max(0.0, Places_ - 1.0));
    if (Sets > 1 && Across != Bar.Place + Shift)
      Squeezed.insert({Bar.Row, Bar.Place});
    OfPlace[{Bar.Row, Bar.Place}].push_back(Spots.size());
    Spots.push_back({&Bar, Across, Bar.Value + (Bar.Value < 0 ? -MarkOffset_ : MarkOffset_) / 2});
  }
  for (const auto& [Place, Marks] : OfPlace)
    if (Marks.size() > 1)
      Squeezed.insert(Place);
  // Such marks stand at the place's middle one over the other above its longest bar and the
  // floor, the lower value's mark first. A bar of the place would hide a mark set lower, and the
  // floor one below it. A mark's height is a share of the value axis; the axis grows to hold the
  // highest stack (the graph draws nothing outside its axes), as long as the bars keep a readable
  // share of it; a stack it cannot hold so would cover itself or the bars, and no mark is shown.
  QValue3DAxis* ValueAxis = DiagramViewChart->valueAxis();
  const std::vector<Spot> SideBySide = Spots;
  const float Longest =
      (ValueHigh_ - ValueLow_) / quiza_diagram::kLeastBarsShareOfValueAxis + ValueLow_;
  for (int Round = 0;; ++Round) {
    const float Min = ValueAxis->min();
    const float Max = ValueAxis->max();
    const float Apart = (Max - Min) * quiza_diagram::kMarkShareOfValueAxis;
    // The axis's top that holds every stack: a mark's height apart, and above the highest mark's
    // middle the half of the room a bar keeps for its mark.
    float Needed = Max;
    bool Cramped = false;
    Spots = SideBySide;
    for (const std::pair<int, int>& Place : Squeezed) {
      std::vector<std::size_t>& Marks = OfPlace[Place];
      std::sort(Marks.begin(), Marks.end(), [&](std::size_t A, std::size_t B) {
        return Spots[A].Bar->Value < Spots[B].Bar->Value;
      });
      // A lone mark stays over its own bar unless below the floor, which hides it at the
      // place's middle. Of several, one over its own bar stands beside a higher bar, which
      // hides it where its value is low, or beside another mark, which covers it where their
      // values are close.
      if (Marks.size() < 2 && Spots[Marks.front()].Bar->Value >= 0)
        continue;
      // The lowest mark a whole mark's height over the top of the bars, so that its lower half
      // stands clear of the top of the bars in front of it, which the view from above shows
      // higher than the place's middle.
      const float Top = std::max(0.0f, Spots[Marks.back()].Bar->Value);
      const float First = Top + Apart;
      const auto Above = static_cast<float>(Marks.size() - 1);
      const float Share = (Above + 1) * quiza_diagram::kMarkShareOfValueAxis;
      Needed = Share < 1 ? std::max(Needed, (Top + MarkOffset_ / 2 - Share * Min) / (1 - Share))
                         : std::numeric_limits<float>::infinity();
      const float Step =
          Marks.size() > 1 ? std::min(Apart, std::max(0.0f, Max - MarkOffset_ / 2 - First) / Above)
                           : Apart;
      Cramped = Cramped || Step < Apart * 0.99f;
      float Next = First;
      for (const std::size_t At : Marks) {
        Spots[At].Across = Place.second;
        Spots[At].Up = Next;
        Next += Step;
      }
    }
    if (Needed > std::max(Max, Longest) || (Cramped && (Needed <= Max || Round == 4))) {
      RemoveMarks();
      return;
    }
    if (Needed <= Max || Round == 4)
      break;
    SetRoundValueRange(ValueAxis, ValueLow_, Needed);
    ValueAxisGrown_ = true;
  }
  for (const Spot& At : Spots) {
    auto* Mark = new QCustom3DLabel;
    Mark->setText(quiza_diagram::MarkText(At.Bar->Value, At.Bar->Kind));
    Mark->setPosition(
        QVector3D(static_cast<float>(At.Across), At.Up, static_cast<float>(At.Bar->Row)));
    Mark->setFacingCamera(true);
    Mark->setBorderEnabled(true);
    Mark->setBackgroundEnabled(true);
    Mark->setBackgroundColor(QColor(255, 255, 225));
    Mark->setTextColor(Qt::black);
    // Readable beside the bars at the chart's stored zoom.
    Mark->setScaling(QVector3D(1.3f, 1.3f, 1.3f));
    DiagramViewChart->addCustomItem(Mark);
  }
}

void TQuizaDiagramViewForm::RemoveMarks() {
  if (DiagramViewChart && MarksShown_)
    DiagramViewChart->removeCustomItems();
  MarksShown_ = false;
  // Without marks the axis holds the bars alone.
  if (DiagramViewChart && ValueAxisGrown_)
    SetRoundValueRange(DiagramViewChart->valueAxis(), ValueLow_, ValueHigh_);
  ValueAxisGrown_ = false;
}

void TQuizaDiagramViewForm::SelectBarAt(QPoint At) {
  if (DiagramViewChart && !SeriesList.empty())
    DiagramViewChart->scene()->setSelectionQueryPosition(At);
}

void TQuizaDiagramViewForm::SelectedBarChanged() {
  int Column = -1;
  QString Name;
  for (std::size_t Set = 0; Set < DiagramViewBars.size(); ++Set) {
    const QPoint At = DiagramViewBars[Set]->selectedBar();
    if (At == QBar3DSeries::invalidSelectionPosition() || At.y() < 0 || At.y() >= Places_ ||
        At.x() < 0 || At.x() >= RowTitles_.size())
      continue;
    Column = At.y();
    Name = ColumnNames_.value(Column);
    // A place of a run shows the highest and the lowest value of several employees: the bar is
    // named after the one whose value it is, not after the run's first.
    if (Merged_) {
      // Its label says which extreme it is, or the one value where the place's are all equal.
      const float Other =
          DiagramViewBars[1 - std::min<std::size_t>(Set, 1)]->dataProxy()->itemAt(At)->value();
      const bool Equal = Other == DiagramViewBars[Set]->dataProxy()->itemAt(At)->value();
      DiagramViewBars[Set]->setItemLabelFormat(quiza_diagram::ItemLabelFormat(
          Equal ? quiza_diagram::BarKind::Value : SetKind(true, static_cast<int>(Set))));
      const std::size_t Holder =
          (Set * static_cast<std::size_t>(RowTitles_.size()) + static_cast<std::size_t>(At.x())) *
              static_cast<std::size_t>(Places_) +
          static_cast<std::size_t>(Column);
      if (Holder < Holders_.size() && Holders_[Holder] >= 0)
        Name = EmployeeNames_.value(Holders_[Holder]);
    }
  }
  if (Column == SelectedColumn_ && Name == SelectedName_)
    return;
  SelectedColumn_ = Column;
  SelectedName_ = Name;
  NameStep_ = 0;  // the names are put anew, with the selected one
  ShowReadableLabels();
}

void TQuizaDiagramViewForm::ApplyCamera() {
  if (!DiagramViewChart)
    return;
  Q3DCamera* Camera = DiagramViewChart->scene()->activeCamera();
  Camera->setXRotation(static_cast<float>(Rotation_ - 360));
  Camera->setYRotation(static_cast<float>(std::clamp(360 - Elevation_, 0, 90)));
  Camera->setZoomLevel(static_cast<float>(Zoom_));
}

void TQuizaDiagramViewForm::SetRotation(int Value) {
  Rotation_ = Value;
  ApplyCamera();
}

void TQuizaDiagramViewForm::SetElevation(int Value) {
  Elevation_ = Value;
  ApplyCamera();
}

void TQuizaDiagramViewForm::SetZoom(int Value) {
  Zoom_ = Value;
  ApplyCamera();
  ArrangePlaces(false, true);
  ShowReadableLabels();
}

void TQuizaDiagramViewForm::DiagramViewHorScrollBarChange() {
  SetRotation(DiagramViewHorScrollBar->value() + 270);
}

void TQuizaDiagramViewForm::DiagramViewVertScrollBarChange() {
  SetElevation(180 - DiagramViewVertScrollBar->value() + 270);
}

void TQuizaDiagramViewForm::DiagramViewZoomScrollBarChange() {
  SetZoom(DiagramViewZoomScrollBar->value());
}

void TQuizaDiagramViewForm::DragStart(int X, int Y) {
  Dragging = true;
  PressedAt_ = QPoint(X, Y);
  LastX = X;
  LastY = Y;
}

void TQuizaDiagramViewForm::DragStartFromPanel(int X, int Y) {
  if (!DiagramViewChartContainer)
    return;  // not shown yet
  Dragging = true;
  const int DX = DiagramViewChartContainer->width() / 2;
  const int DY = DiagramViewChartContainer->height() / 2;
  QCursor::setPos(QCursor::pos() + QPoint(DX, DY));
  LastX = X + DX;
  LastY = Y + DY;
}

void TQuizaDiagramViewForm::DragMove(int X, int Y) {
  if (!Dragging)
    return;
  const int DX = X - LastX;
  if (DX >= 4 || DX <= -4) {
    DiagramViewHorScrollBar->setValue(DiagramViewHorScrollBar->value() + DX / 3);
    LastX = X;
  }
  const int DY = Y - LastY;
  if (DY >= 4 || DY <= -4) {
    DiagramViewVertScrollBar->setValue(DiagramViewVertScrollBar->value() + DY / 3);
    LastY = Y;
  }
}

void TQuizaDiagramViewForm::DragEnd() {
  Dragging = false;
  LastX = 0;
  LastY = 0;
}

void TQuizaDiagramViewForm::OweFrame() {
  if (FrameOwed_)
    return;
  FrameOwed_ = true;
  FramesAtOwed_ = FramesDrawn_;
  QMetaObject::invokeMethod(
      this, [this] { DrawOwedFrame(); }, Qt::QueuedConnection);
}

void TQuizaDiagramViewForm::DrawOwedFrame() {
  FrameOwed_ = false;
  // A frame the graph drew since it was asked covers the request.
  if (FramesDrawn_ != FramesAtOwed_ || !DiagramViewChart || !DiagramViewChart->isExposed())
    return;
  QEvent Update(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(DiagramViewChart, &Update);
}

bool TQuizaDiagramViewForm::eventFilter(QObject* Watched, QEvent* Event) {
  const bool FromChart = Watched == DiagramViewChart;
  const bool FromPanel = Watched == DiagramViewMouseRotatePanel || Watched == RotateIconImage;
  // The graph draws a whole frame for every exposure and every repaint the window system asks
  // for, and a window being shown is exposed twice (when it is mapped and when the server says
  // so). Requests that come together are answered with one frame, drawn once they are all in.
  if (FromChart) {
    switch (Event->type()) {
      case QEvent::Expose:
        if (!DiagramViewChart->isExposed())
          break;  // hidden: nothing to draw
        OweFrame();
        return true;
      case QEvent::Paint:
        // Taken (a paint event is accepted unless its handler refuses it), so that no exposure
        // follows for the window already exposed.
        OweFrame();
        return true;
      case QEvent::UpdateRequest:
        if (DiagramViewChart->isExposed())
          ++FramesDrawn_;
        break;
      default:
        break;
    }
  }
  if (FromChart && Event->type() == QEvent::Resize) {
    ArrangePlaces(false, true);
    ShowReadableLabels();
  }
  if (FromChart || FromPanel) {
    auto* Mouse = dynamic_cast<QMouseEvent*>(Event);
    if (Mouse) {
      const QPoint At = Mouse->position().toPoint();
      switch (Event->type()) {
        case QEvent::MouseButtonPress:
          if (FromChart)
            DragStart(At.x(), At.y());
          else
            DragStartFromPanel(At.x(), At.y());
          return true;
        case QEvent::MouseMove:
          DragMove(At.x(), At.y());
          return true;
        case QEvent::MouseButtonRelease:
          // A press and release in one place is a click on a bar, not a turn.
          if (FromChart && Dragging && std::abs(At.x() - PressedAt_.x()) < 4 &&
              std::abs(At.y() - PressedAt_.y()) < 4)
            SelectBarAt(At);
          DragEnd();
          return true;
        default:
          break;
      }
    }
  }
  return QDialog::eventFilter(Watched, Event);
}
