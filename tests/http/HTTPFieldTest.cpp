/*
 * Tests header fields and form-query fields. Header lists match names regardless of case, while
 * the header block reader is a line state machine over a test stream. It returns 0 on the closing
 * empty line, -1 when the stream ends first and 2 on a malformed byte, and bounds each line and
 * the whole block. The query parser is checked both from a stream and from in-memory text, and
 * both must agree. In the cases shown, 201 marks an empty name or a missing '=', 202 a second '='
 * and 203 a control or high byte.
 */
#include "http/HTTPField.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "HTTPTestStreams.h"
#include "http/HTTPLimits.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Flattens a list to name/value pairs so gtest can compare it and print it on failure. The
// overload below does the same for query lists.
Fields ToPairs(const HTTPHeaderFieldListClass& list) {
  Fields out;
  for (const auto& f : list)
    out.emplace_back(f.Name, f.Value);
  return out;
}

Fields ToPairs(const HTTPQueryFieldListClass& list) {
  Fields out;
  for (const auto& f : list)
    out.emplace_back(f.Name, f.Value);
  return out;
}

TEST(HTTPFieldTest, FieldTexts) {
  HTTPHeaderFieldClass h("Content-type", "text/html");
  EXPECT_EQ(h.GetText(), "Content-type: text/html");
  HTTPQueryFieldClass q("a b", "x&y");
  // A space encodes as '+' and '&' as %26, so the pair cannot be mistaken for a separator.
  EXPECT_EQ(q.GetText(), "a+b=x%26y");
  q.Clear();
  EXPECT_EQ(q.Name, "");
  EXPECT_EQ(q.Value, "");
}

TEST(HTTPFieldTest, HeaderListOperations) {
  HTTPHeaderFieldListClass list;
  EXPECT_TRUE(list.IsEmpty());
  // Names match regardless of case, so both Accept fields land under one name. The calls below add
  // nothing, because empty or null names and empty values are skipped.
  HTTPHeaderFieldListAdd(list, "Accept", "a");
  HTTPHeaderFieldListAdd(list, "accept", "b");
  HTTPHeaderFieldListAdd(list, "X", "");       // empty value: nothing
  HTTPHeaderFieldListAdd(list, "", "v");       // empty name: nothing
  HTTPHeaderFieldListAdd(list, nullptr, "v");  // null: nothing
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(HTTPHeaderFieldListHas(list, "ACCEPT"));
  EXPECT_FALSE(HTTPHeaderFieldListHas(list, nullptr));
  // All values for a name are joined with commas, in list order.
  EXPECT_EQ(HTTPHeaderFieldListGet(list, "Accept"), "a,b");
  EXPECT_EQ(HTTPHeaderFieldListGet(list, "Missing"), "");
  EXPECT_EQ(HTTPHeaderFieldListGet(list, nullptr), "");

  // Joining: an empty first value is absorbed, an empty later one leaves a comma.
  HTTPHeaderFieldListClass joined;
  joined.emplace_back("A", "");
  joined.emplace_back("A", "b");
  EXPECT_EQ(HTTPHeaderFieldListGet(joined, "a"), "b");
  joined.emplace_back("A", "");
  EXPECT_EQ(HTTPHeaderFieldListGet(joined, "a"), "b,");

  // Set replaces every field whose name matches, ignoring case, with one field spelled as given.
  // An empty value removes them all.
  HTTPHeaderFieldListSet(list, "ACCEPT", std::string("c"));
  EXPECT_EQ(ToPairs(list), (Fields{{"ACCEPT", "c"}}));
  HTTPHeaderFieldListSet(list, "accept", "");
  EXPECT_TRUE(list.IsEmpty());
  HTTPHeaderFieldListAdd(list, "A", "1");
  HTTPHeaderFieldListRemove(list, nullptr);
  EXPECT_EQ(list.size(), 1u);
  HTTPHeaderFieldListRemove(list, "a");
  EXPECT_TRUE(list.IsEmpty());
}

