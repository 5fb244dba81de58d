/*
 * Checks the text helpers against fixed cases: case-insensitive comparison, integer parsing and
 * formatting, space trimming, replacement, character classes over every byte value, hex digits,
 * single-character transfer, URL encoding and decoding, and HTML escaping. The stream forms run
 * through the wrapper and test streams. A TestOutStream with a small capacity makes a write fail
 * part way, which shows how each stream form reports failure. Decoding failures come out as thrown
 * std::string messages, which Thrown captures.
 */
#include "http/HTTPText.h"

#include <gtest/gtest.h>

#include "HTTPTestStreams.h"

namespace {

// Runs a throwing text function and returns the message it threw, or "" when it returned.
template <class F>
std::string Thrown(F f) {
  // Only std::string messages are caught; any other exception leaves f and fails the test.
  try {
    f();
  } catch (const std::string& message) {
    return message;
  }
  return "";
}

TEST(HTTPTextTest, CompareAndConvert) {
  EXPECT_TRUE(HTTPStrEqualNoCase("Keep-Alive", "keep-alive"));
  EXPECT_FALSE(HTTPStrEqualNoCase("keep-alive", "keep-aliv"));
  EXPECT_FALSE(HTTPStrEqualNoCase("\xC0", "\xE0"));  // only ASCII letters fold
  EXPECT_FALSE(HTTPStrEqualNoCase(nullptr, "a"));
  // The most negative int is written as -2147483647 - 1 because 2147483648 alone does not fit in
  // an int.
  EXPECT_EQ(HTTPIntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(HTTPIntToStr(0), "0");

  // v and u start at 7, so a failed parse is seen to leave them unwritten. Parsing skips leading
  // whitespace and a sign and reads digits up to the first non-digit. The cases show -1 wrapping
  // to 4294967295 and 4294967296 giving 4294967295.
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {" 12abc", true, 12},
      {"abc", false, 7},
      {"", false, 7},
      {"\t\n+5", true, 5},
      {"-1", true, 4294967295u},
      {"4294967295", true, 4294967295u},
      {"4294967296", true, 4294967295u},
      {"- 1", false, 7},
      {"007", true, 7},
  };
  for (const Case& c : cases) {
    std::uint32_t v = 7;
    // Both parsers must agree case by case, in their result and in the value written.
    EXPECT_EQ(HTTPStrToULong(v, c.text), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    std::uint32_t u = 7;
    EXPECT_EQ(HTTPStrToUInt(u, c.text), c.ok) << c.text;
    EXPECT_EQ(u, c.value) << c.text;
  }
}

TEST(HTTPTextTest, TrimOnlySpaces) {
  EXPECT_EQ(HTTPStrTrim("  a b  "), "a b");
  // Only spaces are trimmed, so a leading tab stays.
  EXPECT_EQ(HTTPStrTrim("\ta "), "\ta");
  EXPECT_EQ(HTTPStrTrim("   "), "");
  EXPECT_EQ(HTTPStrTrimLeft("  a "), "a ");
  EXPECT_EQ(HTTPStrTrimRight("  a "), "  a");
  EXPECT_EQ(HTTPStrTrimRight(""), "");
}

TEST(HTTPTextTest, Replace) {
  struct Case {
    const char* target;
    const char* pattern;
    const char* replacement;
    bool all;
    const char* result;
    int count;
  } cases[] = {
      {"aa", "a", "bbb", true, "bbbbbb", 2}, {"aa", "a", "bbb", false, "bbba", 1},
      {"aa", "", "x", true, "aa", 0},        {"", "a", "x", true, "", 0},
      {"aaa", "a", "aa", true, "aaaaaa", 3},  // the replacement is never searched
      {"abab", "ab", "", true, "", 2},       {"xyz", "q", "r", true, "xyz", 0},
  };
  // With all false only the first match is replaced, and an empty pattern replaces nothing. In
  // 'aaa' each 'a' becomes 'aa', for 6 characters, since the search goes on after the inserted
  // text.
  for (const Case& c : cases) {
    std::string t = c.target;
    EXPECT_EQ(HTTPStrReplace(t, c.pattern, c.replacement, c.all), c.count) << c.target;
    EXPECT_EQ(t, c.result) << c.target;
  }
}

TEST(HTTPTextTest, CharacterClassesOverAllBytes) {
  const std::string separators = "()<>@,;:\\/[]?={}\"";
  // Each predicate is compared with its expected set over all 256 byte values; no byte from 128 up
  // falls in any of these classes.
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    EXPECT_EQ(HTTPIsCTL(c), i < 32 || i == 127) << i;
    EXPECT_EQ(HTTPIsDigit(c), i >= '0' && i <= '9') << i;
    EXPECT_EQ(HTTPIsAlpha(c), (i >= 'A' && i <= 'Z') || (i >= 'a' && i <= 'z')) << i;
    EXPECT_EQ(HTTPIsChar(c), i < 128) << i;
    EXPECT_EQ(HTTPIsSeparator(c),
              i != 0 && separators.find(static_cast<char>(i)) != std::string::npos)
        << i;
    EXPECT_EQ(HTTPIsSpace(c), i == 32 || i == 9) << i;
    EXPECT_EQ(HTTPIsLWSChar(c), i == 32 || i == 9 || i == 13 || i == 10) << i;
    EXPECT_EQ(HTTPIsWordChar(c), i == '_' || HTTPIsAlpha(c) || HTTPIsDigit(c)) << i;
  }
  EXPECT_EQ(separators.size(), 17u);
}

TEST(HTTPTextTest, HexDigits) {
  // The digit is upper case and comes from the low four bits: 0xAB gives 'B'.
  EXPECT_EQ(HTTPHexDigit(0xAB), 'B');
  EXPECT_EQ(HTTPHexDigit(0x0A), 'A');
  EXPECT_EQ(HTTPHexDigit(0x09), '9');
  unsigned char v = 0;
  EXPECT_TRUE(HTTPHexValue('f', v));
  EXPECT_EQ(v, 15);
  EXPECT_TRUE(HTTPHexValue('C', v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(HTTPHexValue('g', v));
  // The first character is the high nibble: '4' and 'a' give 0x4A.
  EXPECT_TRUE(HTTPHexPairValue('4', 'a', v));
  EXPECT_EQ(v, 0x4A);
  EXPECT_FALSE(HTTPHexPairValue('4', 'G', v));
}

TEST(HTTPTextTest, Transfer) {
  // A capacity of 3 takes 'a' and "bc", so writing a fourth byte fails.
  TestOutStream out(3);
  EXPECT_TRUE(HTTPWriteChar(&out, 'a'));
  EXPECT_TRUE(HTTPWriteCStr(&out, "bc"));
  EXPECT_FALSE(HTTPWriteStr(&out, "d"));
  EXPECT_FALSE(HTTPWriteChar(nullptr, 'a'));
  TestInStream in("x");
  unsigned char c = 0;
  EXPECT_TRUE(HTTPReadChar(&in, c));
  EXPECT_EQ(c, 'x');
  EXPECT_FALSE(HTTPReadChar(&in, c));
  EXPECT_FALSE(HTTPReadChar(nullptr, c));
}

TEST(HTTPTextTest, URLEncode) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b_c", "a+b_c"}, {"a-b.c~", "a%2Db%2Ec%7E"}, {"100%", "100%25"},   {"\xC0", "%C0"},
      {"", ""},           {"*+&=", "%2A%2B%26%3D"},   {"AZaz09", "AZaz09"},
  };
  // As the cases show, letters, digits and underscore pass, the space becomes '+', and every other
  // byte, including '-', '.', '~' and '%', becomes %XX in upper-case hex.
  for (const Case& c : cases)
    EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
  EXPECT_EQ(URLEncode(nullptr), "");

  // Raw mode escapes the space too.
  std::string raw;
  HTTPOutStreamWrapByStringClass out(&raw);
  HTTPInStreamWrapByStringClass in("a b");
  EXPECT_TRUE(URLEncodeStream(&out, &in, false));
  EXPECT_EQ(raw, "a%20b");
  // A null input counts as success, with nothing written.
  EXPECT_TRUE(URLEncodeStream(&out, nullptr, true));
  TestOutStream full(2);
  HTTPInStreamWrapByStringClass in2("a b");
  // A capacity of 2 cannot hold "a%20b", so the encode reports failure.
  EXPECT_FALSE(URLEncodeStream(&full, &in2, true));
}

TEST(HTTPTextTest, URLDecode) {
  EXPECT_EQ(URLDecode("a+b%20c"), "a b c");
  // The raw decoder keeps '+' as it is and decodes only %XX sequences.
  EXPECT_EQ(URLRawDecode("a+b%20c"), "a+b c");
  EXPECT_EQ(URLDecode("%4a%4A"), "JJ");
  EXPECT_EQ(URLDecode("%C0%ff"), "\xC0\xFF");
  EXPECT_EQ(URLDecode(""), "");
  // A '%' without two hex digits after it, a non-hex digit, or %00 makes the string decoders
  // throw.
  for (const char* bad : {"%", "50%", "%G0", "%00", "%4", "a%0g"})
    EXPECT_EQ(Thrown([&] { URLDecode(bad); }), "URLDecode:String operation fail") << bad;
  EXPECT_EQ(Thrown([] { URLRawDecode("%"); }), "URLRawDecode:String operation fail");
  EXPECT_EQ(Thrown([] { URLRawDecode("%00"); }), "URLRawDecode:String operation fail");

  // A stream output takes the byte 0 that a string refuses.
  TestOutStream out;
  HTTPInStreamWrapByStringClass in("a%00b");
  EXPECT_TRUE(URLDecodeStream(&out, &in, true));
  EXPECT_EQ(out.Data, std::string("a\0b", 3));
  EXPECT_TRUE(URLDecodeStream(&out, nullptr, true));
}

TEST(HTTPTextTest, HTMLEscape) {
  // The characters < > & ' and " become entities, and other bytes, 0xC0 included, pass unchanged.
  EXPECT_EQ(HTTPText2HTMLStr("<a href='x'>&"), "&lt;a href=&#39;x&#39;&gt;&amp;");
  EXPECT_EQ(HTTPText2HTMLStr("\"q\""), "&quot;q&quot;");
  EXPECT_EQ(HTTPText2HTMLStr("plain \xC0"), "plain \xC0");
  TestOutStream full(3);
  HTTPInStreamWrapByStringClass in("<");
  // A capacity of 3 is too small for "&lt;", so the stream form fails.
  EXPECT_FALSE(HTTPText2HTMLStream(&full, &in));
  // A null input counts as success.
  EXPECT_TRUE(HTTPText2HTMLStream(&full, nullptr));
}

}  // namespace
