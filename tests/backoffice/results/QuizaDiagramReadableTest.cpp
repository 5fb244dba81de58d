#include "backoffice/results/QuizaDiagramReadable.h"

#include <gtest/gtest.h>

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

}  // namespace