TEST(HTTPFieldTest, HeaderListWrite) {
  HTTPHeaderFieldListClass list;
  // Even an empty list writes the closing empty line.
  EXPECT_EQ(HTTPHeaderFieldListGetText(list), "\r\n");
  HTTPHeaderFieldListAdd(list, "A", "1");
  HTTPHeaderFieldListAdd(list, "B", "2");
  EXPECT_EQ(HTTPHeaderFieldListGetText(list), "A: 1\r\nB: 2\r\n\r\n");
  TestOutStream out;
  // The whole block goes out in a single write call. A stream that takes fewer bytes makes Write
  // return -1.
  EXPECT_EQ(HTTPHeaderFieldListWrite(list, &out), 0);
  EXPECT_EQ(out.Data, "A: 1\r\nB: 2\r\n\r\n");
  EXPECT_EQ(out.Calls, 1);
  TestOutStream short_(5);
  EXPECT_EQ(HTTPHeaderFieldListWrite(list, &short_), -1);
}

// One reader case: the input, the expected result, the fields read and the unread remainder.
struct BlockCase {
  const char* input;
  int result;
  Fields fields;
  const char* rest;  // what is left in the stream
};

// Whitespace runs in a value collapse to one space and the ends are trimmed. Continuation lines
// join with one space. Fields finished before an error are kept. High bytes are allowed in a value
// but not in a name. For example, in "A\r\n\r\n" the name has no colon, so reading fails at the CR
// and the CR is consumed, which leaves "\n\r\n".
TEST(HTTPFieldTest, HeaderBlockStateMachine) {
  const BlockCase cases[] = {
      {"Host: a\r\nAccept:  x \t y \r\n\r\nBODY", 0, {{"Host", "a"}, {"Accept", "x y"}}, "BODY"},
      {"A: 1\r\n  more\r\n\r\n", 0, {{"A", "1 more"}}, ""},
      {"A: 1\r\n \t \r\n\r\n", 0, {{"A", "1"}}, ""},  // an empty continuation changes nothing
      {"A: 1\r\n\tx:y\r\n\r\n", 0, {{"A", "1 x:y"}}, ""},
      {" x: 1\r\n\r\n", 2, {}, "x: 1\r\n\r\n"},
      {"X-Empty:\r\n\r\n", 0, {{"X-Empty", ""}}, ""},
      {"X-Empty:   \r\n\r\n", 0, {{"X-Empty", ""}}, ""},
      {"Bad Name: 1\r\n\r\n", 2, {}, "Name: 1\r\n\r\n"},
      {"a/b: 1\r\n\r\n", 2, {}, "b: 1\r\n\r\n"},
      {"A : 1\r\n\r\n", 2, {}, ": 1\r\n\r\n"},
      {": 1\r\n\r\n", 2, {}, " 1\r\n\r\n"},
      {"A: 1\r\nB: 2\r\n", -1, {{"A", "1"}, {"B", "2"}}, ""},
      {"A: 1\nB: 2\n\nZ", 0, {{"A", "1"}, {"B", "2"}}, "Z"},
      {"A: 1\rB", 2, {}, ""},
      {"A: 1\r\n\rX", 2, {{"A", "1"}}, ""},
      {"A\r\n\r\n", 2, {}, "\n\r\n"},
      {"A\n\n", 2, {}, "\n"},
      {"\r\n", 0, {}, ""},
      {"\n", 0, {}, ""},
      {"", -1, {}, ""},
      {"A: x\x01y\r\n\r\n", 2, {}, "y\r\n\r\n"},
      {"A: x\x7Fy\r\n\r\n", 2, {}, "y\r\n\r\n"},
      {"A: \xC0\xE9\r\n\r\n", 0, {{"A", "\xC0\xE9"}}, ""},
      {"\xC0: 1\r\n\r\n", 2, {}, ": 1\r\n\r\n"},
      {"A\x01: 1\r\n\r\n", 2, {}, ": 1\r\n\r\n"},
      {"A: 1\r\nA: 2\r\n\r\n", 0, {{"A", "1"}, {"A", "2"}}, ""},
      {"A: q\"(x)\r\n\r\n", 0, {{"A", "q\"(x)"}}, ""},
  };
  for (const BlockCase& c : cases) {
    HTTPHeaderFieldListClass list;
    // The stale field must be gone after any read, whatever the result.
    list.emplace_back("Old", "x");  // reading clears the list first
    TestInStream in(c.input);
    EXPECT_EQ(HTTPHeaderFieldListRead(list, &in), c.result) << c.input;
    EXPECT_EQ(ToPairs(list), c.fields) << c.input;
    EXPECT_EQ(in.Rest(), c.rest) << c.input;
  }
}

