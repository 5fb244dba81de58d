/*
 * Checks the HTML editor's text helpers against tables of inputs and expected outputs.
 * EditorResultText keeps ASCII and the Cyrillic range from U+0400 to U+04FE as UTF-8 and turns
 * every other character into a decimal reference. ScanLeadingNumber reads a leading integer and
 * clamps it to the int range, while TextToWholeNumber accepts only a trimmed whole integer. The
 * align converters map between numbers and words, in a different order for tables than for images.
 */
#include "lib/htmleditor/IEHTMLEditText.h"

#include <gtest/gtest.h>

#include <climits>

#include "lib/htmleditor/IEHTMLEditImageUnit.h"
#include "lib/htmleditor/IEHTMLEditTableUnit.h"

namespace {

// Expected strings are UTF-8, so the Cyrillic rows pass through byte for byte. The cut-offs lie
// between U+04FE (kept) and U+04FF (&#1279;), and between U+007F (kept) and U+0080 (&#128;).
TEST(EditorResultTextTest, KeepsAsciiAndCyrillicAndReferencesTheRest) {
  struct Case {
    const char32_t* Input;
    std::string Expected;
  } cases[] = {
      {U"<b>Bold</b> & \"x\"\n", "<b>Bold</b> & \"x\"\n"},
      {U"\u007f", "\x7f"},
      {U"Привет, мир", "Привет, мир"},
      {U"\u0400\u04fe", "\u0400\u04fe"},
      {U"\u04ff", "&#1279;"},
      {U"\u03ff", "&#1023;"},
      {U"\u0080", "&#128;"},
      {U"«мир»", "&#171;мир&#187;"},
      {U"№ 5", "&#8470; 5"},
      {U"\u00a0", "&#160;"},
      // A character beyond the basic plane is one reference with its code point.
      {U"a\U0001F600b", "a&#128512;b"},
      {U"\U00010000", "&#65536;"},
      {U"", ""},
  };
  for (const auto& c : cases) {
    // fromUcs4 builds UTF-16 from code points, so U+1F600 arrives as a surrogate pair; it must
    // come out as the single reference &#128512; and not as two.
    const QString input = QString::fromUcs4(c.Input);
    EXPECT_EQ(EditorResultText(input), c.Expected) << input.toStdString();
  }
}

TEST(EditorResultTextTest, LoneSurrogateBecomesAReferenceOfItsUnit) {
  QString input = "x";
  // 0xD83D is a high surrogate with no low half after it, so it is referenced by its own 16-bit
  // value, 55357, between the x and the y.
  input += QChar(static_cast<char16_t>(0xD83D));
  input += "y";
  EXPECT_EQ(EditorResultText(input), "x&#55357;y");
}

// Overflow clamps rather than wraps: eleven nines give INT_MAX and their negative gives INT_MIN.
// Text without leading digits gives 0, and trailing units such as px or % are ignored.
TEST(ScanLeadingNumberTest, ReadsLikeScanfLong) {
  struct Case {
    std::string Text;
    int Expected;
  } cases[] = {{"5", 5},
               {"  12px", 12},
               {"-3", -3},
               {"+7", 7},
               {"", 0},
               {"abc", 0},
               {"50%", 50},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  for (const auto& c : cases)
    EXPECT_EQ(ScanLeadingNumber(c.Text), c.Expected) << c.Text;
}

// Only surrounding spaces and one optional sign may accompany the digits, and the value must fit
// in an int. The value is checked only when the call returns true.
TEST(TextToWholeNumberTest, AcceptsOnlyWholeNumbers) {
  struct Case {
    std::string Text;
    bool Whole;
    int Value;
  } cases[] = {{"100", true, 100}, {" 42 ", true, 42},       {"-1", true, -1},  {"+3", true, 3},
               {"", false, 0},     {"  ", false, 0},         {"50%", false, 0}, {"1.5", false, 0},
               {"+-2", false, 0},  {"99999999999", false, 0}};
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(TextToWholeNumber(c.Text, value), c.Whole) << c.Text;
    if (c.Whole) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

// Tables read 1, 2, 3 as right, center, left, while images read them as right, left, center.
// Numbers out of range give an empty word. Reading a word trims spaces and tabs, ignores case and
// returns 0 for an unknown word.
TEST(AlignWordsTest, TableAndImageOrderTheirWordsDifferently) {
  EXPECT_EQ(TableAlignToText(0), "");
  EXPECT_EQ(TableAlignToText(1), "right");
  EXPECT_EQ(TableAlignToText(2), "center");
  EXPECT_EQ(TableAlignToText(3), "left");
  EXPECT_EQ(TableAlignToText(-1), "");
  EXPECT_EQ(TableAlignToText(4), "");
  EXPECT_EQ(ImageAlignToText(1), "right");
  EXPECT_EQ(ImageAlignToText(2), "left");
  EXPECT_EQ(ImageAlignToText(3), "center");
  EXPECT_EQ(ImageAlignToText(-1), "");

  EXPECT_EQ(TableAlignFromText(" CENTER "), 2);
  EXPECT_EQ(TableAlignFromText("Left"), 3);
  EXPECT_EQ(TableAlignFromText("justify"), 0);
  EXPECT_EQ(TableAlignFromText(""), 0);
  EXPECT_EQ(ImageAlignFromText("center"), 3);
  EXPECT_EQ(ImageAlignFromText("\tleft"), 2);
  EXPECT_EQ(ImageAlignFromText("middle"), 0);
}

}  // namespace
