/*
 * Checks how an incoming response head is read and where its body ends. With HTTP/1.1, or HTTP/1.0
 * with Connection: keep-alive, a numeric Content-length caps the body, and a missing length means
 * an empty body. Plain HTTP/1.0, or an unreadable length, lets the body run to the stream's end.
 * Input that does not start with a status line is left readable as body.
 */
#include "http/HTTPInResponce.h"

#include <gtest/gtest.h>

#include "HTTPTestStreams.h"

namespace {

struct ResponceCase {
  std::string input;
  int result;
  std::string body;
  bool hasContentLength;
  std::uint32_t contentLength;
};

TEST(HTTPInResponceTest, ReadHead) {
  // "<html>" is no status line: ReadHead gives 4 and every byte stays readable through the body. A
  // bad field gives 2 with an empty body.
  const ResponceCase cases[] = {
      {"<html>\r\n<body>", 4, "<html>\r\n<body>", false, 0},
      {"HTTP/1.1 200 OK\r\nContent-length: 3\r\n\r\nabcdef", 0, "abc", true, 3},
      {"HTTP/1.1 200 OK\r\n\r\nabcdef", 0, "", true, 0},
      {"HTTP/1.0 200 OK\r\nContent-length: 3\r\n\r\nabcdef", 0, "abcdef", false, 0},
      {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-length: 3\r\n\r\nabcdef", 0, "abc",
       true, 3},
      {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\nabcdef", 0, "", true, 0},
      {"HTTP/1.1 200 OK\r\nContent-length: x\r\n\r\nabcdef", 0, "abcdef", false, 0},
      {"HTTP/1.0 200 OK\r\nBad Field\r\n\r\nabc", 2, "", false, 0},
      {"HTTP/1.0 200 OK\r\nA: 1\r\n", -1, "", false, 0},
      {"\r\nabc", 2, "\r\nabc", false, 0},
  };
  for (const ResponceCase& c : cases) {
    TestInStream in(c.input);
    HTTPInResponceClass r(&in);
    EXPECT_EQ(r.ReadHead(), c.result) << c.input;
    EXPECT_EQ(ReadAll(*r.GetBody()), c.body) << c.input;
    EXPECT_EQ(r.HasContentLength(), c.hasContentLength) << c.input;
    EXPECT_EQ(r.GetContentLength(), c.contentLength) << c.input;
  }
}

TEST(HTTPInResponceTest, LongFirstLineKeepsItsBytes) {
  const std::string input(300, 'x');
  TestInStream in(input);
  HTTPInResponceClass r(&in);
  EXPECT_EQ(r.ReadHead(), -1);
  EXPECT_TRUE(r.HasBody());
  // A first line with no line end gives -1, yet the 255 bytes already taken come back through the
  // body, and the line stays simple.
  EXPECT_EQ(ReadAll(*r.GetBody()), std::string(255, 'x'));
  EXPECT_TRUE(r.GetHead().GetLine()->IsSimple());
}

TEST(HTTPInResponceTest, NoSourceAndClear) {
  HTTPInResponceClass none(nullptr);
  EXPECT_EQ(none.ReadHead(), 101);
  EXPECT_FALSE(none.HasBody());
  TestInStream in("HTTP/1.1 200 OK\r\nContent-length: 1\r\n\r\na");
  HTTPInResponceClass r(&in);
  ASSERT_EQ(r.ReadHead(), 0);
  EXPECT_EQ(r.GetHead().GetLine()->GetCode(), 200);
  // Clear drops the source, so ReadHead then returns 101 just as with a null stream.
  r.Clear();
  EXPECT_FALSE(r.HasBody());
  EXPECT_FALSE(r.HasContentLength());
  EXPECT_EQ(r.ReadHead(), 101);
}

}  // namespace