// A header line is bounded with its line end; one byte more stops the read at once.
TEST(HTTPFieldTest, HeaderLineBound) {
  // The line is "A: " plus length-5 bytes plus CRLF, which is exactly length bytes. At n+1 the
  // read fails after n+1 bytes.
  const std::uint32_t n = HTTPMaxHeaderLineLength;
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    const std::string line = "A: " + std::string(length - 5, 'v') + "\r\n";
    ASSERT_EQ(line.size(), length);
    TestInStream in(line + "\r\nrest");
    HTTPHeaderFieldListClass list;
    const int result = HTTPHeaderFieldListRead(list, &in);
    if (length <= n) {
      EXPECT_EQ(result, 0) << length;
      EXPECT_EQ(in.Rest(), "rest");
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].Value.size(), length - 5);
    } else {
      EXPECT_EQ(result, 2) << length;
      EXPECT_EQ(in.Position, n + 1);
    }
  }
  // A continuation line is a line of its own.
  const std::string cont = " " + std::string(n - 3, 'c') + "\r\n";
  TestInStream in("A: 1\r\n" + cont + cont + "\r\n");
  HTTPHeaderFieldListClass list;
  EXPECT_EQ(HTTPHeaderFieldListRead(list, &in), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Value.size(), 1 + 2 * (n - 2));
}

// The whole block is bounded by MaxBytes, the closing empty line included.
TEST(HTTPFieldTest, HeaderBlockBound) {
  // Three 9-byte lines plus CRLF make 29 bytes. With max 28, the read fails once 29 bytes are
  // consumed.
  const std::string line = "A: 1234\r\n";                 // 9 bytes
  const std::string block = line + line + line + "\r\n";  // 29 bytes
  for (std::uint32_t max : {28u, 29u, 30u}) {
    TestInStream in(block + "tail");
    HTTPHeaderFieldListClass list;
    const int result = HTTPHeaderFieldListRead(list, &in, max);
    if (max >= 29) {
      EXPECT_EQ(result, 0) << max;
      EXPECT_EQ(list.size(), 3u);
    } else {
      EXPECT_EQ(result, 2) << max;
      EXPECT_EQ(in.Position, max + 1);
    }
  }
  // Many small fields cannot grow the list past the bound either.
  std::string many;
  // The fields add up to just over HTTPMaxHeadLength. The position check shows this is the default
  // bound when no max is given.
  while (many.size() <= HTTPMaxHeadLength)
    many += "X: y\r\n";
  TestInStream in(many + "\r\n");
  HTTPHeaderFieldListClass list;
  EXPECT_EQ(HTTPHeaderFieldListRead(list, &in), 2);
  EXPECT_EQ(in.Position, HTTPMaxHeadLength + 1);
}

struct QueryCase {
  const char* input;
  int result;
  Fields fields;
};

