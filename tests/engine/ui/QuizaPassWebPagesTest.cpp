/*
 * Tests the helpers that turn a transformed test document into a page: a case-sensitive prefix
 * check, swapping the charset meta tag that the transform emits, inlining script files in place of
 * their external tags, and RenderTestPage, which runs the stylesheet and then applies the fixes.
 * Tests that read files run inside a fresh temporary working directory, because DocumentRoot and
 * the stylesheet are looked up relative to it. Expected pages are built with the same tag and
 * inline-block helpers, so tests compare exact bytes, including CRLF line ends and attribute
 * order.
 */
#include "engine/ui/QuizaPassWebPages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The exact external tag the helpers search for; a tag that differs in any byte, such as the
// name's case, is not replaced.
const std::string kTag(const std::string& name) {
  return "<script language=\"JavaScript\" src=\"" + name +
         "\" charset=\"windows-1251\" type=\"text/javascript\"></script>";
}
// The block that replaces a tag: the script text wrapped in CRLF-separated script lines.
std::string Inlined(const std::string& text) {
  return "\r\n<script language=\"JavaScript\">\r\n" + text + "\r\n</script>\r\n";
}

// An empty prefix always matches, and a text shorter than the prefix never does.
TEST(QuizaPassWebPages, TextStartsWithComparesWithCase) {
  EXPECT_TRUE(TextStartsWith("/Person_TestAct", "/Person_Test"));
  EXPECT_TRUE(TextStartsWith("/Test", "/Test"));
  EXPECT_TRUE(TextStartsWith("/x", ""));
  EXPECT_FALSE(TextStartsWith("/person", "/Person"));
  EXPECT_FALSE(TextStartsWith("/Pe", "/Person"));
}

// Only the first copy of the transform's meta is swapped. A meta with other spelling or another
// charset is left alone.
TEST(QuizaPassWebPages, FixHtmlCharsetMetaReplacesOnlyTheFirstExactTag) {
  const std::string meta = QuizaTransformCharsetMeta;
  std::string html = "<head>" + meta + "</head>" + meta;
  FixHtmlCharsetMeta(html);
  EXPECT_EQ(html, "<head>" + std::string(QuizaPageCharsetMeta) + "</head>" + meta);

  std::string other = R"(<META HTTP-EQUIV="Content-Type" content="text/html; charset=UTF-8">)";
  const std::string before = other;
  FixHtmlCharsetMeta(other);
  EXPECT_EQ(other, before);
}

TEST(QuizaPassWebPages, InlineScriptReplacesTheFirstExactTagOnly) {
  // One call inlines one tag. A second identical tag and a tag whose name differs only in case
  // both stay.
  std::string html = "<head>" + kTag("quiza.js") + kTag("quiza.js") + kTag("Quiza.js") + "</head>";
  InlineScript(html, "quiza.js", "var a = 1;");
  EXPECT_EQ(html,
            "<head>" + Inlined("var a = 1;") + kTag("quiza.js") + kTag("Quiza.js") + "</head>");
}

// A working directory of its own for one test; the process's is put back afterwards.
class WorkingFolder : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place. The ASSERT stops SetUp before the directory changes if
  // no folder could be made.
  void SetUp() override {
    old_ = fs::current_path();
    char pattern[] = "/tmp/quiza-pages-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  // The old directory is restored before the removal, so the process is never left inside a
  // deleted folder.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Parent folders are created for names such as DocumentRoot/sub/d.js. Binary mode writes the
  // bytes unchanged.
  void Write(const std::string& name, const std::string& text) {
    if (fs::path(name).has_parent_path())
      fs::create_directories(fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
  }
  fs::path old_, dir_;
};

// Only .js files lying directly in DocumentRoot and not hidden are used, and they are found by
// lower-cased name. So A.JS fills the tag "a.js", while the tag "A.JS" stays. Their text is
// converted from windows-1251 on the way in.
TEST_F(WorkingFolder, DocumentRootScriptsGoInByLowerCaseNameInNameOrderFromWindows1251) {
  Write("DocumentRoot/b.js", "var b;");
  Write("DocumentRoot/A.JS", "var a = '\xcf\xf0\xe8\xe2\xe5\xf2';");  // "Привет" in windows-1251
  Write("DocumentRoot/.hidden.js", "var hidden;");
  Write("DocumentRoot/c.txt", "var c;");
  Write("DocumentRoot/sub/d.js", "var d;");
  std::string html = kTag("b.js") + kTag("a.js") + kTag(".hidden.js") + kTag("c.txt") +
                     kTag("d.js") + kTag("A.JS");
  InlineDocumentRootScripts(html);
  EXPECT_EQ(html, Inlined("var b;") + Inlined("var a = 'Привет';") + kTag(".hidden.js") +
                      kTag("c.txt") + kTag("d.js") + kTag("A.JS"));
}

// With no DocumentRoot folder, nothing is inlined and nothing fails.
TEST_F(WorkingFolder, WithoutDocumentRootThePageStaysAsItIs) {
  std::string html = "<p>" + kTag("quiza.js") + "</p>";
  const std::string before = html;
  InlineDocumentRootScripts(html);
  EXPECT_EQ(html, before);
}

// Each failure clears the output page, whether the path is empty, the file is missing or the
// stylesheet is absent.
TEST_F(WorkingFolder, RenderTestPageFailsEmptyForAMissingPathFileOrStylesheet) {
  std::string html = "old";
  platform::XmlDocument doc;
  EXPECT_FALSE(RenderTestPage("", html, doc));
  EXPECT_EQ(html, "");
  EXPECT_FALSE(RenderTestPage("missing.xml", html, doc));
  Write("t.xml", "<Test TestId=\"1\"/>");
  EXPECT_FALSE(RenderTestPage("t.xml", html, doc));  // no stylesheet in this folder
  EXPECT_EQ(html, "");
}

// The stylesheet emits a script tag and a value taken from the document. The checks show the
// transform's meta replaced, quiza.js inlined from DocumentRoot and the non-ASCII text kept
// intact.
TEST_F(WorkingFolder, RenderTestPageGivesTheFixedPageAndTheDocument) {
  Write("t.xml", "<Test TestId=\"1\">\n  <Steps/>\n</Test>");
  Write(
      "quiza2html.xsl",
      R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
      R"(<xsl:output method="html" encoding="UTF-8"/><xsl:template match="/">)"
      R"(<html><head><script language="JavaScript" src="quiza.js" charset="windows-1251")"
      R"( type="text/javascript"></script></head><body>Тест <xsl:value-of select="Test/@TestId"/>)"
      R"(</body></html></xsl:template></xsl:stylesheet>)");
  Write("DocumentRoot/quiza.js", "go();");
  std::string html;
  platform::XmlDocument doc;
  ASSERT_TRUE(RenderTestPage("t.xml", html, doc));
  EXPECT_FALSE(doc.IsNull());
  EXPECT_NE(html.find(QuizaPageCharsetMeta), std::string::npos) << html;
  EXPECT_EQ(html.find(QuizaTransformCharsetMeta), std::string::npos) << html;
  EXPECT_NE(html.find(Inlined("go();")), std::string::npos) << html;
  EXPECT_NE(html.find("Тест 1"), std::string::npos) << html;
}

}  // namespace
