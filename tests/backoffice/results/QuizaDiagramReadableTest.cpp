#include "backoffice/results/QuizaDiagramReadable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using namespace quiza_diagram;

TEST(QuizaDiagramReadable, PlacesShareTheWidestSideAndGrowWithTheZoom) {
  const double Two = PixelsPerPlace(600, 100, 2, 6);  // six series one behind the other
  EXPECT_DOUBLE_EQ(Two, kGraphShareOfWidth * 600 / 6);
  EXPECT_DOUBLE_EQ(PixelsPerPlace(600, 200, 2, 6), 2 * Two);
  EXPECT_DOUBLE_EQ(PixelsPerPlace(600, 100, 3000, 2), kGraphShareOfWidth * 600 / 3000);
  // An empty chart and a window not laid out yet divide by nothing and give nothing.
  EXPECT_DOUBLE_EQ(PixelsPerPlace(600, 100, 0, 0), kGraphShareOfWidth * 600);
  EXPECT_DOUBLE_EQ(PixelsPerPlace(0, 100, 10, 1), 0);
  EXPECT_DOUBLE_EQ(PixelsPerPlace(-5, 100, 10, 1), 0);
}

TEST(QuizaDiagramReadable, LabelStepKeepsTheNeededRoom) {
  struct Case {
    double Pixels;
    double Needed;
    int Step;
  };
  for (const Case& C : {Case{30, 20, 1}, Case{20, 20, 1}, Case{19.9, 20, 2}, Case{10, 20, 2},
                        Case{0.12, 24, 200}, Case{0.0001, 24, 240000}, Case{0, 20, 1 << 30},
                        Case{-1, 20, 1 << 30}, Case{1e-12, 1e12, 1 << 30}})
    EXPECT_EQ(LabelStep(C.Pixels, C.Needed), C.Step) << C.Pixels << " " << C.Needed;
}

TEST(QuizaDiagramReadable, ThinnedKeepsEveryStepthFromTheFirst) {
  const QStringList Names{"a", "b", "c", "d", "e", "f", "g"};
  EXPECT_EQ(Thinned(Names, 1), Names);
  EXPECT_EQ(Thinned(Names, 0), Names);
  EXPECT_EQ(Thinned(Names, 3), (QStringList{"a", "", "", "d", "", "", "g"}));
  EXPECT_EQ(Thinned(Names, 1 << 30), (QStringList{"a", "", "", "", "", "", ""}));
  EXPECT_TRUE(Thinned({}, 5).isEmpty());
}

TEST(QuizaDiagramReadable, MarksNeedTheirWidthAndAFewOfThem) {
  EXPECT_TRUE(MarksReadable(30, 30, 12));
  EXPECT_FALSE(MarksReadable(29.9, 30, 12));
  EXPECT_TRUE(MarksReadable(100, 30, kMostMarks));
  EXPECT_FALSE(MarksReadable(100, 30, kMostMarks + 1));
}

// Every bar at least kLeastBarPixels wide: the columns that fit are all drawn, the rest share
// places in runs of neighbours, never fewer places than the rows set by their width anyway.
TEST(QuizaDiagramReadable, ShownPlacesKeepEveryBarWideEnough) {
  struct Case {
    int Width;
    int Zoom;
    int Columns;
    int Rows;
    int Bars;
    int Places;
  };
  // 0.6 of the width, half of a place for its bars, two pixels a bar: 600 pixels hold 90 places
  // of one bar, 45 of two.
  for (const Case& C :
       {Case{600, 100, 12, 1, 1, 12}, Case{600, 100, 90, 1, 1, 90}, Case{600, 100, 91, 1, 1, 90},
        Case{600, 100, 5000, 2, 1, 90}, Case{600, 100, 5000, 2, 2, 45},
        Case{600, 200, 5000, 2, 2, 90}, Case{600, 20, 5000, 2, 2, 9},
        Case{600, 100, 5000, 60, 2, 60}, Case{600, 100, 40, 60, 2, 40}, Case{0, 100, 5000, 2, 2, 2},
        Case{600, 100, 0, 2, 1, 0}, Case{1, 20, 175000, 1, 2, 1}, Case{600, 100, 7, 0, 0, 7}}) {
    const int Places = ShownPlaces(C.Width, C.Zoom, C.Columns, C.Rows, C.Bars);
    EXPECT_EQ(Places, C.Places) << C.Width << " " << C.Zoom << " " << C.Columns << " " << C.Rows
                                << " " << C.Bars;
    if (Places > 0 && Places < C.Columns && Places > C.Rows) {
      EXPECT_GE(
          PixelsPerPlace(C.Width, C.Zoom, Places, C.Rows) * kBarShareOfPlace / std::max(C.Bars, 1),
          kLeastBarPixels - 1e-9);
    }
  }
}

