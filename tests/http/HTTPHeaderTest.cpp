/*
 * Checks how request and response heads are read, written and interpreted. Reading a head from a
 * TestInStream stops just after its closing empty line. A simple or malformed line leaves the
 * field list empty. Writing sends the line and then the fields, and a request head is bounded by
 * HTTPMaxHeadLength. The helpers that derive a content length and keep-alive from the field list
 * are checked too. Each test builds a fresh head and stream, so no state passes between tests.
 */
#include "http/HTTPHeader.h"

#include <gtest/gtest.h>

#include "HTTPTestStreams.h"
#include "http/HTTPLimits.h"

namespace {

TEST(HTTPHeaderTest, RequestHeadLeavesStreamAfterEmptyLine) {
  HTTPHeaderRequestClass head;
  TestInStream in("GET / HTTP/1.0\r\nHost: x\r\n\r\nBODY");
  // The read consumes exactly up to the empty line, so the body bytes stay in the stream for the
  // next reader.
  EXPECT_EQ(head.Read(&in), 0);
  EXPECT_EQ(in.Rest(), "BODY");
  // Lookup ignores case: the field is stored as "Host" and found as "host".
  EXPECT_EQ(HTTPHeaderFieldListGet(head.Fields, "host"), "x");
  EXPECT_EQ(head.GetText(), "GET / HTTP/1.0\r\nHost: x\r\n\r\n");
  // GetFieldsText starts at the first field, so it is GetText without the request line.
  EXPECT_EQ(head.GetFieldsText(), "Host: x\r\n\r\n");
}

TEST(HTTPHeaderTest, SimpleRequestReadsNoFields) {
  HTTPHeaderRequestClass head;
  head.Fields.emplace_back("Old", "x");
  // The old field must be gone after the read. A line without a version is simple, so the read
  // clears the fields and leaves the following field lines unread in the stream.
  TestInStream in("GET /a\r\nHost: x\r\n\r\n");
  EXPECT_EQ(head.Read(&in), 0);
  EXPECT_TRUE(head.Fields.IsEmpty());
  EXPECT_TRUE(head.GetLine()->IsSimple());
  EXPECT_EQ(in.Rest(), "Host: x\r\n\r\n");
  EXPECT_EQ(head.GetText(), "GET /a\r\n");
  TestOutStream out;
  EXPECT_EQ(head.Write(&out), 0);
  EXPECT_EQ(out.Data, "GET /a\r\n");
}

TEST(HTTPHeaderTest, MalformedLineReadsNoFields) {
  // Each input is paired with Read's result. A bad line or a bad field gives 2, an unknown version
  // gives 4, and a stream that ends before the closing empty line gives -1; the fields are not
  // checked in that last case.
  const std::pair<const char*, int> cases[] = {
      {" GET / HTTP/1.0\r\nHost: x\r\n\r\n", 2},
      {"GET / HTTP/9\r\nHost: x\r\n\r\n", 4},
      {"GET / HTTP/1.0\r\nHost x\r\n\r\n", 2},
      {"GET / HTTP/1.0\r\nHost: x\r\n", -1},
  };
  for (const auto& [input, result] : cases) {
    HTTPHeaderRequestClass head;
    head.Fields.emplace_back("Old", "x");
    TestInStream in(input);
    EXPECT_EQ(head.Read(&in), result) << input;
    if (result != -1) {
      EXPECT_TRUE(head.Fields.IsEmpty()) << input;
    }
  }
}

TEST(HTTPHeaderTest, ResponseHeadWrite) {
  HTTPHeaderResponceClass head;
  HTTPHeaderFieldListAdd(head.Fields, "Server", "Gantry/1.0");
  // Simple: nothing at all is written, even with fields.
  EXPECT_EQ(head.GetText(), "");
  TestOutStream out;
  EXPECT_EQ(head.Write(&out), 0);
  EXPECT_EQ(out.Data, "");

  // Parsing a status line makes the head full, so the line, the fields and the closing CRLF are
  // all written.
  head.GetLine()->SetLineText("HTTP/1.0 200 OK");
  ASSERT_EQ(head.GetLine()->Parse(), 0);
  EXPECT_EQ(head.GetText(), "HTTP/1.0 200 OK\r\nServer: Gantry/1.0\r\n\r\n");
  EXPECT_EQ(head.Write(&out), 0);
  EXPECT_EQ(out.Data, "HTTP/1.0 200 OK\r\nServer: Gantry/1.0\r\n\r\n");
  // Room for 17 bytes holds just "HTTP/1.0 200 OK" plus its CRLF (15 + 2), so the write fails at
  // the fields.
  TestOutStream lineOnly(17);
  EXPECT_EQ(head.Write(&lineOnly), -1);
  TestOutStream noLine(3);
  EXPECT_EQ(head.Write(&noLine), -1);
  EXPECT_EQ(noLine.Calls, 1);  // the fields are not tried after the line failed

  // Clear empties the fields and makes the line simple again.
  head.Clear();
  EXPECT_TRUE(head.Fields.IsEmpty());
  EXPECT_TRUE(head.GetLine()->IsSimple());
}

// The whole request head (empty lines, request line, fields, closing line) is bounded.
TEST(HTTPHeaderTest, HeadBound) {
  // For lengths n-1, n and n+1, fills the head with 1000-byte fields and then a "Y" field padded
  // so the input is exactly that length. The 5 is "Y: " plus its CRLF, and the 2 is the closing
  // empty line.
  const std::uint32_t n = HTTPMaxHeadLength;
  const std::string empties = "\r\n\n";  // count toward the head as well
  const std::string line = "GET / HTTP/1.0\r\n";
  const std::string field = "X: " + std::string(1000, 'v') + "\r\n";
  for (std::uint32_t length : {n - 1, n, n + 1}) {
    std::string fields;
    while (empties.size() + line.size() + fields.size() + field.size() + 2 < length)
      fields += field;
    const std::size_t fill = length - empties.size() - line.size() - fields.size() - 2 - 5;
    fields += "Y: " + std::string(fill, 'w') + "\r\n";
    const std::string input = empties + line + fields + "\r\n";
    ASSERT_EQ(input.size(), length);
    HTTPHeaderRequestClass head;
    TestInStream in(input + "BODY");
    if (length <= n) {
      EXPECT_EQ(head.Read(&in), 0) << length;
      EXPECT_EQ(in.Rest(), "BODY");
      // The expected count is the full "X" fields plus the one "Y" field.
      EXPECT_EQ(head.Fields.size(), fields.size() / field.size() + 1);
    } else {
      EXPECT_EQ(head.Read(&in), 2) << length;
      // A head one byte over the bound fails with 2 after exactly n + 1 bytes are taken, so the
      // read stops before the body.
      EXPECT_EQ(in.Position, n + 1);
    }
  }
}

// Each value becomes its own Content-Length field; ok and length are the expected verdict and
// output.
struct LengthCase {
  std::vector<const char*> values;  // one "Content-length" field each
  bool ok;
  std::uint32_t length;
};

TEST(HTTPHeaderTest, ContentLength) {
  // Digits are read up to the first non-digit, and a sign or a missing leading digit fails.
  // 4294967295 and anything larger are refused. Repeated or comma-listed values must all agree.
  const LengthCase cases[] = {
      {{}, true, 0},
      {{"12"}, true, 12},
      {{"12x"}, true, 12},
      {{"12 34"}, true, 12},
      {{"0"}, true, 0},
      {{"abc"}, false, 0},
      {{"+5"}, false, 0},
      {{"-1"}, false, 0},
      {{"4294967294"}, true, 4294967294u},
      {{"4294967295"}, false, 0},
      {{"99999999999999999999"}, false, 0},
      {{"12", "12"}, true, 12},
      {{"12, 12"}, true, 12},
      {{"12", "13"}, false, 0},
      {{"12,13"}, false, 0},
      {{"12", "abc"}, false, 0},
  };
  for (const LengthCase& c : cases) {
    HTTPHeaderRequestClass head;
    std::string all;
    for (const char* v : c.values) {
      head.Fields.emplace_back("Content-Length", v);
      all += std::string(v) + "|";
    }
    // Starting at 77 shows that length is overwritten with 0 both on failure and when there is no
    // field.
    std::uint32_t length = 77;
    EXPECT_EQ(HTTPContentLength(head, &length), c.ok) << all;
    EXPECT_EQ(length, c.length) << all;
    // A null output pointer still gives the same verdict.
    EXPECT_EQ(HTTPContentLength(head, nullptr), c.ok) << all;
  }
}

TEST(HTTPHeaderTest, KeepAlive) {
  // Only one Connection field whose whole value is keep-alive, in any case, counts; a list or a
  // repeated field does not.
  const std::pair<std::vector<const char*>, bool> cases[] = {
      {{}, false},
      {{"keep-alive"}, true},
      {{"Keep-Alive"}, true},
      {{"keep-alive, TE"}, false},
      {{"close"}, false},
      {{"keep-alive", "keep-alive"}, false},
  };
  for (const auto& [values, expected] : cases) {
    HTTPHeaderResponceClass head;
    for (const char* v : values)
      head.Fields.emplace_back("connection", v);
    EXPECT_EQ(HTTPHeaderIsKeepAlive(head), expected) << values.size();
  }
}

}  // namespace
