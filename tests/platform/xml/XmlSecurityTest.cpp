// Parsing must never read a DTD or an external entity, and a stylesheet may neither write files
// nor use the network.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "XmlTestSupport.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslStylesheet.h"

using namespace platform;

namespace {

// A marker written into the files that a parse must not read. A test fails if the marker shows up
// in any parsed text or saved output.
const std::string Secret = "TOP-SECRET-CONTENT-7731";

// Watches a FIFO while the body runs: if anything opens it for reading, the watcher sees it (a
// non-blocking open for writing succeeds only then), feeds it the secret so that the reader is
// not left hanging, and reports the touch.
template <typename Body>
bool FifoTouchedDuring(const std::string& fifo, Body body) {
  // done ends the watcher loop once the body has returned. touched is set on the watcher thread
  // and read after the join, so both flags are atomics.
  std::atomic<bool> done{false};
  std::atomic<bool> touched{false};
  std::thread watcher([&] {
    while (!done) {
      // On a FIFO, an open for writing with O_NONBLOCK fails while no reader has it open. A
      // successful open therefore means something opened it for reading.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        touched = true;
        // Writing gives the reader data so that it can finish instead of blocking. The number of
        // bytes written is not checked.
        [[maybe_unused]] const auto n = ::write(fd, Secret.data(), Secret.size());
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The body runs on the calling thread while the watcher polls about every 2 ms.
  body();
  done = true;
  // The join comes before touched is read, so a touch seen in the watcher's last poll still
  // counts.
  watcher.join();
  return touched;
}

// A listening socket on 127.0.0.1 that records whether anyone connected.
class Listener {
 public:
  Listener() {
    Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // addr is zero-initialised, so its port is 0 and bind picks a free port, which getsockname
    // then reads back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(Fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(Fd); }
  bool Connected() const {
    pollfd p{Fd, POLLIN, 0};
    // A queued connection makes the listening socket readable. A zero-timeout poll therefore
    // reports any connection without accepting it.
    return ::poll(&p, 1, 0) > 0;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port) + path;
  }

 private:
  int Fd = -1;
  int Port = 0;
};

}  // namespace

// Adds a secret file and a FIFO in the test's folder. The base SetUp must run first so that Dir
// exists.
class XmlSecurityTest : public XmlTempDir {
 protected:
  void SetUp() override {
    XmlTempDir::SetUp();
    SecretPath = Write("secret.txt", Secret);
    FifoPath = PathOf("fifo");
    // The FIFO is new in each test's fresh folder, so mkfifo does not find an existing path.
    ASSERT_EQ(::mkfifo(FifoPath.c_str(), 0600), 0);
  }
  std::string SecretPath;
  std::string FifoPath;
};

TEST_F(XmlSecurityTest, ExternalEntitiesAreNeverRead) {
  // The entity is named three ways: a plain path, a file URL, and the FIFO that the watcher
  // reports if it is opened.
  for (const std::string& target : {SecretPath, "file://" + SecretPath, FifoPath}) {
    const std::string text =
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + target + "\">]><r a='1'>before&ext;after</r>";
    XmlDocument doc;
    const bool touched = FifoTouchedDuring(FifoPath, [&] { doc = XmlDocument::ParseText(text); });
    EXPECT_FALSE(touched) << target;
    // The parse may refuse the document or keep it without the entity's content. Either outcome
    // passes, so the content checks run only when a document came back.
    if (!doc.IsNull()) {
      EXPECT_EQ(doc.DocumentElement().Text().find(Secret), std::string::npos) << target;
      EXPECT_EQ(doc.SaveToText()->find(Secret), std::string::npos) << target;
    }
    // The same from a file on disk.
    const std::string path = Write("ext.xml", text);
    XmlDocument fromFile;
    EXPECT_FALSE(FifoTouchedDuring(FifoPath, [&] { fromFile = XmlDocument::ParseFile(path); }))
        << target;
    if (!fromFile.IsNull()) {
      EXPECT_EQ(fromFile.DocumentElement().Text().find(Secret), std::string::npos) << target;
    }
  }
}

TEST_F(XmlSecurityTest, ExternalDtdIsNeverLoaded) {
  // This DTD would supply a default for attribute b and define entity s, so either would carry the
  // secret into the document.
  const std::string dtd = Write(
      "defaults.dtd", "<!ATTLIST r b CDATA \"" + Secret + "\"><!ENTITY s \"" + Secret + "\">");
  // The missing DTD checks that a lookup which fails is also never attempted through the FIFO, and
  // that the parse still ends.
  for (const std::string& target : {dtd, FifoPath, PathOf("missing.dtd")}) {
    const std::string text = "<!DOCTYPE r SYSTEM \"" + target + "\"><r>&s;</r>";
    XmlDocument doc;
    EXPECT_FALSE(FifoTouchedDuring(FifoPath, [&] { doc = XmlDocument::ParseText(text); }))
        << target;
    if (!doc.IsNull()) {
      EXPECT_EQ(doc.DocumentElement().Attribute("b"), std::nullopt);
      EXPECT_EQ(doc.DocumentElement().Text().find(Secret), std::string::npos);
    }
  }
}

TEST_F(XmlSecurityTest, NetworkReferencesAreNeverFetched) {
  Listener listener;
  // Both the DOCTYPE's system id and an external entity point at the local listener.
  const std::string text = "<!DOCTYPE r SYSTEM \"" + listener.Url("/d.dtd") +
                           "\" [<!ENTITY e SYSTEM \"" + listener.Url("/e") + "\">]><r>&e;</r>";
  XmlDocument::ParseText(text);
  // The parse result is not checked. The only check is that no connection reached the listener.
  EXPECT_FALSE(listener.Connected());
}

TEST_F(XmlSecurityTest, EntityExpansionIsBounded) {
  std::string text =
      "<!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  // Each entity a1 to a12 is ten references to the entity before it, so each level multiplies the
  // length by ten.
  for (int i = 1; i <= 12; ++i)
    text += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
      std::string refs;
      for (int k = 0; k < 10; ++k)
        refs += "&a" + std::to_string(i - 1) + ";";
      return refs;
    }() + "'>";
  text += "]><r>&a12;</r>";
  // 50 * 10^12 characters if expanded: the parse must refuse instead of trying.
  XmlDocument doc = XmlDocument::ParseText(text);
  // A refused parse gives a null document. If the parse is accepted anyway, the text must stay
  // below 64 MiB.
  if (!doc.IsNull()) {
    EXPECT_LT(doc.DocumentElement().Text().size(), 64u * 1024 * 1024);
  }
}

TEST_F(XmlSecurityTest, StylesheetMayNotWriteFiles) {
  const std::string written = PathOf("written.txt");
  // exsl:document would write "pwned" to written.txt. The transform must fail with an error and
  // create no file.
  const std::string xsl =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
      " xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
      "<xsl:template match='/'><out><exsl:document href='" +
      written +
      "' method='text'>pwned</exsl:document>"
      "</out></xsl:template></xsl:stylesheet>";
  // The stylesheet compiles, and the refusal comes only when it is run.
  XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(xsl));
  ASSERT_FALSE(style.IsNull());
  std::string error;
  EXPECT_FALSE(style.TransformToText(XmlDocument::ParseText("<a/>"), &error).has_value());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(written));
  // No subfolder may be created in the test's folder either.
  EXPECT_FALSE(std::filesystem::exists(Dir / "sub"));
}

