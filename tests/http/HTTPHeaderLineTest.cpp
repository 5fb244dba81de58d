/*
 * Tests the request-line and status-line classes. Read returns 0 when a line parses, -1 when the
 * stream ends first and 2 when a byte is malformed, which leaves the stored text empty. It returns
 * 4 when the line is well formed but its parts don't parse. The tests cover the getters for each
 * part, the bounds on the method, the URI, the whole line and the empty lines before a request,
 * and writing a line back. A status line that fails to parse keeps the raw bytes it read and
 * reports the simple form, code 200 and version 0.9.
 */
#include "http/HTTPHeaderLine.h"

#include <gtest/gtest.h>

#include "HTTPTestStreams.h"
#include "http/HTTPLimits.h"

namespace {

// One request case: input, result, stored text, the parts, version and simple flag. A line with
// two parts is simple and reports version 0.9.
struct RequestCase {
  std::string input;
  int result;
  std::string text;  // stored line text
  std::string method, uri, path, query;
  std::uint32_t major, minor;
  bool simple;
};

TEST(HTTPHeaderLineTest, RequestLines) {
  // Leading empty lines are skipped and whitespace runs collapse in the stored text. The protocol
  // name matches regardless of case, and a version part with a leading zero or a sign is rejected,
  // as is 1000. The query starts at the first '?', and a second '?' fails with 4 and an empty URI.
  const RequestCase cases[] = {
      {"GET /Person?PersonId=1&TestId=2 HTTP/1.1\r\n", 0,
       "GET /Person?PersonId=1&TestId=2 HTTP/1.1", "GET", "/Person?PersonId=1&TestId=2", "/Person",
       "PersonId=1&TestId=2", 1, 1, false},
      {"\r\n\r\nGET / HTTP/1.0\r\n", 0, "GET / HTTP/1.0", "GET", "/", "/", "", 1, 0, false},
      {"\n\nGET / HTTP/1.0\n", 0, "GET / HTTP/1.0", "GET", "/", "/", "", 1, 0, false},
      {"get\t/a   HTTP/1.0\n", 0, "get /a HTTP/1.0", "get", "/a", "/a", "", 1, 0, false},
      {"BREW /pot HTTP/1.0  \r\n", 0, "BREW /pot HTTP/1.0", "BREW", "/pot", "/pot", "", 1, 0,
       false},
      {"GET /index.html\r\n", 0, "GET /index.html", "GET", "/index.html", "/index.html", "", 0, 9,
       true},
      {"get /x \r\n", 0, "get /x", "get", "/x", "/x", "", 0, 9, true},
      {"GET / http/1.0\r\n", 0, "GET / http/1.0", "GET", "/", "/", "", 1, 0, false},
      {"GET / HTTP/10.25\r\n", 0, "GET / HTTP/10.25", "GET", "/", "/", "", 10, 25, false},
      {"GET / HTTP/0.9\r\n", 0, "GET / HTTP/0.9", "GET", "/", "/", "", 0, 9, false},
      {"GET /a? HTTP/1.0\r\n", 0, "GET /a? HTTP/1.0", "GET", "/a?", "/a", "", 1, 0, false},
      {"GET ?a HTTP/1.0\r\n", 0, "GET ?a HTTP/1.0", "GET", "?a", "?a", "", 1, 0, false},
      {"GET ?a?b HTTP/1.0\r\n", 0, "GET ?a?b HTTP/1.0", "GET", "?a?b", "?a", "b", 1, 0, false},
      {"GET /a\tb HTTP/1.0\r\n", 4, "GET /a b HTTP/1.0", "GET", "/a", "/a", "", 0, 0, true},
      {"POST /x\r\n", 4, "POST /x", "POST", "/x", "/x", "", 0, 0, true},
      {"GET / HTTP/1.01\r\n", 4, "GET / HTTP/1.01", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/01.1\r\n", 4, "GET / HTTP/01.1", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/1\r\n", 4, "GET / HTTP/1", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/1.\r\n", 4, "GET / HTTP/1.", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/+1.1\r\n", 4, "GET / HTTP/+1.1", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/1000.1\r\n", 4, "GET / HTTP/1000.1", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP/\r\n", 4, "GET / HTTP/", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTP\r\n", 4, "GET / HTTP", "GET", "/", "/", "", 0, 0, false},
      {"GET / /1.0\r\n", 4, "GET / /1.0", "GET", "/", "/", "", 0, 0, true},
      {"GET / HTTP/1.1 x\r\n", 4, "GET / HTTP/1.1 x", "GET", "/", "/", "", 0, 0, false},
      {"GET / FTP/1.0\r\n", 4, "GET / FTP/1.0", "GET", "/", "/", "", 0, 0, false},
      {"GET / HTTPS/1.0\r\n", 4, "GET / HTTPS/1.0", "GET", "/", "/", "", 0, 0, true},
      {"GET /a?b?c HTTP/1.0\r\n", 4, "GET /a?b?c HTTP/1.0", "GET", "", "", "", 0, 0, true},
      {" GET / HTTP/1.0\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"\tGET / HTTP/1.0\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"GET /\xE9 HTTP/1.0\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"GET /\x01 HTTP/1.0\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"GET /\x7F HTTP/1.0\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"GET / HTTP/1.0\rX", 2, "", "", "", "", "", 0, 0, true},
      {"\r\r\n", 2, "", "", "", "", "", 0, 0, true},
      {"GET / HTTP/1.0", -1, "", "", "", "", "", 0, 0, true},
      {"\r\n\r\n", -1, "", "", "", "", "", 0, 0, true},
      {"", -1, "", "", "", "", "", 0, 0, true},
  };
  for (const RequestCase& c : cases) {
    HTTPHeaderLineRequestClass line;
    // The appended "NEXT" shows that a successful Read stops right after the line end.
    TestInStream in(c.input + "NEXT");
    EXPECT_EQ(line.Read(&in), c.result) << c.input;
    EXPECT_EQ(line.GetLineText(), c.text) << c.input;
    EXPECT_EQ(line.GetMethod(), c.method) << c.input;
    EXPECT_EQ(line.GetURI(), c.uri) << c.input;
    EXPECT_EQ(line.GetPath(), c.path) << c.input;
    // GetQuery may give no pointer when there is no query, so the text is built only when it has
    // one.
    EXPECT_EQ(
        std::string(line.GetQuery() ? std::string(line.GetQuery(), line.GetQueryLength()) : ""),
        c.query)
        << c.input;
    EXPECT_EQ(line.HasQuery(), !c.query.empty()) << c.input;
    EXPECT_EQ(line.GetMajor(), c.major) << c.input;
    EXPECT_EQ(line.GetMinor(), c.minor) << c.input;
    EXPECT_EQ(line.IsSimple(), c.simple) << c.input;
    if (c.result == 0) {
      EXPECT_EQ(in.Rest(), "NEXT") << c.input;
    }
  }
}

// The method and the URI may take 8,192 bytes each; one more is malformed.
TEST(HTTPHeaderLineTest, MethodAndURILengths) {
  // Method and URI share one bound; the ASSERT checks that.
  const std::uint32_t n = HTTPMaxMethodLength;
  ASSERT_EQ(HTTPMaxURILength, n);
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    const int expected = length <= n ? 0 : 4;
    HTTPHeaderLineRequestClass line;
    TestInStream method(std::string(length, 'M') + " / HTTP/1.0\r\n");
    EXPECT_EQ(line.Read(&method), expected) << length;
    // "/" plus length-1 bytes makes a URI of exactly length bytes.
    TestInStream uri("GET /" + std::string(length - 1, 'u') + " HTTP/1.0\r\n");
    EXPECT_EQ(line.Read(&uri), expected) << length;
    if (expected == 0) {
      EXPECT_EQ(line.GetURI().size(), length);
    }
  }
  // Both too long at once is still a malformed part, not a malformed line.
  HTTPHeaderLineRequestClass line;
  // Even with both parts too long, the result stays 4; it never becomes 2.
  TestInStream both(std::string(n + 1, 'M') + " /" + std::string(n, 'u') + " HTTP/1.0\r\n");
  EXPECT_EQ(line.Read(&both), 4);
}

// A request line is bounded with its line end; one byte more stops the read at once.
TEST(HTTPHeaderLineTest, RequestLineBound) {
  const std::uint32_t n = HTTPMaxRequestLineLength;
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    // Spaces keep the line's parts short; they are read but collapse to one.
    const std::string input = "GET /" + std::string(length - 17, ' ') + "x HTTP/1.0\r\n";
    ASSERT_EQ(input.size(), length);
    HTTPHeaderLineRequestClass line;
    TestInStream in(input + "rest");
    if (length <= n) {
      EXPECT_EQ(line.Read(&in), 4) << length;  // "/" and "x" make the URI and "x" the protocol
      EXPECT_EQ(in.Rest(), "rest");
    } else {
      // Over the bound, reading stops after n+1 bytes and nothing is stored.
      EXPECT_EQ(line.Read(&in), 2) << length;
      EXPECT_EQ(in.Position, n + 1);
      EXPECT_EQ(line.GetLineText(), "");
    }
  }
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    // Here 5+(length-16)+11 = length, and the URI alone is length-15 bytes.
    const std::string input = "GET /" + std::string(length - 16, 'a') + " HTTP/1.0\r\n";
    ASSERT_EQ(input.size(), length);
    HTTPHeaderLineRequestClass line;
    TestInStream in(input);
    EXPECT_EQ(line.Read(&in), length <= n ? 4 : 2) << length;  // the URI is too long anyway
  }
}