// Bars side by side in a place fit while each is at least kLeastBarPixels wide: 600 pixels hold
// one place of 90 bars, not of 91; the rows, one behind the other, set the places' width too.
TEST(QuizaDiagramReadable, BarsFitWhileEachIsWideEnough) {
  EXPECT_TRUE(BarsFit(600, 100, 1, 1, 2));
  EXPECT_TRUE(BarsFit(600, 100, 1, 1, 90));
  EXPECT_FALSE(BarsFit(600, 100, 1, 1, 91));
  EXPECT_TRUE(BarsFit(600, 200, 1, 1, 180));
  EXPECT_FALSE(BarsFit(600, 100, 1, 1, 1000));
  EXPECT_TRUE(BarsFit(600, 100, 2, 3, 30));
  EXPECT_FALSE(BarsFit(600, 100, 2, 3, 31));
  EXPECT_FALSE(BarsFit(0, 100, 1, 1, 2));
  EXPECT_TRUE(BarsFit(600, 100, 1, 1, 0));  // no bars: taken as one
}

// The runs of a place are neighbours in order, every place has one, and their lengths differ
// by one at most.
TEST(QuizaDiagramReadable, PlaceOfMakesEvenRunsOfNeighbours) {
  for (const auto& [Columns, Places] : std::initializer_list<std::pair<int, int>>{
           {10, 10}, {10, 3}, {5000, 45}, {175000, 997}, {7, 1}}) {
    std::vector<int> Counts(static_cast<std::size_t>(Places));
    int Previous = 0;
    for (int Column = 0; Column < Columns; ++Column) {
      const int Place = PlaceOf(Column, Columns, Places);
      ASSERT_GE(Place, Previous);
      ASSERT_LE(Place, Previous + 1);
      ASSERT_LT(Place, Places);
      Previous = Place;
      ++Counts[static_cast<std::size_t>(Place)];
    }
    EXPECT_EQ(PlaceOf(0, Columns, Places), 0);
    const auto [Least, Most] = std::minmax_element(Counts.begin(), Counts.end());
    EXPECT_GE(*Least, 1) << Columns << " " << Places;
    EXPECT_LE(*Most - *Least, 1) << Columns << " " << Places;
  }
}

// A mark and a selected bar's label say the value, and of a merged place which extreme it is.
TEST(QuizaDiagramReadable, MarksSayWhichExtremeABarIs) {
  struct Case {
    double Value;
    BarKind Kind;
    const char* Mark;
  };
  for (const Case& C : {Case{7, BarKind::Value, "7"}, Case{-3, BarKind::Value, "-3"},
                        Case{3.5, BarKind::Value, "3.5"}, Case{10, BarKind::Highest, "макс. 10"},
                        Case{-2.25, BarKind::Lowest, "мин. -2.25"}}) {
    EXPECT_EQ(MarkText(C.Value, C.Kind), QString(C.Mark)) << C.Mark;
    // The graph formats the label from the value: the same text.
    EXPECT_EQ(QString::asprintf(ItemLabelFormat(C.Kind).toUtf8().constData(), C.Value),
              QString(C.Mark))
        << C.Mark;
  }
}

}  // namespace
