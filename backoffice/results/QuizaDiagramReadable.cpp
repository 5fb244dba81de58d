/*
 * Turns the chart area's width, the zoom and the grid's counts into the figures that decide what
 * can be read. These are pixels per place, how many labels to skip, how many places to draw and
 * whether value marks fit. PixelsPerPlace underlies the other decisions; ShownPlaces inverts the
 * same formula to find a place count.
 */
#include "backoffice/results/QuizaDiagramReadable.h"

#include <algorithm>
#include <cmath>

namespace quiza_diagram {

// Example: width 1000, zoom 100, 50 columns, 3 rows gives 0.6 × 1000 × 100 / 100 / 50 = 12 pixels.
// The width is at least 0, the zoom at least 1 and the places at least 1.
double PixelsPerPlace(int AreaWidth, int Zoom, int Columns, int Rows) {
  const int Places = std::max({Columns, Rows, 1});
  return kGraphShareOfWidth * std::max(AreaWidth, 0) * std::max(Zoom, 1) / 100.0 / Places;
}

// Example: needing 24 pixels with 10 per place gives ceil(2.4) = 3, so every third label shows.
// The 1e-9 keeps an exact ratio such as 2.0 from becoming 3. A zero or NaN width per place gives a
// step that keeps only the first label.
int LabelStep(double PixelsPerPlace, double Needed) {
  if (!(PixelsPerPlace > 0))
    return 1 << 30;  // nothing fits: the first label alone
  const double Step = std::ceil(Needed / PixelsPerPlace - 1e-9);
  return Step <= 1 ? 1 : Step >= (1 << 30) ? 1 << 30 : static_cast<int>(Step);
}

// A step of 3 over five labels keeps the labels at indices 0 and 3.
QStringList Thinned(const QStringList& Labels, int Step) {
  if (Step <= 1)
    return Labels;
  QStringList Kept;
  Kept.reserve(Labels.size());
  for (qsizetype Index = 0; Index < Labels.size(); ++Index)
    Kept << (Index % Step == 0 ? Labels[Index] : QString());
  return Kept;
}

bool BarsFit(int AreaWidth, int Zoom, int Places, int Rows, int BarsAPlace) {
  return PixelsPerPlace(AreaWidth, Zoom, Places, Rows) * kBarShareOfPlace /
             std::max(BarsAPlace, 1) >=
         kLeastBarPixels;
}

int ShownPlaces(int AreaWidth, int Zoom, int Columns, int Rows, int BarsAPlace) {
  if (Columns <= 0)
    return 0;
  const int Bars = std::max(BarsAPlace, 1);
  if (BarsFit(AreaWidth, Zoom, Columns, Rows, Bars))
    return Columns;
  // The place count at which each bar is exactly kLeastBarPixels wide. Example: width 1000, zoom
  // 100, 2 bars gives 0.6 × 1000 × 0.5 / 2 / 2 = 75 places.
  const double Most = kGraphShareOfWidth * std::max(AreaWidth, 0) * std::max(Zoom, 1) / 100.0 *
                      kBarShareOfPlace / Bars / kLeastBarPixels;
  const int Places = Most >= Columns ? Columns : static_cast<int>(std::floor(Most));
  return std::min(Columns, std::max({Places, Rows, 1}));
}

QString MarkText(double Value, BarKind Kind) {
  const QString Number = QString::number(Value);
  switch (Kind) {
    case BarKind::Highest:
      return "макс. " + Number;
    case BarKind::Lowest:
      return "мин. " + Number;
    case BarKind::Value:
      break;
  }
  return Number;
}

QString ItemLabelFormat(BarKind Kind) {
  switch (Kind) {
    case BarKind::Highest:
      return "макс. %g";
    case BarKind::Lowest:
      return "мин. %g";
    case BarKind::Value:
      break;
  }
  return "%g";
}

bool MarksReadable(double PixelsPerPlace, double MarkWidth, int Marks) {
  return Marks <= kMostMarks && PixelsPerPlace >= MarkWidth;
}

}  // namespace quiza_diagram
