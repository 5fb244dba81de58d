/*
 * Tests XslStylesheet built from a parsed document or loaded from a file and run with
 * TransformToText. HTML, XML and text output all come out as UTF-8 whatever the stylesheet
 * declares, and imports resolve relative to the stylesheet's file. Bad stylesheets and bad inputs
 * give a null stylesheet or nullopt. One compiled stylesheet serves several threads, and
 * parameters pass as plain strings. SampleTest builds a fresh source document on each call, so
 * threads never share one.
 */
#include "platform/xml/XslStylesheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XmlTestSupport.h"

using namespace platform;

using XslStylesheetTest = XmlTempDir;

namespace {

// The stylesheet declares windows-1251 for its own text and for its output, and the tests expect
// UTF-8 output anyway.
const char* const HtmlXsl =
    "<?xml version='1.0' encoding='windows-1251'?>"
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='windows-1251'/>"
    "<xsl:template match='/'><html><head><title><xsl:value-of "
    "select='Test/@TestDesc'/></title></head>"
    "<body><xsl:for-each select='Test/Steps/Step'><p><xsl:value-of select='.'/></p></xsl:for-each>"
    "</body></html></xsl:template></xsl:stylesheet>";

// Holds Cyrillic text, a CJK character, € and an escaped ampersand, so both encoding and escaping
// show in the output.
XmlDocument SampleTest() {
  return XmlDocument::ParseText(
      "<Test TestDesc='Тест 中'><Steps><Step>Первый</Step><Step>Второй &amp; "
      "€</Step></Steps></Test>");
}

}  // namespace

TEST_F(XslStylesheetTest, HtmlOutputIsUtf8WithItsMetaTag) {
  std::string error;
  XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(HtmlXsl), &error);
  ASSERT_FALSE(style.IsNull()) << error;
  const auto html = style.TransformToText(SampleTest(), &error);
  ASSERT_TRUE(html.has_value()) << error;
  // libxslt indents HTML output; the META tag is the first thing inside <head>.
  const auto head = html->find("<head>");
  const auto meta =
      html->find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  ASSERT_NE(head, std::string::npos) << *html;
  ASSERT_NE(meta, std::string::npos) << *html;
  // head + 6 skips the six characters of "<head>". Only spaces and newlines may come between it
  // and the meta tag.
  EXPECT_EQ(html->find_first_not_of(" \n", head + 6), meta) << *html;
  // The declared encoding must not appear anywhere in the output.
  EXPECT_EQ(html->find("windows-1251"), std::string::npos);
  EXPECT_NE(html->find("<title>Тест 中</title>"), std::string::npos) << *html;
  EXPECT_NE(html->find("<p>Первый</p>\n<p>Второй &amp; €</p>"), std::string::npos) << *html;
}