// Empty lines before a request line count toward the head's bound.
TEST(HTTPHeaderLineTest, EmptyLinesBound) {
  const std::uint32_t n = HTTPMaxHeadLength;
  const std::string request = "GET / HTTP/1.0\r\n";
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    // The count of newlines makes the total input exactly length bytes. GetReadCount includes the
    // skipped empty lines.
    const std::string input = std::string(length - request.size(), '\n') + request;
    HTTPHeaderLineRequestClass line;
    TestInStream in(input);
    if (length <= n) {
      EXPECT_EQ(line.Read(&in), 0) << length;
      EXPECT_EQ(line.GetReadCount(), length);
    } else {
      EXPECT_EQ(line.Read(&in), 2) << length;
      EXPECT_EQ(in.Position, n + 1);
    }
  }
  HTTPHeaderLineRequestClass line;
  // Input made only of newlines stops at the head bound instead of being read to its end.
  TestInStream endless(std::string(2 * n, '\n'));
  EXPECT_EQ(line.Read(&endless), 2);
  EXPECT_EQ(endless.Position, n + 1);
}

TEST(HTTPHeaderLineTest, RequestDecodedPathAndWrite) {
  HTTPHeaderLineRequestClass line;
  HTTPInStreamWrapByStringClass in("GET /a%20b+c?x=%20 HTTP/1.0\r\n");
  ASSERT_EQ(line.Read(&in), 0);
  // Path decoding turns %20 into a space but leaves '+' alone, unlike form-query decoding.
  EXPECT_EQ(line.GetDecodedPath(), "/a b+c");
  // GetText is the stored line followed by CRLF, which is also what Write sends.
  EXPECT_EQ(line.GetText(), "GET /a%20b+c?x=%20 HTTP/1.0\r\n");
  TestOutStream out;
  EXPECT_EQ(line.Write(&out), 0);
  EXPECT_EQ(out.Data, "GET /a%20b+c?x=%20 HTTP/1.0\r\n");
  TestOutStream short_(3);
  EXPECT_EQ(line.Write(&short_), -1);

  HTTPInStreamWrapByStringClass bad("GET /a%2 HTTP/1.0\r\n");
  // Read succeeds because decoding waits until GetDecodedPath, which then throws on the short
  // escape.
  ASSERT_EQ(line.Read(&bad), 0);
  try {
    line.GetDecodedPath();
    ADD_FAILURE();
  } catch (const std::string& message) {
    EXPECT_EQ(message, "URLRawDecode:String operation fail");
  }
  // Clear resets the line to empty and simple. Parsing the empty text then gives 4.
  line.Clear();
  EXPECT_TRUE(line.IsSimple());
  EXPECT_EQ(line.GetText(), "\r\n");
  EXPECT_EQ(line.GetDecodedPath(), "");
  EXPECT_EQ(line.Parse(), 4);
}

