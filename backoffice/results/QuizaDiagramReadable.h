#pragma once

#include <QString>
#include <QStringList>

// What of the results chart a person can read at its current size and zoom. A chart of a
// company's list holds thousands of bars: a name or a value mark per bar would be thousands of
// textures drawn on top of each other, so only those that fit are put into the graph.
namespace quiza_diagram {

// The share of the graph's area its widest side takes at zoom 100 and the stored view.
constexpr double kGraphShareOfWidth = 0.6;

// The pixels across one place of the grid (a column of bars, or a row one behind the other):
// the graph spreads its widest side over its area's width, larger by the zoom per cent.
double PixelsPerPlace(int AreaWidth, int Zoom, int Columns, int Rows);

// Every how many places a label is shown so that labels Pixels apart keep Needed pixels apart:
// 1 shows them all.
int LabelStep(double PixelsPerPlace, double Needed);

// Labels with only every Step-th kept (from the first), the rest empty: the graph draws no
// texture for an empty label.
QStringList Thinned(const QStringList& Labels, int Step);

// The farthest from 0 a value stands: the graph scales its axis in single precision, and a few
// times this is still finite there.
constexpr double kFarthestValue = 1e30;

// The most value marks the chart ever shows at once: each one is a texture of its own.
constexpr int kMostMarks = 400;

// The share of a place its bars take: they are as wide as the gap beside them.
constexpr double kBarShareOfPlace = 0.5;

// The share of the value axis's length that a mark's height takes, with a little air.
constexpr float kMarkShareOfValueAxis = 0.12f;

// The least share of the value axis's length the bars keep where it grows to hold marks stood
// one over the other: marks that need more are not shown, for the bars would be too short to
// read.
constexpr float kLeastBarsShareOfValueAxis = 0.5f;

// The narrowest a bar is drawn. A bar narrower than a pixel may cover no pixel's centre and then
// shows nothing at all, whatever its value.
constexpr double kLeastBarPixels = 2;

// Whether BarsAPlace bars side by side in each of Places places are each at least
// kLeastBarPixels wide.
bool BarsFit(int AreaWidth, int Zoom, int Places, int Rows, int BarsAPlace);

// In how many places the Columns are drawn so that each of the BarsAPlace bars that stand side by
// side in a place is at least kLeastBarPixels wide: all Columns when they fit, otherwise fewer
// (never fewer than one, nor fewer than the Rows, which then set the places' width anyway), each
// place standing for a run of neighbouring columns.
int ShownPlaces(int AreaWidth, int Zoom, int Columns, int Rows, int BarsAPlace);

// The place a column is drawn in when Columns are drawn in Places: runs of neighbours, in order,
// their lengths differing by one at most.
inline int PlaceOf(int Column, int Columns, int Places) {
  return static_cast<int>(static_cast<long long>(Column) * Places / Columns);
}

// What a bar stands for: one value (a result, or several that are all equal), or the highest or
// the lowest of the several values of a place that stands for a run of employees or for one
// employee's many acts.
enum class BarKind { Value, Highest, Lowest };

// The mark of a bar of Value: a highest or a lowest says so, so that no single result is claimed
// where the bar stands for several.
QString MarkText(double Value, BarKind Kind);

// The format the graph gives the label of a selected bar of that kind: the same words as the
// mark, around the value.
QString ItemLabelFormat(BarKind Kind);

// Whether every bar can carry its value mark: the marks, MarkWidth pixels wide, fit side by side
// and there are not more than kMostMarks of them.
bool MarksReadable(double PixelsPerPlace, double MarkWidth, int Marks);

}  // namespace quiza_diagram
