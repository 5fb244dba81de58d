/*
 * Checks that a failed QUIZA_ASSERT throws platform::AssertionError whose text names the
 * expression, the file and the line, and that a true condition throws nothing.
 */
#include "platform/base/Assert.h"

#include <gtest/gtest.h>

TEST(Assert, FailureNamesExpressionFileAndLine) {
  int value = 3;
  // This is the line of the QUIZA_ASSERT call below, so the two lines must keep their distance.
  const int line = __LINE__ + 2;
  try {
    QUIZA_ASSERT(value == 4);
    FAIL() << "no exception";
  } catch (const platform::AssertionError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("value == 4"), std::string::npos) << text;
    EXPECT_NE(text.find("AssertTest.cpp"), std::string::npos) << text;
    EXPECT_NE(text.find("line " + std::to_string(line)), std::string::npos) << text;
  }
  EXPECT_NO_THROW(QUIZA_ASSERT(value == 3));
}