// raw is the number of bytes kept when the line does not parse, and 0 when it does.
struct StatusCase {
  std::string input;
  int result;
  std::int32_t code;
  std::string reason;
  std::uint32_t major, minor;
  bool simple;
  std::uint32_t raw;  // raw bytes kept
};

TEST(HTTPHeaderLineTest, StatusLines) {
  // The protocol name is not checked here, and leading zeros are accepted, unlike in requests. The
  // code must be exactly three digits. Empty lines are not skipped, so a leading CRLF fails with 2
  // and keeps those 2 bytes raw. Without a '/' the line counts as simple.
  const StatusCase cases[] = {
      {"HTTP/1.0 200 OK\r\n", 0, 200, "OK", 1, 0, false, 0},
      {"HTTP/1.1 404 Not  Found\r\n", 0, 404, "Not Found", 1, 1, false, 0},
      {"HTTP/1.0 200\r\n", 0, 200, "", 1, 0, false, 0},
      {"XY/01.0 200 OK\n", 0, 200, "OK", 1, 0, false, 0},
      {"HTTP/1.0 302 Moved Temporarily\r\n", 0, 302, "Moved Temporarily", 1, 0, false, 0},
      {"HTTP/1.0 2000 OK\r\n", 4, 200, "", 0, 9, false, 18},
      {"HTTP/1.0 20x OK\r\n", 4, 200, "", 0, 9, false, 17},
      {"HTTP/1 200 OK\r\n", 4, 200, "", 0, 9, false, 15},
      {"HTTP1.0 200 OK\r\n", 4, 200, "", 0, 9, true, 16},
      {"HTTP/1.0\r\n", 4, 200, "", 0, 9, false, 10},
      {"<html>\r\n<body>", 4, 200, "", 0, 9, true, 8},
      {"\r\nHTTP/1.0 200 OK\r\n", 2, 200, "", 0, 9, true, 2},
      {"HTTP/1.0 200 \xC9\r\n", 2, 200, "", 0, 9, true, 14},
      {"HTTP/1.0 200 OK", -1, 200, "", 0, 9, true, 15},
  };
  for (const StatusCase& c : cases) {
    HTTPHeaderLineResponceClass line;
    TestInStream in(c.input);
    EXPECT_EQ(line.Read(&in), c.result) << c.input;
    EXPECT_EQ(line.GetCode(), c.code) << c.input;
    EXPECT_EQ(line.GetReason(), c.reason) << c.input;
    EXPECT_EQ(line.GetMajor(), c.major) << c.input;
    EXPECT_EQ(line.GetMinor(), c.minor) << c.input;
    EXPECT_EQ(line.IsSimple(), c.simple) << c.input;
    EXPECT_EQ(line.GetRawLength(), c.raw) << c.input;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.GetRawData()), line.GetRawLength()),
              c.input.substr(0, c.raw))
        << c.input;
    // A failed read leaves no stored text.
    if (c.result != 0) {
      EXPECT_EQ(line.GetLineText(), "") << c.input;
    }
  }
}