TEST_F(XslStylesheetTest, XmlAndTextOutputAreUtf8Too) {
  const std::string xmlXsl =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='xml' encoding='windows-1251'/>"
      "<xsl:template match='/'><r><xsl:value-of "
      "select='Test/@TestDesc'/></r></xsl:template></xsl:stylesheet>";
  const auto xml =
      XslStylesheet::FromDocument(XmlDocument::ParseText(xmlXsl)).TransformToText(SampleTest());
  ASSERT_TRUE(xml.has_value());
  // Although windows-1251 is declared, the XML declaration says UTF-8 and the characters stay
  // literal.
  EXPECT_EQ(*xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>Тест 中</r>\n");

  const std::string textXsl =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:template match='/'/></xsl:stylesheet>";
  const auto empty =
      XslStylesheet::FromDocument(XmlDocument::ParseText(textXsl)).TransformToText(SampleTest());
  ASSERT_TRUE(empty.has_value());  // an empty result is still a result
  EXPECT_EQ(*empty, "");
}

TEST_F(XslStylesheetTest, LoadsFilesWithRelativeImports) {
  Write("base.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='Step'>[<xsl:value-of select='.'/>]</xsl:template></xsl:stylesheet>");
  // main.xsl imports base.xsl by a relative href and uses the internal entity sep, which holds a
  // no-break space and a bar.
  const std::string main = Write(
      "main.xsl",
      "<!DOCTYPE xsl:stylesheet [<!ENTITY sep '&#160;|'>]>"
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:import href='base.xsl'/><xsl:output method='text'/>"
      "<xsl:template match='/'><xsl:apply-templates select='Test/Steps/Step'/>&sep;</xsl:template>"
      "</xsl:stylesheet>");
  std::string error;
  XslStylesheet style = XslStylesheet::LoadFile(main, &error);
  ASSERT_FALSE(style.IsNull()) << error;
  // The template from base.xsl wraps each Step in brackets, and text output writes &amp; as a bare
  // &.
  EXPECT_EQ(style.TransformToText(SampleTest()).value_or("(failed)"),
            "[Первый][Второй & €]\u00A0|");
}

TEST_F(XslStylesheetTest, BadStylesheetsAndEmptyInputsFail) {
  EXPECT_TRUE(XslStylesheet::LoadFile(PathOf("missing.xsl")).IsNull());
  // A null document, a root that is not a stylesheet, and a select that does not parse all give a
  // null stylesheet.
  EXPECT_TRUE(XslStylesheet::FromDocument(XmlDocument()).IsNull());
  EXPECT_TRUE(XslStylesheet::FromDocument(XmlDocument::ParseText("<notxsl/>")).IsNull());
  const std::string broken =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><xsl:value-of select='(('/></xsl:template></xsl:stylesheet>";
  EXPECT_TRUE(XslStylesheet::FromDocument(XmlDocument::ParseText(broken)).IsNull());
  const std::string failing =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><xsl:message terminate='yes'>stop</xsl:message>"
      "</xsl:template></xsl:stylesheet>";
  // This stylesheet compiles, but terminate='yes' ends the run, so the transform gives nullopt.
  XslStylesheet stopping = XslStylesheet::FromDocument(XmlDocument::ParseText(failing));
  ASSERT_FALSE(stopping.IsNull());
  EXPECT_FALSE(stopping.TransformToText(SampleTest()).has_value());
  XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(HtmlXsl));
  // A null source document makes an otherwise good transform fail.
  EXPECT_FALSE(style.TransformToText(XmlDocument()).has_value());
}

TEST_F(XslStylesheetTest, OneStylesheetTransformsFromSeveralThreads) {
  const XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(HtmlXsl));
  ASSERT_FALSE(style.IsNull());
  // The expected text comes from one run on this thread. Four threads then run 25 transforms each
  // with the same const stylesheet.
  const std::string expected = style.TransformToText(SampleTest()).value();
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const XmlDocument doc = SampleTest();  // each thread its own source document
        if (style.TransformToText(doc).value_or("") != expected)
          ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST_F(XslStylesheetTest, ParametersAreStringsOfEveryShapeAndUnknownOnesAreIgnored) {
  const XslStylesheet style = XslStylesheet::FromDocument(XmlDocument::ParseText(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:output method='text'/><xsl:param name='p' select='\"none\"'/>"
      "<xsl:template match='/'>[<xsl:value-of select='$p'/>]</xsl:template>"
      "</xsl:stylesheet>"));
  ASSERT_FALSE(style.IsNull());
  const XmlDocument doc = XmlDocument::ParseText("<a/>");
  // With no parameters passed, p keeps its default value "none".
  EXPECT_EQ(style.TransformToText(doc), "[none]");
  struct Case {
    std::string Value;
    std::optional<std::string> Text;
  };
  // Each value comes back unchanged, including one kind of quote, markup characters and text that
  // looks like an expression. A value that holds both kinds of quote makes the transform fail.
  const std::vector<Case> Cases = {
      {"", "[]"},
      {"frame", "[frame]"},
      {"it's", "[it's]"},
      {"say \"hi\"", "[say \"hi\"]"},
      {"Тест <&>", "[Тест <&>]"},
      {"1 + 1", "[1 + 1]"},  // a string, not an expression
      {"both ' and \"", std::nullopt},
  };
  for (const Case& c : Cases) {
    // An extra parameter that the stylesheet does not declare is passed as well and changes
    // nothing.
    const XslParams params{{"p", c.Value}, {"unknown", "x"}};
    std::string error;
    EXPECT_EQ(style.TransformToText(doc, &error, nullptr, &params), c.Text) << c.Value;
    // An error message is set exactly when the transform fails.
    EXPECT_EQ(error.empty(), c.Text.has_value()) << c.Value;
  }
}
