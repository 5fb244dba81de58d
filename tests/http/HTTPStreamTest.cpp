/*
 * Checks the HTTP stream wrappers against the test streams from HTTPTestStreams.h. It covers
 * string and data inputs, bounded and forwarding wrappers over another stream, file writing
 * through a forwarding output, and joins of several inputs. Each test moves a wrapper through Set
 * or Reset and reads or writes in small pieces. A result therefore shows both how many bytes moved
 * and where the wrapper stands afterwards.
 */
#include "http/HTTPStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "HTTPTestStreams.h"

namespace {

std::string ReadN(HTTPInStreamClass& s, std::uint32_t n) {
  std::string buffer(n, '\0');
  // Read may deliver fewer than n bytes, so the buffer is cut to the count it reports; NULs
  // delivered as data stay in the result.
  buffer.resize(s.Read(buffer.data(), n));
  return buffer;
}

TEST(HTTPStreamTest, BaseClassesMoveNothing) {
  HTTPInStreamClass in;
  HTTPOutStreamClass out;
  char b[4] = {};
  EXPECT_EQ(in.Read(b, 4), 0u);
  EXPECT_EQ(out.Write("abcd", 4), 0u);
}

TEST(HTTPStreamTest, StringInputEndsAtNul) {
  HTTPInStreamWrapByStringClass s("ab");
  // A ten-byte request gets only two bytes, because the string input stops at the terminating NUL
  // instead of filling the buffer.
  EXPECT_EQ(ReadN(s, 10), "ab");
  EXPECT_EQ(ReadN(s, 10), "");
  HTTPInStreamWrapByStringClass none(nullptr);
  EXPECT_EQ(ReadN(none, 10), "");
  HTTPInStreamWrapByStringClass z("xyz");
  EXPECT_EQ(ReadN(z, 0), "");
  EXPECT_EQ(ReadN(z, 2), "xy");
  // Set replaces the string and reads it from its first byte; after Reset nothing is left to read.
  z.Set("pq");
  EXPECT_EQ(ReadN(z, 5), "pq");
  z.Reset();
  EXPECT_EQ(ReadN(z, 5), "");
}

TEST(HTTPStreamTest, StringOutputStopsAtNul) {
  std::string target = "0";
  HTTPOutStreamWrapByStringClass s(&target);
  // The output stops at the NUL at index 1, so only 'a' is appended and 1 of 3 bytes is reported,
  // which a caller sees as a short write.
  EXPECT_EQ(s.Write("a\0b", 3), 1u);
  EXPECT_EQ(target, "0a");
  EXPECT_EQ(s.Write("cd", 2), 2u);
  EXPECT_EQ(target, "0acd");
  // After Reset there is no target string, so writes take nothing and the string keeps its earlier
  // content.
  s.Reset();
  EXPECT_EQ(s.Write("e", 1), 0u);
  EXPECT_EQ(target, "0acd");
}

TEST(HTTPStreamTest, DataInputReadsBlockOnceWithNuls) {
  const char block[5] = {'a', '\0', 'c', 'd', 'e'};
  HTTPInStreamWrapByDataClass s(block, 5);
  // Unlike the string input, the data input counts bytes, so the NUL at index 1 is delivered as
  // data.
  EXPECT_EQ(ReadN(s, 3), std::string("a\0c", 3));
  EXPECT_EQ(ReadN(s, 3), "de");
  EXPECT_EQ(ReadN(s, 3), "");
  HTTPInStreamWrapByDataClass empty;
  EXPECT_EQ(ReadN(empty, 3), "");
  // A null block yields nothing even with a nonzero size.
  s.Set(nullptr, 5);
  EXPECT_EQ(ReadN(s, 3), "");
}

TEST(HTTPStreamTest, BoundedInput) {
  TestInStream source(std::string(100, 'x'));
  HTTPInStreamWrapByStreamClass s;
  EXPECT_FALSE(s.HasSource());
  // With a limit of zero the source is never asked, as Calls stays 0.
  s.Set(&source, 0);
  EXPECT_EQ(ReadN(s, 8), "");
  EXPECT_EQ(source.Calls, 0);

  s.Set(&source, 10);
  EXPECT_TRUE(s.HasSource());
  EXPECT_EQ(ReadN(s, 8).size(), 8u);
  // The limit of 10 cuts the second read to 2 although the source holds 100 bytes, and the source
  // position shows no extra byte was consumed.
  EXPECT_EQ(ReadN(s, 8).size(), 2u);
  EXPECT_EQ(ReadN(s, 8).size(), 0u);
  EXPECT_EQ(s.GetLimit(), 10u);
  EXPECT_EQ(source.Position, 10u);

  // With no limit, the 90 remaining bytes come as 64 then 26.
  s.Set(&source, HTTPStreamNoLimit);
  EXPECT_EQ(ReadN(s, 64).size(), 64u);
  EXPECT_EQ(ReadN(s, 64).size(), 26u);
  // Setting a null source also clears the limit, whatever limit is passed.
  s.Set(nullptr, 5);
  EXPECT_FALSE(s.HasSource());
  EXPECT_EQ(s.GetLimit(), 0u);
}

TEST(HTTPStreamTest, ForwardingOutputCountsWhatSinkTook) {
  TestOutStream sink(5);
  HTTPOutStreamWrapByStreamClass s;
  EXPECT_EQ(s.Write("abc", 3), 0u);
  s.Set(&sink);
  EXPECT_EQ(s.Write("abc", 3), 3u);
  // The sink holds 3 of its capacity of 5, so only 2 of these 4 bytes are taken and the count
  // reaches 5 in all.
  EXPECT_EQ(s.Write("defg", 4), 2u);
  EXPECT_EQ(s.GetCount(), 5u);
  EXPECT_EQ(sink.Data, "abcde");
  // Set resets the count even when it is given the same sink.
  s.Set(&sink);
  EXPECT_EQ(s.GetCount(), 0u);
}

TEST(HTTPStreamTest, FileBytesGoThroughWriteAndStopWhereFileOrSinkEnds) {
  // Larger than the piece the stream reads at a time, so that several pieces are written.
  std::string bytes(40000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 13 % 251);
  char name[] = "/tmp/http-stream-test-XXXXXX";
  // mkstemp fills in the X's and opens the file; unlinking at once removes the name, while the
  // descriptor keeps the file readable until it is closed.
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  struct Case {
    std::uint64_t Offset;
    std::uint32_t Count;
    std::size_t Capacity;
    std::uint32_t Taken;
  };
  // Taken is the least of the bytes the file holds from Offset, Count and the sink's capacity; for
  // example, offset 30000 in a 40000-byte file leaves only 10000 of the 20000 asked for.
  const Case cases[] = {
      {0, 40000, static_cast<std::size_t>(-1), 40000},      // whole
      {100, 30000, static_cast<std::size_t>(-1), 30000},    // a part
      {30000, 20000, static_cast<std::size_t>(-1), 10000},  // the file ends first
      {0, 40000, 20000, 20000},                             // the sink takes no more
      {50000, 10, static_cast<std::size_t>(-1), 0},         // past the end
  };
  for (const Case& c : cases) {
    TestOutStream sink(c.Capacity);
    HTTPOutStreamWrapByStreamClass s;
    s.Set(&sink);
    EXPECT_EQ(s.WriteFile(file, c.Offset, c.Count), c.Taken) << c.Offset << " " << c.Count;
    EXPECT_EQ(s.GetCount(), c.Taken);
    // std::min keeps substr from throwing for the offset past the end, where the expected bytes
    // are empty.
    EXPECT_TRUE(sink.Data == bytes.substr(std::min<std::size_t>(c.Offset, bytes.size()), c.Taken))
        << c.Offset << " " << c.Count;
  }
  HTTPOutStreamWrapByStreamClass unset;
  EXPECT_EQ(unset.WriteFile(file, 0, 10), 0u);
  ::close(file);
}

TEST(HTTPStreamTest, JoinMovesOnAndFinishes) {
  HTTPInStreamWrapByDataClass a("abc", 3);
  HTTPInStreamWrapByDataClass b("defg", 4);
  // The null in the middle is skipped, and the five-byte read crosses from a into b.
  HTTPInStreamWrapByStreamJoinClass j(&a, nullptr, &b);
  EXPECT_TRUE(j.HasStreams());
  EXPECT_EQ(ReadN(j, 5), "abcde");
  EXPECT_EQ(ReadN(j, 5), "fg");
  EXPECT_EQ(ReadN(j, 5), "");
  // Add reopens a finished join with the new stream only.
  HTTPInStreamWrapByDataClass c("hi", 2);
  j.Add(&c);
  EXPECT_EQ(ReadN(j, 5), "hi");
  j.Reset();
  EXPECT_FALSE(j.HasStreams());
  EXPECT_EQ(ReadN(j, 5), "");
}

TEST(HTTPStreamTest, JoinNeverAsksAnExhaustedStreamAgain) {
  TestInStream source(std::string(10, 'x'), 4);  // delivers 4 bytes per read
  HTTPInStreamWrapByStreamClass bounded;
  bounded.Set(&source, 10);
  HTTPInStreamWrapByDataClass second("yz", 2);
  HTTPInStreamWrapByStreamJoinClass j(&bounded, &second);
  // One short read of 4 bytes from the bounded stream makes the join move on to the next stream.
  // The six bytes left in the source are never asked for, as Calls stays 1 through both reads.
  EXPECT_EQ(ReadN(j, 10), "xxxxyz");
  EXPECT_EQ(source.Calls, 1);
  EXPECT_EQ(ReadN(j, 10), "");
  EXPECT_EQ(source.Calls, 1);
}

}  // namespace
