#include "http/HTTPInRequest.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "HTTPTestStreams.h"
#include "http/HTTPLimits.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its malloc is not glibc's); its header is not installed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the heap holds for the program now.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// A peer that sends its bytes and then nothing more: the read that finds them used up is where
// a server would wait, and notes the heap as it is then.
class StallingInStream : public TestInStream {
 public:
  using TestInStream::TestInStream;
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    if (Position == Data.size() && HeldAtStall == 0) {
      HeldAtStall = AllocatedBytes();
    }
    return TestInStream::Read(Buffer, Count);
  }
  std::size_t HeldAtStall = 0;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields FormOf(const HTTPInRequestClass& r) {
  Fields out;
  for (const auto& f : r.GetFormFields())
    out.emplace_back(f.Name, f.Value);
  return out;
}

std::string Post(const std::string& type, const std::string& length, const std::string& body) {
  std::string head = "POST /Person_TestResult HTTP/1.0\r\n";
  if (!type.empty())
    head += "Content-type: " + type + "\r\n";
  if (!length.empty())
    head += "Content-length: " + length + "\r\n";
  return head + "\r\n" + body;
}

struct RequestCase {
  std::string input;
  int result;
  Fields form;
  bool hasBody;
  std::uint32_t contentLength;
  std::string bodyLeft;  // what GetBody still delivers
};

TEST(HTTPInRequestTest, ReadHead) {
  const std::string form = "application/x-www-form-urlencoded";
  const RequestCase cases[] = {
      {Post(form, "12", "TestId=A1&x="), 0, {{"TestId", "A1"}, {"x", ""}}, true, 12, ""},
      {Post(form, "11", "TestId=A1&x"), -1, {{"TestId", "A1"}}, true, 11, ""},
      {Post("Application/X-WWW-Form-Urlencoded", "5", "a=%41"), 0, {{"a", "A"}}, true, 5, ""},
      {Post(form, "", "a=1"), 0, {}, true, 0, ""},
      {Post(form + "; charset=windows-1251", "3", "a=1"), 0, {{"old", "x"}}, true, 3, "a=1"},
      {Post("text/plain", "3", "a=1"), 0, {{"old", "x"}}, true, 3, "a=1"},
      {Post(form, "3", "a=1&b=2"), 0, {{"a", "1"}}, true, 3, ""},
      {Post(form, "5", "a=1&&"), 201, {{"a", "1"}}, true, 5, ""},
      {Post(form, "abc", "a=1"), 102, {{"old", "x"}}, false, 0, ""},
      {Post(form, "12x", "TestId=A1&x=ZZZ"), 0, {{"TestId", "A1"}, {"x", ""}}, true, 12, ""},
      {"GET /x HTTP/1.0\r\nContent-length: 5\r\nContent-type: " + form + "\r\n\r\na=1&bMORE",
       0,
       {{"old", "x"}},
       true,
       5,
       "a=1&b"},
      {"GET /x\r\n", 0, {{"old", "x"}}, true, 0, ""},
      {"GET /x HTTP/1.0\r\n\r\n", 0, {{"old", "x"}}, true, 0, ""},
      {" GET /x HTTP/1.0\r\n\r\n", 2, {{"old", "x"}}, false, 0, ""},
      {"GET /x HTTP/2\r\n\r\n", 4, {{"old", "x"}}, false, 0, ""},
      {"GET /x HTTP/1.0\r\n", -1, {{"old", "x"}}, false, 0, ""},
  };
  for (const RequestCase& c : cases) {
    TestInStream in(c.input);
    HTTPInRequestClass r(&in);
    r.GetFormFields().emplace_back("old", "x");
    EXPECT_EQ(r.ReadHead(), c.result) << c.input;
    EXPECT_EQ(FormOf(r), c.form) << c.input;
    EXPECT_EQ(r.HasBody(), c.hasBody) << c.input;
    EXPECT_EQ(r.GetContentLength(), c.contentLength) << c.input;
    EXPECT_EQ(ReadAll(*r.GetBody()), c.bodyLeft) << c.input;
    EXPECT_TRUE(r.IsComplete());
  }
}