TEST_F(XmlSecurityTest, StylesheetMayNotUseTheNetwork) {
  Listener listener;
  const std::string xsl =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><out><xsl:copy-of select=\"document('" +
      listener.Url("/data.xml") +
      "')\"/>"
      "</out></xsl:template></xsl:stylesheet>";
  XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(xsl));
  ASSERT_FALSE(style.IsNull());
  EXPECT_FALSE(style.TransformToText(XmlDocument::ParseText("<a/>")).has_value());

  const std::string importing =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:import href='" +
      listener.Url("/other.xsl") + "'/></xsl:stylesheet>";
  // An import from the network makes compiling the stylesheet fail, which gives a null stylesheet.
  EXPECT_TRUE(XslStylesheet::FromDocument(XmlDocument::ParseText(importing)).IsNull());
  // This one check covers both the document() call and the import.
  EXPECT_FALSE(listener.Connected());
}

TEST_F(XmlSecurityTest, DocumentsReadByStylesheetGetTheSameProtection) {
  // data.xml names the FIFO as an external entity, so reading it through document() would open the
  // FIFO.
  const std::string data = Write(
      "data.xml", "<!DOCTYPE d [<!ENTITY ext SYSTEM \"" + FifoPath + "\">]><d>local&ext;</d>");
  const std::string xsl =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:template match='/'>"
      "<xsl:value-of select=\"document('" +
      data + "')/d\"/></xsl:template></xsl:stylesheet>";
  XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(xsl));
  ASSERT_FALSE(style.IsNull());
  std::optional<std::string> out;
  EXPECT_FALSE(FifoTouchedDuring(
      FifoPath, [&] { out = style.TransformToText(XmlDocument::ParseText("<a/>")); }));
  EXPECT_FALSE(out.has_value());  // a running transform reads no file at all
}

TEST_F(XmlSecurityTest, StylesheetMayNotReadFiles) {
  const std::string settings = Write("quiza.ini.xml", "<s><p>SECRET-PW</p></s>");
  std::string error;
  // The settings file is reached four ways: an absolute path, a file URL, a bare relative name,
  // and the two-argument form of document().
  for (const std::string& select :
       {"document('" + settings + "')", "document('file://" + settings + "')",
        std::string("document('quiza.ini.xml')"), "document('" + settings + "', /)"}) {
    const std::string xsl =
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>"
        "<xsl:value-of select=\"" +
        select + "\"/></xsl:template></xsl:stylesheet>";
    XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(xsl));
    ASSERT_FALSE(style.IsNull());
    EXPECT_FALSE(style.TransformToText(XmlDocument::ParseText("<a/>"), &error).has_value())
        << select;
    // The error must mention "refused", which separates a blocked read from a failure of any other
    // kind.
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
  }
}
