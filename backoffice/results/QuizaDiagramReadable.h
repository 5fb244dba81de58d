#pragma once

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

// The most value marks the chart ever shows at once: each one is a texture of its own.
constexpr int kMostMarks = 400;

// Whether every bar can carry its value mark: the marks, MarkWidth pixels wide, fit side by side
// and there are not more than kMostMarks of them.
bool MarksReadable(double PixelsPerPlace, double MarkWidth, int Marks);

}  // namespace quiza_diagram