TEST(HTTPInRequestTest, BadEscapeInFormPassesOut) {
  TestInStream in(Post("application/x-www-form-urlencoded", "6", "a=%zz1"));
  HTTPInRequestClass r(&in);
  try {
    r.ReadHead();
    ADD_FAILURE();
  } catch (const std::string& message) {
    EXPECT_EQ(message, "URLDecode:String operation fail");
  }
}

TEST(HTTPInRequestTest, NoSourceAndClear) {
  HTTPInRequestClass none(nullptr);
  EXPECT_EQ(none.ReadHead(), 101);
  EXPECT_FALSE(none.HasBody());

  TestInStream in("GET /a HTTP/1.0\r\nContent-length: 2\r\n\r\nab");
  HTTPInRequestClass r(&in);
  ASSERT_EQ(r.ReadHead(), 0);
  EXPECT_EQ(r.GetHead().GetLine()->GetPath(), "/a");
  r.GetFormFields().emplace_back("keep", "1");
  r.Clear();
  EXPECT_FALSE(r.HasBody());
  EXPECT_EQ(r.GetSource(), nullptr);
  EXPECT_EQ(r.GetHead().GetLine()->GetURI(), "");
  EXPECT_EQ(r.GetFormFields().size(), 1u);
  EXPECT_EQ(r.ReadHead(), 101);
}

// A derived request may keep its form bodies unread.
TEST(HTTPInRequestTest, DerivedClassSkipsForms) {
  class RawRequest : public HTTPInRequestClass {
   public:
    using HTTPInRequestClass::HTTPInRequestClass;
    bool ParsesFormFields() const override { return false; }
  };
  TestInStream in(Post("application/x-www-form-urlencoded", "3", "a=1"));
  RawRequest r(&in);
  EXPECT_EQ(r.ReadHead(), 0);
  EXPECT_TRUE(r.GetFormFields().empty());
  EXPECT_EQ(ReadAll(*r.GetBody()), "a=1");
}

// A form body is read whole up to its limit, from a stream that delivers a few bytes a read; a
// longer one is refused from its head alone, and one that ends early is no form.
TEST(HTTPInRequestTest, FormBodyLimitAndShortBody) {
  const std::string form = "application/x-www-form-urlencoded";
  const std::uint32_t n = HTTPMaxFormBodyLength;
  for (const std::uint32_t length : {n - 1, n, n + 1}) {
    const std::string body = "TestResult=" + std::string(length - 11, 'r');
    TestInStream in(Post(form, std::to_string(length), body), 1000);
    HTTPInRequestClass r(&in);
    if (length > n) {
      EXPECT_EQ(r.ReadHead(), 102) << length;
      EXPECT_TRUE(r.GetFormFields().empty());
      EXPECT_EQ(in.Rest(), body);  // nothing of it was read
    } else {
      ASSERT_EQ(r.ReadHead(), 0) << length;
      EXPECT_EQ(HTTPQueryFieldListGet(r.GetFormFields(), "TestResult").size(), length - 11);
    }
  }
  TestInStream in(Post(form, "20", "TestId=A1&x=1"));
  HTTPInRequestClass r(&in);
  EXPECT_EQ(r.ReadHead(), -1);
  EXPECT_TRUE(r.GetFormFields().empty());
}

// A form that has not all come holds what came, not what its head announced: a table of
// announced lengths and arrived bytes, each read a few kilobytes at a time.
TEST(HTTPInRequestTest, AWaitingFormHoldsWhatCameNotWhatWasAnnounced) {
  const std::string form = "application/x-www-form-urlencoded";
  const std::uint32_t announced[] = {100, 4096, 65536, HTTPMaxFormBodyLength};
  const std::uint32_t arrived[] = {0, 1, 1000, 5000, 40000, 200000};
  for (const std::uint32_t length : announced) {
    for (const std::uint32_t came : arrived) {
      if (came >= length) {
        continue;
      }
      const std::string scene = std::to_string(came) + " of " + std::to_string(length);
      StallingInStream in(Post(form, std::to_string(length), std::string(came, 'r')), 3000);
      HTTPInRequestClass r(&in);
      const std::size_t before = AllocatedBytes();
      EXPECT_EQ(r.ReadHead(), -1) << scene;
      ASSERT_NE(in.HeldAtStall, 0u) << scene;
      // Twice what came (or the first block), and the head's own few hundred bytes.
      const std::size_t text = std::max<std::size_t>(2 * std::size_t{came}, HTTPFormFirstBlock);
      EXPECT_LE(in.HeldAtStall - std::min(before, in.HeldAtStall), text + 2048) << scene;
    }
  }
}

