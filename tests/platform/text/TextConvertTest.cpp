/*
 * Tests conversion between UTF-8 and windows-1251. It covers Cyrillic round trips and how
 * characters missing from the code page are written under each Unmappable mode. It also covers
 * invalid UTF-8 becoming question marks, UTF-8 validation, and length and prefix counted in
 * characters. TextConverter throws on an unknown encoding and gives an empty optional for input it
 * cannot convert.
 */
#include "platform/text/TextConvert.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

namespace {

// "Привет" in windows-1251.
const std::string PrivetCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

}  // namespace

TEST(TextConvertTest, CyrillicRoundTripsThroughWindows1251) {
  const std::string utf8 = "Привет, Ёж! №5 «цитата» — €";
  const std::string cp = Utf8ToCp1251(utf8, Unmappable::Question);
  EXPECT_EQ(cp.substr(0, 6), PrivetCp1251);
  // The lengths match only if each character, the dashes, quotes, № and € included, became exactly
  // one byte.
  EXPECT_EQ(Utf8Length(utf8), cp.size());  // one byte per character: all of them fit
  EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
  // When every character fits the code page, CharRef mode gives the same bytes as Question mode.
  EXPECT_EQ(Utf8ToCp1251(utf8, Unmappable::CharRef), cp);
}

TEST(TextConvertTest, CharactersOutsideWindows1251ByMode) {
  struct Case {
    std::string Utf8;
    std::string AsCharRef;
    std::string AsQuestion;
  };
  // CharRef writes the code point as a decimal reference, for example U+4E2D as &#20013;, while
  // Question writes one '?' per character. The literal is split after \xAD so that "b" is not read
  // as one more hex digit.
  const Case cases[] = {
      {"a\xE4\xB8\xAD"
       "b",
       "a&#20013;b", "a?b"},                   // U+4E2D
      {"\xF0\x9F\x98\x80", "&#128512;", "?"},  // U+1F600, four bytes
      {"П\xC3\xA9", PrivetCp1251.substr(0, 1) + "&#233;", PrivetCp1251.substr(0, 1) + "?"},  // é
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.Utf8, Unmappable::CharRef), c.AsCharRef) << c.Utf8;
    EXPECT_EQ(Utf8ToCp1251(c.Utf8, Unmappable::Question), c.AsQuestion) << c.Utf8;
  }
}

TEST(TextConvertTest, InvalidUtf8BecomesQuestionMarks) {
  // Each bad byte, the lone 0xFF and the cut-off lead byte 0xD0 at the end, becomes one '?' even
  // in CharRef mode, since it has no code point to reference.
  EXPECT_EQ(Utf8ToCp1251("a\xFF"
                         "b\xD0",
                         Unmappable::CharRef),
            "a?b?");
  EXPECT_EQ(MakeValidUtf8("a\xFF"
                          "b\xD0"),
            "a?b?");
  EXPECT_EQ(MakeValidUtf8("Ёж"), "Ёж");
}

TEST(TextConvertTest, EveryWindows1251ByteDecodes) {
  std::string all;
  // Bytes 1 to 255, 255 in all; each decodes to exactly one character, so the character count of
  // the UTF-8 equals the byte count.
  for (int b = 1; b < 256; ++b)
    all += static_cast<char>(b);
  const std::string utf8 = Cp1251ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8Length(utf8), all.size());
  // Back again, every byte but the unassigned 0x98 comes back unchanged.
  const std::string back = Utf8ToCp1251(utf8, Unmappable::Question);
  ASSERT_EQ(back.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (static_cast<unsigned char>(all[i]) != 0x98) {
      EXPECT_EQ(back[i], all[i]) << i;
    }
  }
}

TEST(TextConvertTest, Utf8Validity) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"Ёлка €", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xD0", false},              // truncated
      {"\x80", false},              // lone continuation
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(TextConvertTest, LengthCountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("Ёж€😀"), 4u);
  EXPECT_EQ(Utf8Left("Ёж€😀", 2), "Ёж");
  EXPECT_EQ(Utf8Left("Ёж", 5), "Ёж");
  EXPECT_EQ(Utf8Left("Ёж", 0), "");
}

TEST(TextConvertTest, ConverterRejectsUnknownEncodingAndBadInput) {
  EXPECT_THROW(TextConverter("UTF-8", "NO-SUCH-ENCODING"), std::runtime_error);
  TextConverter converter("UTF-8", "WINDOWS-1251");
  // The first input has a character outside the target encoding and the second is a truncated
  // sequence; both give no value instead of throwing.
  EXPECT_FALSE(converter.Convert("\xE4\xB8\xAD").has_value());
  EXPECT_FALSE(converter.Convert("\xD0").has_value());
  EXPECT_EQ(converter.Convert("Привет").value(), PrivetCp1251);  // usable after a failure
}
