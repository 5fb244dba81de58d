/*
 * Checks SendPlainErrorResponce for 404 and 500: an HTTP/1.0 status line with the standard reason,
 * the Server field set beforehand kept, the Connection field dropped, a text/plain type added, and
 * a body that ends with the reason and CRLF. A simple line's reason is "OK", and a response with
 * no sink yields 201.
 */
#include <gtest/gtest.h>

#include "http/HTTPStatus.h"
#include "http/HTTPStream.h"
#include "server/core/HTTPWebServThread.h"

namespace {

TEST(HTTPWebServThreadTest, PlainErrorReplies) {
  struct Case {
    int Code;
    std::string Text;
  };
  for (const Case& C : {Case{404, "Not Found"}, Case{500, "Internal Server Error"}}) {
    std::string Written;
    HTTPOutStreamWrapByStringClass Sink(&Written);
    HTTPOutResponceClass Responce(&Sink);
    HTTPHeaderFieldListSet(Responce.GetHead().Fields, "Server", "Gantry/1.0");
    HTTPHeaderFieldListSet(Responce.GetHead().Fields, "Connection", "keep-alive");
    EXPECT_EQ(SendPlainErrorResponce(Responce, C.Code), 0);
    EXPECT_EQ(Written.rfind("HTTP/1.0 " + std::to_string(C.Code) + " " + C.Text + "\r\n", 0), 0u);
    // Connection is gone even though it was set to keep-alive just before the call.
    EXPECT_EQ(Written.find("Connection"), std::string::npos);
    EXPECT_NE(Written.find("Server: Gantry/1.0"), std::string::npos);
    EXPECT_NE(Written.find("Content-type: text/plain"), std::string::npos);
    EXPECT_EQ(Written.substr(Written.size() - C.Text.size() - 2), C.Text + "\r\n");
    EXPECT_EQ(HTTPResponceReasonText(*Responce.GetHead().GetLine()), C.Text);
  }
  HTTPHeaderLineResponceClass Simple;
  Simple.SetSimple();
  EXPECT_EQ(HTTPResponceReasonText(Simple), "OK");
  HTTPOutResponceClass NoSink(nullptr);
  EXPECT_EQ(SendPlainErrorResponce(NoSink, 404), 201);
}

}  // namespace
