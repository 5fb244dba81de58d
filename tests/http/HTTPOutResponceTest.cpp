/*
 * Checks the outgoing response's send order. The head goes once, body writes reach the sink only
 * after it, and a failed head still counts as sent. A simple response writes no head and ignores
 * Content-length, and completeness follows from the Content-length field. SendHead returns 201
 * with no sink and 202 once the head has gone.
 */
#include "http/HTTPOutResponce.h"

#include <gtest/gtest.h>

#include "HTTPTestStreams.h"
#include "http/HTTPStatus.h"

namespace {

TEST(HTTPOutResponceTest, HeadIsSentOnce) {
  TestOutStream sink;
  HTTPOutResponceClass r(&sink);
  HTTPResponce(*r.GetHead().GetLine(), 200, nullptr, 1, 0);
  HTTPHeaderFieldListSet(r.GetHead().Fields, "Content-type", "text/html");
  r.SetContentLength(4);
  // Before SendHead, body writes return 0 bytes.
  EXPECT_EQ(r.GetBody()->Write("x", 1), 0u);  // no sink before the head
  EXPECT_FALSE(r.IsHeadSent());
  EXPECT_EQ(r.SendHead(), 0);
  EXPECT_TRUE(r.IsHeadSent());
  EXPECT_EQ(r.GetBody()->Write("body", 4), 4u);
  EXPECT_EQ(r.GetBody()->GetCount(), 4u);
  EXPECT_EQ(sink.Data,
            "HTTP/1.0 200 OK\r\nContent-type: text/html\r\nContent-length: 4\r\n\r\nbody");
  EXPECT_EQ(r.SendHead(), 202);
  // 67 is the 63-byte head plus the 4 body bytes; the second SendHead added nothing.
  EXPECT_EQ(sink.Data.size(), 67u);
  r.Clear();
  EXPECT_FALSE(r.IsHeadSent());
  // Clear leaves no sink, so SendHead gives 201 and body writes stay at 0.
  EXPECT_EQ(r.SendHead(), 201);
  EXPECT_EQ(r.GetBody()->Write("x", 1), 0u);
}

TEST(HTTPOutResponceTest, FailedHeadCountsAsSent) {
  TestOutStream sink(5);
  HTTPOutResponceClass r(&sink);
  HTTPResponce(*r.GetHead().GetLine(), 404, nullptr, 1, 0);
  // The sink takes only 5 bytes, so the head fails with -1, yet it is marked sent: a retry gets
  // 202 and the body is refused.
  EXPECT_EQ(r.SendHead(), -1);
  EXPECT_TRUE(r.IsHeadSent());
  EXPECT_EQ(r.SendHead(), 202);
  EXPECT_EQ(r.GetBody()->Write("x", 1), 0u);
}

TEST(HTTPOutResponceTest, SimpleResponse) {
  TestOutStream sink;
  HTTPOutResponceClass r(&sink);
  r.SetSimple();
  r.SetContentLength(10);
  EXPECT_TRUE(r.GetHead().Fields.IsEmpty());
  // A simple response records no Content-length and is not complete.
  EXPECT_FALSE(r.IsComplete());
  EXPECT_EQ(r.GetContentLength(), 0u);
  EXPECT_EQ(r.SendHead(), 0);
  EXPECT_EQ(sink.Data, "");
  EXPECT_EQ(r.GetBody()->Write("abc", 3), 3u);
  EXPECT_EQ(sink.Data, "abc");
}

TEST(HTTPOutResponceTest, ContentLengthAndCompleteness) {
  HTTPOutResponceClass r(nullptr);
  HTTPResponce(*r.GetHead().GetLine(), 200, nullptr, 1, 0);
  EXPECT_TRUE(r.IsComplete());  // no "Content-length": complete
  EXPECT_EQ(r.GetContentLength(), 0u);
  r.SetContentLength(1234);
  // The second call replaces the field rather than adding a second one.
  r.SetContentLength(99);
  EXPECT_EQ(HTTPHeaderFieldListGet(r.GetHead().Fields, "content-length"), "99");
  EXPECT_EQ(r.GetContentLength(), 99u);
  EXPECT_TRUE(r.IsComplete());
  HTTPHeaderFieldListSet(r.GetHead().Fields, "Content-length", "many");
  // A value that is not a number makes the response incomplete and reads as length 0.
  EXPECT_FALSE(r.IsComplete());
  EXPECT_EQ(r.GetContentLength(), 0u);
  r.SetContentLength(-5);  // no length a reader could use
  EXPECT_FALSE(r.IsComplete());
}

}  // namespace
