#include "platform/xml/XslChildTransform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "XmlTestSupport.h"
#include "platform/xml/XslStylesheet.h"
#include "platform/xml/XslTransformStop.h"

using namespace platform;

using XslChildTransformTest = XmlTempDir;

namespace {

const std::string kHead =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='text'/>";
const std::string kTail = "</xsl:stylesheet>";

// No child of this process is left, running or unreaped.
bool NoChildLeft() {
  int status = 0;
  errno = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

// The child gives back what the same transform gives in this process, also a text far larger
// than a pipe holds, and each failure as a failure with its reason.
TEST_F(XslChildTransformTest, GivesWhatTheTransformGivesOrItsFailure) {
  const std::string names =
      Write("names.xsl", kHead +
                             "<xsl:template match='/'><xsl:for-each select='R/r'><xsl:value-of "
                             "select='.'/></xsl:for-each></xsl:template>" +
                             kTail);
  std::string rows = "<R>";
  for (int i = 0; i < 20000; ++i)
    rows += "<r>Строка " + std::to_string(i) + "</r>\n";
  rows += "</R>";
  const std::string big = Write("big.xml", rows);
  std::string error;
  const auto text = TransformFileInChildProcess(names, big, nullptr, &error);
  ASSERT_TRUE(text.has_value()) << error;
  EXPECT_EQ(*text, *XslStylesheet::LoadFile(names).TransformToText(
                       XmlDocument::ParseFile(big, XmlParseOptions{false})));
  EXPECT_GT(text->size(), 200000u);

  const std::string reads = Write("reads.xsl", kHead +
                                                   "<xsl:template match='/'><xsl:value-of "
                                                   "select=\"document('" +
                                                   big + "')\"/></xsl:template>" + kTail);
  struct Case {
    const char* What;
    std::string Stylesheet;
    std::string File;
  };
  const Case cases[] = {
      {"a missing file", names, PathOf("missing.xml")},
      {"no XML", names, Write("bad.xml", "<R><r>")},
      {"a refused read", reads, Write("one.xml", "<R/>")},
      {"a missing stylesheet", PathOf("missing.xsl"), big},
      {"no stylesheet", Write("plain.xsl", "<R/>"), big},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(TransformFileInChildProcess(c.Stylesheet, c.File, nullptr, &error)) << c.What;
    EXPECT_FALSE(error.empty()) << c.What;
  }
  EXPECT_TRUE(NoChildLeft());
}

// Comparing two node sets is one loop over both inside libxml2, which no stop between template
// steps reaches: the child is killed instead, at once, and reaped.
TEST_F(XslChildTransformTest, AStopEndsOneLongXPathStepAtOnce) {
  std::string rows = "<R>";
  for (int i = 0; i < 60000; ++i)
    rows += "<r><a>a" + std::to_string(i) + "</a><b>b" + std::to_string(i) + "</b></r>";
  rows += "</R>";
  const std::string file = Write("rows.xml", rows);
  const std::string style =
      Write("long.xsl", kHead +
                            "<xsl:template match='/'><xsl:value-of select='number(//a = //b) + "
                            "number(//b = //a) + count(//r[a = //b])'/></xsl:template>" +
                            kTail);

  XslTransformStop stop;
  std::chrono::steady_clock::time_point stoppedAt;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stoppedAt = std::chrono::steady_clock::now();
    stop.Stop();
  });
  std::string error;
  const auto text = TransformFileInChildProcess(style, file, &stop, &error);
  const auto returned = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_FALSE(text.has_value());
  EXPECT_EQ(error, "transform stopped");
  // A twentieth of a second where nothing else runs; room for a loaded machine.
  EXPECT_LT(std::chrono::duration<double>(returned - stoppedAt).count(), 2.0);
  EXPECT_TRUE(NoChildLeft());

  // Stopped before it began: no child at all.
  EXPECT_FALSE(TransformFileInChildProcess(style, file, &stop, &error));
  EXPECT_TRUE(NoChildLeft());
}

namespace {

// A new empty file open for reading and writing.
int NewFile(const std::string& Path) {
  return ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

}  // namespace

// Into a file: the child writes what the transform gives, up to the bound and not a byte past
// it (a text of exactly the bound is written, one byte more is refused), and a failure leaves
// its reason; a stop kills the child.
TEST_F(XslChildTransformTest, IntoAFileTheTextIsWrittenUpToItsBound) {
  const std::string names =
      Write("names.xsl", kHead +
                             "<xsl:template match='/'><xsl:for-each select='R/r'><xsl:value-of "
                             "select='.'/></xsl:for-each></xsl:template>" +
                             kTail);
  std::string rows = "<R>";
  for (int i = 0; i < 2000; ++i)
    rows += "<r>Строка " + std::to_string(i) + "</r>\n";
  rows += "</R>";
  const std::string big = Write("big.xml", rows);
  const std::string expected = *XslStylesheet::LoadFile(names).TransformToText(
      XmlDocument::ParseFile(big, XmlParseOptions{false}));

  struct Case {
    std::size_t MaxBytes;
    ChildTransformEnd End;
  };
  for (const Case& c : {Case{expected.size() * 2, ChildTransformEnd::Written},
                        Case{expected.size(), ChildTransformEnd::Written},
                        Case{expected.size() - 1, ChildTransformEnd::TooLarge},
                        Case{100, ChildTransformEnd::TooLarge}}) {
    const std::string out = PathOf("out.txt");
    const int handle = NewFile(out);
    ASSERT_GE(handle, 0);
    std::string error;
    EXPECT_EQ(TransformFileToFileInChildProcess(names, big, handle, c.MaxBytes, nullptr, &error),
              c.End)
        << c.MaxBytes << " " << error;
    ::close(handle);
    const std::string written = Read(out);
    if (c.End == ChildTransformEnd::Written)
      EXPECT_EQ(written, expected);
    else
      EXPECT_LE(written.size(), c.MaxBytes);
    EXPECT_TRUE(NoChildLeft());
  }

  const std::string broken = Write("broken.xsl", kHead + "<xsl:template match='/'>");
  const int handle = NewFile(PathOf("failed.txt"));
  std::string error;
  EXPECT_EQ(TransformFileToFileInChildProcess(broken, big, handle, 1 << 20, nullptr, &error),
            ChildTransformEnd::Failed);
  ::close(handle);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error, Read(PathOf("failed.txt")));

  XslTransformStop stop;
  stop.Stop();
  const int stopped = NewFile(PathOf("stopped.txt"));
  EXPECT_EQ(TransformFileToFileInChildProcess(names, big, stopped, 1 << 20, &stop, &error),
            ChildTransformEnd::Stopped);
  ::close(stopped);
  EXPECT_TRUE(NoChildLeft());
}