// A status line keeps at most 255 raw bytes; a line that needs more fails with -1.
TEST(HTTPHeaderLineTest, StatusLineRawBound) {
  const std::uint32_t n = HTTPStatusLineRawSize;
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    // "HTTP/1.0 200 " is 13 bytes, the reason is length-15 and CRLF is 2, which totals length.
    const std::string input = "HTTP/1.0 200 " + std::string(length - 15, 'r') + "\r\n";
    ASSERT_EQ(input.size(), length);
    HTTPHeaderLineResponceClass line;
    TestInStream in(input + "body");
    if (length <= n) {
      EXPECT_EQ(line.Read(&in), 0) << length;
      EXPECT_EQ(line.GetReason().size(), length - 15);
      EXPECT_EQ(line.GetRawLength(), 0u);
      EXPECT_EQ(in.Rest(), "body");
    } else {
      // Over the bound, Read stops after n bytes with -1, keeps all n raw and falls back to
      // simple.
      EXPECT_EQ(line.Read(&in), -1) << length;
      EXPECT_EQ(line.GetRawLength(), n);
      EXPECT_EQ(in.Position, n);
      EXPECT_TRUE(line.IsSimple());
    }
  }
  HTTPHeaderLineResponceClass line;
  // 300 bytes with no line end: only the first 255 are read and kept.
  TestInStream in(std::string(300, 'x'));
  EXPECT_EQ(line.Read(&in), -1);
  EXPECT_EQ(line.GetRawLength(), 255u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.GetRawData()), 255),
            std::string(255, 'x'));
  EXPECT_TRUE(line.IsSimple());
}

TEST(HTTPHeaderLineTest, StatusLineSimpleFormAndWrite) {
  // A new line is simple with code 200, has no text and writes nothing.
  HTTPHeaderLineResponceClass line;
  EXPECT_TRUE(line.IsSimple());
  EXPECT_EQ(line.GetCode(), 200);
  EXPECT_EQ(line.GetText(), "");
  TestOutStream out;
  EXPECT_EQ(line.Write(&out), 0);
  EXPECT_EQ(out.Data, "");

  // SetLineText only stores the text; Parse fills the parts, and Write adds CRLF.
  line.SetLineText("HTTP/1.0 404 Not Found");
  ASSERT_EQ(line.Parse(), 0);
  EXPECT_EQ(line.GetCode(), 404);
  EXPECT_EQ(line.Write(&out), 0);
  EXPECT_EQ(out.Data, "HTTP/1.0 404 Not Found\r\n");
  // SetSimple restores the defaults, code 200 and version 0.9.
  line.SetSimple();
  EXPECT_TRUE(line.IsSimple());
  EXPECT_EQ(line.GetCode(), 200);
  EXPECT_EQ(line.GetMinor(), 9u);

  // A control byte in the reason would split the line on the wire.
  line.SetLineText("HTTP/1.0 200 OK\r\nX: y");
  EXPECT_EQ(line.Parse(), 4);
}

}  // namespace
