#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

// The windows need an application object; the offscreen platform stands in for a display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();  // discovery needs no display
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
