/*
 * Checks two kinds of case helpers: the text ones, which fold Cyrillic letters and turn ß into SS,
 * and the ASCII ones meant for protocol fields, which change only ASCII letters and leave every
 * other byte as it is.
 */
#include "platform/text/TextCase.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextCaseTest, UserTextCaseIsUnicodeAware) {
  EXPECT_EQ(ToUpperText("привет, ёж and Straße"), "ПРИВЕТ, ЁЖ AND STRASSE");
  EXPECT_EQ(ToLowerText("ПРИВЕТ ЁЖ ABC"), "привет ёж abc");
  EXPECT_TRUE(SameTextIgnoreCase("Иванов", "иВАНОВ"));
  EXPECT_TRUE(SameTextIgnoreCase("ёЖ", "ЁЖ"));
  // A longer name with the same beginning is a different name, not a match.
  EXPECT_FALSE(SameTextIgnoreCase("Иванов", "Иванова"));
  EXPECT_LT(CompareTextIgnoreCase("абв", "АБГ"), 0);
  EXPECT_GT(CompareTextIgnoreCase("Б", "а"), 0);
}

TEST(TextCaseTest, ProtocolTextCaseIsAsciiOnly) {
  EXPECT_TRUE(AsciiEqualsIgnoreCase("Content-Length", "content-length"));
  EXPECT_FALSE(AsciiEqualsIgnoreCase("Content-Length", "Content-Lengths"));
  EXPECT_FALSE(AsciiEqualsIgnoreCase("ЁЖ", "ёж"));  // non-ASCII bytes match only themselves
  EXPECT_EQ(AsciiToLower("HOST: Ёж"), "host: Ёж");
  EXPECT_EQ(AsciiToUpper("get ёж"), "GET ёж");
  EXPECT_LT(AsciiCompareIgnoreCase("abc", "ABD"), 0);
  // When one string is the start of the other, the shorter one orders first.
  EXPECT_LT(AsciiCompareIgnoreCase("ab", "ABC"), 0);
  EXPECT_EQ(AsciiCompareIgnoreCase("", ""), 0);
}
