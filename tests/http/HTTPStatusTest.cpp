/*
 * Checks the status helpers. These cover status texts, the codes that have no body, filling a
 * status line (which throws a std::string for a bad code, version or reason), and
 * HTTPSendTextResponce. That function rewrites the head with the given code and type, adds
 * Content-length, and sends the body unless the request is HEAD or the code has none. The 404 page
 * template and the log base class are checked too.
 */
#include "http/HTTPStatus.h"

#include <gtest/gtest.h>

#include <cstring>

#include "HTTPTestStreams.h"

namespace {

TEST(HTTPStatusTest, StatusTexts) {
  // Listed codes get their own text, other codes from 100 to 599 get the text of their hundred,
  // and anything outside gets "Unknown status code".
  const std::pair<int, const char*> cases[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Moved Temporarily"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {413, "Request Entity Too Large"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {100, "Information"},
      {199, "Information"},
      {299, "Success"},
      {303, "Redirect"},
      {418, "Client Error"},
      {599, "Server Error"},
      {99, "Unknown status code"},
      {600, "Unknown status code"},
      {-200, "Unknown status code"},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(HTTPStatusText(code), text) << code;
}

TEST(HTTPStatusTest, StatusesWithoutBody) {
  // 1xx, 204 and 304 have no body; 205 and 203 do.
  for (int code : {100, 150, 199, 204, 304})
    EXPECT_TRUE(HTTPStatusHasNoBody(code)) << code;
  for (int code : {99, 200, 203, 205, 303, 404, 500})
    EXPECT_FALSE(HTTPStatusHasNoBody(code)) << code;
}

// Returns the thrown message, or an empty string when the call does not throw.
std::string Thrown(std::int32_t code, const char* reason, std::int32_t major, std::int32_t minor) {
  HTTPHeaderLineResponceClass line;
  try {
    HTTPResponce(line, code, reason, major, minor);
  } catch (const std::string& message) {
    return message;
  }
  return "";
}

TEST(HTTPStatusTest, FillStatusLine) {
  HTTPHeaderLineResponceClass line;
  HTTPResponce(line, 404, nullptr, 1, 0);
  EXPECT_EQ(line.GetText(), "HTTP/1.0 404 Not Found\r\n");
  EXPECT_EQ(line.GetCode(), 404);
  // An empty reason falls back to the standard text, as null does.
  HTTPResponce(line, 200, "", 1, 1);
  EXPECT_EQ(line.GetText(), "HTTP/1.1 200 OK\r\n");
  HTTPResponce(line, 302, "Elsewhere now", 1, 0);
  EXPECT_EQ(line.GetText(), "HTTP/1.0 302 Elsewhere now\r\n");
  EXPECT_EQ(line.GetReason(), "Elsewhere now");

  // Each refused line is quoted in the message. The cases are a code over 999, a negative major
  // version, a minor version of 1000, a negative code, a reason with bytes above 0x7F, and a
  // reason holding CRLF.
  EXPECT_EQ(Thrown(1000, nullptr, 1, 0),
            "HTTPResponce: Error filling header line HTTP/1.0 1000 Unknown status code");
  EXPECT_EQ(Thrown(200, nullptr, -1, 0),
            "HTTPResponce: Error filling header line HTTP/-1.0 200 OK");
  EXPECT_EQ(Thrown(200, nullptr, 1, 1000),
            "HTTPResponce: Error filling header line HTTP/1.1000 200 OK");
  EXPECT_EQ(Thrown(-5, nullptr, 1, 0),
            "HTTPResponce: Error filling header line HTTP/1.0 -5 Unknown status code");
  EXPECT_EQ(Thrown(200, "\xC9t\xE9", 1, 0),
            "HTTPResponce: Error filling header line HTTP/1.0 200 \xC9t\xE9");
  EXPECT_EQ(Thrown(200, "OK\r\nSet-Cookie: a=b", 1, 0),
            "HTTPResponce: Error filling header line HTTP/1.0 200 OK\r\nSet-Cookie: a=b");
}

struct SendCase {
  const char* method;
  int code;
  bool withBody;
};

TEST(HTTPStatusTest, SendTextResponse) {
  // HEAD in any case, 304 and 204 send only the head; GET with 200 or 500 sends the body.
  const SendCase cases[] = {
      {"GET", 200, true},  {"HEAD", 200, false}, {"head", 404, false},
      {"GET", 304, false}, {"POST", 204, false}, {"GET", 500, true},
  };
  for (const SendCase& c : cases) {
    TestInStream in(std::string(c.method) + " / HTTP/1.0\r\n\r\n");
    HTTPInRequestClass request(&in);
    ASSERT_EQ(request.ReadHead(), 0);
    TestOutStream sink;
    HTTPOutResponceClass responce(&sink);
    // The head starts at 200 with Connection and text/plain. The expected head shows the code
    // replaced, Connection dropped, Content-type set to text/html, and Content-length 9 added even
    // when no body follows.
    HTTPResponce(*responce.GetHead().GetLine(), 200, nullptr, 1, 0);
    HTTPHeaderFieldListAdd(responce.GetHead().Fields, "Date", "today");
    HTTPHeaderFieldListAdd(responce.GetHead().Fields, "Connection", "keep-alive");
    HTTPHeaderFieldListAdd(responce.GetHead().Fields, "Content-type", "text/plain");
    HTTPInfoLogClass log;
    EXPECT_EQ(HTTPSendTextResponce(&log, &request, &responce, c.code, "<p>hi</p>", "text/html"), 0);
    const std::string head =
        "HTTP/1.0 " + std::to_string(c.code) + " " + HTTPStatusText(c.code) +
        "\r\nDate: today\r\nContent-type: text/html\r\nContent-length: 9\r\n\r\n";
    EXPECT_EQ(sink.Data, head + (c.withBody ? "<p>hi</p>" : "")) << c.method << c.code;
    // GetCount counts only the body bytes written: 9, or 0 when the body is withheld.
    EXPECT_EQ(responce.GetBody()->GetCount(), c.withBody ? 9u : 0u);
  }
}

TEST(HTTPStatusTest, SendTextResponseFailures) {
  TestInStream in("GET / HTTP/1.0\r\n\r\n");
  HTTPInRequestClass request(&in);
  ASSERT_EQ(request.ReadHead(), 0);

  HTTPOutResponceClass noSink(nullptr);
  // SendHead's 201 (no sink) and 202 (head already sent) pass straight through.
  EXPECT_EQ(HTTPSendTextResponce(nullptr, &request, &noSink, 200, "x", "text/plain"), 201);

  TestOutStream sink;
  HTTPOutResponceClass sent(&sink);
  HTTPResponce(*sent.GetHead().GetLine(), 200, nullptr, 1, 0);
  ASSERT_EQ(sent.SendHead(), 0);
  EXPECT_EQ(HTTPSendTextResponce(nullptr, &request, &sent, 200, "x", "text/plain"), 202);

  TestOutStream tiny(10);
  // 10 bytes cannot hold the status line, so the head write fails with -1.
  HTTPOutResponceClass headCut(&tiny);
  EXPECT_EQ(HTTPSendTextResponce(nullptr, &request, &headCut, 200, "x", "text/plain"), -1);

  // The head fits, the body does not.
  TestOutStream room(64 + 2);
  HTTPOutResponceClass bodyCut(&room);
  EXPECT_EQ(HTTPSendTextResponce(nullptr, &request, &bodyCut, 200, "abcde", "text/plain"), -1);
  // The text/plain head is 17 + 26 + 19 + 2 = 64 bytes, so only 2 of the 5 body bytes fit and the
  // call returns -1.
  EXPECT_EQ(room.Data.substr(0, 17), "HTTP/1.0 200 OK\r\n");
}

TEST(HTTPStatusTest, NotFoundPage) {
  // The 5-character "{URI}" in the 758-byte template is replaced by the 4-character "/a'b". The
  // text is inserted without escaping, so the apostrophe passes as is.
  EXPECT_EQ(std::strlen(HTTP404PageTemplate), 758u);
  const std::string page = HTTPMake404Page("/a'b");
  EXPECT_NE(page.find("<b>URI Requsted: '/a'b'</b><br/>\r\n"), std::string::npos);
  EXPECT_EQ(page.find("{URI}"), std::string::npos);
  EXPECT_EQ(page.substr(0, 46), "<html>\r\n<head>\r\n<title>File not found!</title>");
  EXPECT_NE(page.find("\r\n" + std::string(600, ' ') + "\r\n</body>\r\n</html>\r\n"),
            std::string::npos);
  EXPECT_EQ(page.size(), 758u - 5 + 4);
  // The text goes in unchanged, a "{URI}" in it included.
  EXPECT_NE(HTTPMake404Page("{URI}<x>").find("'{URI}<x>'"), std::string::npos);
}

TEST(HTTPStatusTest, InfoLogBaseDoesNothing) {
  // Write2 and Write3 both reach the overridden Write, while the base Write accepts text and
  // records nothing.
  struct Sink : HTTPInfoLogClass {
    std::vector<std::string> lines;
    void Write(const char* Text) override { lines.emplace_back(Text); }
  } sink;
  HTTPInfoLogClass& log = sink;
  log.Write2("two");
  log.Write3("three");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"two", "three"}));
  HTTPInfoLogClass base;
  base.Write("nothing");
}

}  // namespace