// A form longer than its first block waits outside the heap while it comes (the heap holds the
// head's few hundred bytes, whatever came of the form), and once whole it is parsed as a short
// one is: the same fields, escapes decoded; one that ends short fails as a short one does. Forms
// of tens of kilobytes too: a crowd of them begun would leave the heap's arenas holding what
// they brought after they closed.
TEST(HTTPInRequestTest, ALargeFormWaitsOutsideTheHeapAndParsesAsAShortOne) {
  const std::string form = "application/x-www-form-urlencoded";
  for (const std::uint32_t length :
       {HTTPFormFirstBlock + 1, std::uint32_t{48 * 1024}, HTTPFormReadBlock, HTTPFormReadBlock + 1,
        std::uint32_t{100000}, HTTPMaxFormBodyLength}) {
    const std::string scene = std::to_string(length);
    const std::string ends = "a=%41+b&Big=&z=%7A";
    const std::string big(length - ends.size(), 'x');
    const std::string body = "a=%41+b&Big=" + big + "&z=%7A";
    ASSERT_EQ(body.size(), length);
    TestInStream in(Post(form, std::to_string(length), body), 3000);
    HTTPInRequestClass r(&in);
    ASSERT_EQ(r.ReadHead(), 0) << scene;
    EXPECT_EQ(FormOf(r), (Fields{{"a", "A b"}, {"Big", big}, {"z", "z"}})) << scene;

    StallingInStream half(Post(form, std::to_string(length), body.substr(0, length / 2)), 3000);
    HTTPInRequestClass waiting(&half);
    const std::size_t before = AllocatedBytes();
    EXPECT_EQ(waiting.ReadHead(), -1) << scene;
    ASSERT_NE(half.HeldAtStall, 0u) << scene;
    EXPECT_LE(half.HeldAtStall - std::min(before, half.HeldAtStall), 2048u) << scene;
    EXPECT_TRUE(waiting.GetFormFields().empty()) << scene;
  }
}

// A peer whose bytes have come up to There when the form's reading begins, the rest following
// as they are read: Available tells what has come, and the heap is noted at every read.
class ArrivingInStream : public TestInStream {
 public:
  ArrivingInStream(std::string Data, std::size_t There, std::uint32_t MaxPerRead)
      : TestInStream(std::move(Data), MaxPerRead), There(There) {}
  std::uint32_t Available() override {
    return Position < There ? static_cast<std::uint32_t>(There - Position) : 0;
  }
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    HeldMost = std::max(HeldMost, AllocatedBytes());
    return TestInStream::Read(Buffer, Count);
  }
  std::size_t There;
  std::size_t HeldMost = 0;
};

// A large form whose bytes have all come with its head, as a browser posts one, is read at once
// into a text on the heap, the way of a short one: no mapping, whose pages' faults and unmapping
// cost many times the read. One still coming, by as little as its last byte, waits outside the
// heap. Both parse to the same fields, read in blocks or a few bytes at a time.
TEST(HTTPInRequestTest, ALargeFormThatCameWholeIsReadAtOnceAndOneStillComingWaitsOutsideTheHeap) {
  const std::string form = "application/x-www-form-urlencoded";
  for (const std::uint32_t length :
       {HTTPFormFirstBlock + 1, std::uint32_t{5 * 1024}, std::uint32_t{48 * 1024},
        HTTPFormReadBlock + 1, HTTPMaxFormBodyLength}) {
    const std::string big(length - 18, 'x');
    const std::string body = "a=%41+b&Big=" + big + "&z=%7A";
    ASSERT_EQ(body.size(), length);
    const std::string request = Post(form, std::to_string(length), body);
    for (const std::uint32_t perRead : {std::uint32_t{3000}, 0xFFFFFFFFu}) {
      for (const std::size_t missing : {std::size_t{0}, std::size_t{1}, std::size_t{length / 2}}) {
        const std::string scene = std::to_string(length) + " bytes, " + std::to_string(missing) +
                                  " still to come, read by " + std::to_string(perRead);
        ArrivingInStream in(request + "GET /next", request.size() - missing, perRead);
        HTTPInRequestClass r(&in);
        const std::size_t before = AllocatedBytes();
        ASSERT_EQ(r.ReadHead(), 0) << scene;
        EXPECT_EQ(FormOf(r), (Fields{{"a", "A b"}, {"Big", big}, {"z", "z"}})) << scene;
        EXPECT_EQ(in.Rest(), "GET /next") << scene;
        const std::size_t held = in.HeldMost - std::min(before, in.HeldMost);
        if (missing == 0) {
          EXPECT_GE(held, std::size_t{length}) << scene << ": not read into a text";
        } else {
          EXPECT_LE(held, 2048U) << scene << ": held on the heap while it came";
        }
      }
    }
  }
}