// Decoding turns '+' into a space and %XX into the byte. A trailing '&' or a name left without a
// value ends with -1, which keeps earlier fields.
TEST(HTTPFieldTest, ParseQueryFields) {
  const QueryCase cases[] = {
      {"", 0, {}},
      {"a=1&b=&c=x+y%21", 0, {{"a", "1"}, {"b", ""}, {"c", "x y!"}}},
      {"a=1&a=2", 0, {{"a", "1"}, {"a", "2"}}},
      {"a b=c d", 0, {{"a b", "c d"}}},
      {"%41=%42", 0, {{"A", "B"}}},
      {"=1", 201, {}},
      {"a=1&&b=2", 201, {{"a", "1"}}},
      {"a&b=1", 201, {}},
      {"a=1=2", 202, {}},
      {"a=1\r\n", 203, {}},
      {"a\x7F=1", 203, {}},
      {"a=\xC0", 203, {}},
      {"a", -1, {}},
      {"a=1&", -1, {{"a", "1"}}},
      {"a=1&b", -1, {{"a", "1"}}},
      {"a=", 0, {{"a", ""}}},
  };
  for (const QueryCase& c : cases) {
    HTTPQueryFieldListClass list;
    list.emplace_back("old", "x");
    // The "old" entries check that both parsers clear the list before reading.
    HTTPInStreamWrapByStringClass in(c.input);
    EXPECT_EQ(ParseQueryFields(list, &in), c.result) << c.input;
    EXPECT_EQ(ToPairs(list), c.fields) << c.input;
    // A whole form in memory is read the same.
    HTTPQueryFieldListClass whole;
    whole.emplace_back("old", "x");
    EXPECT_EQ(ParseQueryFieldsText(whole, c.input), c.result) << c.input;
    EXPECT_EQ(ToPairs(whole), c.fields) << c.input;
  }
  // Query Get does not join "A" with "a" as header Get would, so here it returns "1" alone.
  HTTPQueryFieldListClass list;
  HTTPInStreamWrapByStringClass in("a=1&A=2");
  ASSERT_EQ(ParseQueryFields(list, &in), 0);
  EXPECT_EQ(HTTPQueryFieldListGet(list, "a"), "1");
  EXPECT_EQ(HTTPQueryFieldListGet(list, "b"), "");
  EXPECT_EQ(HTTPQueryFieldListGet(list, nullptr), "");
}

TEST(HTTPFieldTest, ParseQueryFieldsPassesBadEscapeOut) {
  for (const char* bad : {"a=%zz", "a=%00", "%=1", "a=1&b=%4", "a=%4&b=1"}) {
    HTTPQueryFieldListClass list;
    HTTPInStreamWrapByStringClass in(bad);
    try {
      ParseQueryFields(list, &in);
      ADD_FAILURE() << bad;
    } catch (const std::string& message) {
      EXPECT_EQ(message, "URLDecode:String operation fail") << bad;
    }
    HTTPQueryFieldListClass whole;
    try {
      ParseQueryFieldsText(whole, bad);
      ADD_FAILURE() << bad;
    } catch (const std::string& message) {
      EXPECT_EQ(message, "URLDecode:String operation fail") << bad;
    }
    EXPECT_EQ(ToPairs(whole), ToPairs(list)) << bad;
  }
}

// Decoded where they lie: every escape of a long value, and short fields around it.
TEST(HTTPFieldTest, ParseQueryFieldsTextDecodesLongValues) {
  std::string encoded;
  std::string decoded;
  // Each byte from 1 to 255 is encoded as three characters, for example i=0 gives c=1 and "%01".
  // Zero never occurs, since %00 throws.
  for (int i = 0; i < 20000; ++i) {
    const unsigned char c = static_cast<unsigned char>(1 + i % 255);
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", c);
    encoded += escape;
    decoded += static_cast<char>(c);
  }
  HTTPQueryFieldListClass list;
  // "%41+" decodes to "A ", and the 60,000-byte value lies between two short fields.
  ASSERT_EQ(ParseQueryFieldsText(list, "a=%41+&Big=" + encoded + "&z=%7A"), 0);
  const Fields expected = {{"a", "A "}, {"Big", decoded}, {"z", "z"}};
  EXPECT_EQ(ToPairs(list), expected);
}

}  // namespace