// Forms about the edge between a text of their own and a mapping (4,096 bytes), read a few
// kilobytes or a byte at a time, each followed on its connection by another form: each parses
// whole and leaves the next request's bytes unread, whichever way it was read.
TEST(HTTPInRequestTest, FormsAboutTheFirstBlockParseWholeAndLeaveTheNextRequest) {
  const std::string form = "application/x-www-form-urlencoded";
  const std::string next = Post(form, "5", "b=%42");
  for (const std::uint32_t length :
       {std::uint32_t{2}, HTTPFormFirstBlock - 1, HTTPFormFirstBlock, HTTPFormFirstBlock + 1,
        2 * HTTPFormFirstBlock, std::uint32_t{60 * 1024}}) {
    for (const std::uint32_t perRead : {std::uint32_t{1}, std::uint32_t{3000}, 0xFFFFFFFFu}) {
      const std::string scene = std::to_string(length) + " read by " + std::to_string(perRead);
      const std::string body = "a=" + std::string(length - 2, 'x');
      TestInStream in(Post(form, std::to_string(length), body) + next, perRead);
      HTTPInRequestClass first(&in);
      ASSERT_EQ(first.ReadHead(), 0) << scene;
      EXPECT_EQ(FormOf(first), (Fields{{"a", body.substr(2)}})) << scene;
      EXPECT_EQ(in.Rest(), next) << scene;
      HTTPInRequestClass second(&in);
      ASSERT_EQ(second.ReadHead(), 0) << scene;
      EXPECT_EQ(FormOf(second), (Fields{{"b", "B"}})) << scene;
    }
  }
}

// "Content-length" values a peer could use to read past its request or without bound.
TEST(HTTPInRequestTest, ContentLengthBounds) {
  const std::uint32_t n = HTTPMaxRequestBodyLength;
  const std::pair<std::string, int> cases[] = {
      {std::to_string(n - 1), 0},
      {std::to_string(n), 0},
      {std::to_string(n + 1), 102},
      {"4294967295", 102},
      {"4294967296", 102},
      {"99999999999999999999999", 102},
      {"-1", 102},
      {"+1", 102},
      {"", 102},
  };
  for (const auto& [value, result] : cases) {
    TestInStream in("GET / HTTP/1.0\r\nContent-length: " + value + "\r\n\r\n");
    HTTPInRequestClass r(&in);
    EXPECT_EQ(r.ReadHead(), result) << value;
    if (result == 0) {
      EXPECT_EQ(r.GetContentLength(), static_cast<std::uint32_t>(std::stoul(value)));
    } else {
      EXPECT_FALSE(r.HasBody());
    }
  }
  const std::pair<const char*, int> repeated[] = {
      {"Content-length: 3\r\nContent-length: 3\r\n", 0},
      {"Content-length: 3\r\nContent-length: 4\r\n", 102},
      {"Content-length: 3, 3\r\n", 0},
      {"Content-length: 3,4\r\n", 102},
  };
  for (const auto& [fields, result] : repeated) {
    TestInStream in(std::string("GET / HTTP/1.0\r\n") + fields + "\r\nabcd");
    HTTPInRequestClass r(&in);
    EXPECT_EQ(r.ReadHead(), result) << fields;
    if (result == 0) {
      EXPECT_EQ(ReadAll(*r.GetBody()), "abc");
    }
  }
}

}  // namespace
