/*
 * Tests the XML helper layer through a fixture that gives each test its own temporary folder and
 * one parsed in-memory document, whose root attributes cover number, empty and non-ASCII cases.
 * Attribute getters and setters, text helpers and XPath queries run against that root, while
 * loaders and XSLT transforms read files that Write puts in the folder; TearDown deletes the
 * folder afterwards. A transform result is an optional string: success fills it with the output
 * text, failure leaves it without a value, and FreeTransformResult empties it. The last test
 * changes stylesheet files between transforms to show that a kept stylesheet is reloaded once its
 * file changes.
 */
#include "core/QuizaXMLFunctions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Assert.h"
#include "platform/xml/XmlLibrary.h"

namespace {

class QuizaXMLFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiza-xmlfn-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX of the pattern in place and creates the folder, so the
    // buffer must be writable and must end in those six characters; Dir is taken from the edited
    // pattern only after the call succeeds.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    // Each attribute serves a conversion case: Trail and After have text after the digits, Hex
    // uses a dollar prefix, AllBits fills all 32 bits, Big is one past 2147483647 and Padded
    // starts with a space. The nested Steps and the trailing "tail" text give the path and text
    // tests something to find.
    ASSERT_TRUE(LoadXMLDocumentFromText(
        Doc,
        "<Test TestId='T1' Empty='' Num='-15' Trail='12abc' Hex='$1F' AllBits='0xFFFFFFFF' "
        "Big='2147483648'"
        " Padded=' 7' After='7 ' Desc='Проверка знаний'>"
        "<Header/><Steps><Step/><Step/></Steps><Result><Rating/></Result>tail</Test>",
        false, false));
    Root = Doc.DocumentElement();
  }
  void TearDown() override {
    // The error_code overload of remove_all reports a failure through ec instead of throwing, so a
    // folder that cannot be removed is simply left behind rather than raising from TearDown.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  // Writes the bytes unchanged in binary mode and returns the full path; the stream is a
  // temporary, so it is flushed and closed at the end of that statement, before any caller reads
  // the file.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (Dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path Dir;
  platform::XmlDocument Doc;
  platform::XmlNode Root;
};

// Shared by the transform tests, this stylesheet copies the root's Desc attribute into the body of
// an HTML page and asks for windows-1251 output, yet the tests expect the result text to carry a
// UTF-8 meta tag and readable Cyrillic.
const char* const HtmlXsl =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='windows-1251'/>"
    "<xsl:template match='/'><html><head><title>t</title></head>"
    "<body><xsl:value-of select='Test/@Desc'/></body></html></xsl:template></xsl:stylesheet>";

}  // namespace

// ParseLong follows %ld: leading blanks and a sign are skipped, digits are read up to the first
// other character, and input without digits fails. Text beyond the 32-bit range fails as well, as
// "2147483648" shows, even where long is wider than 32 bits.
TEST(QuizaXMLNumbersTest, ParseLongReadsLikePercentLd) {
  struct Case {
    const char* Text;
    bool Ok;
    long Value;
  };
  const Case cases[] = {
      {"42", true, 42},
      {"  \t-17xyz", true, -17},
      {"+8", true, 8},
      {"12abc", true, 12},
      {"abc12", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" ", false, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648L},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // 555 is a sentinel, so the check can prove that a failed parse leaves the output as it was.
    long value = 555;
    EXPECT_EQ(ParseLong(value, c.Text), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Ok ? c.Value : 555) << c.Text;  // unchanged on failure
  }
}

TEST(QuizaXMLNumbersTest, TextConversions) {
  // UIntToStdString prints a negative argument with its sign, and IntToAnsiString handles both
  // 32-bit limits, including -2147483648 written as an expression.
  EXPECT_EQ(UIntToStdString(-1), "-1");
  EXPECT_EQ(UIntToStdString(2147483647), "2147483647");
  EXPECT_EQ(IntToAnsiString(0), "0");
  EXPECT_EQ(IntToAnsiString(-1), "-1");
  EXPECT_EQ(IntToAnsiString(2147483647), "2147483647");
  EXPECT_EQ(IntToAnsiString(-2147483647 - 1), "-2147483648");
  // An empty optional converts to an empty string; a byte that is not valid UTF-8, such as 0xFF,
  // or a lead byte with nothing after it, such as the final 0xD0, becomes '?' while the valid
  // characters around it are kept.
  EXPECT_EQ(WideToStdString(std::nullopt), "");
  EXPECT_EQ(WideToStdString(std::string("Ёж")), "Ёж");
  EXPECT_EQ(WideToStdString(std::string("a\xFF")), "a?");
  EXPECT_EQ(StdToWideString(""), "");
  EXPECT_EQ(StdToWideString("Ёж\xD0"), "Ёж?");
}

TEST_F(QuizaXMLFunctionsTest, GetXMLAttributeTellsAbsentFromEmpty) {
  // GetXMLAttribute reports presence through its result and empties the output when the attribute
  // is missing, so an empty value with true means an empty attribute and an empty value with false
  // means none.
  std::string value = "old";
  EXPECT_FALSE(GetXMLAttribute(value, "Missing", Root));
  EXPECT_EQ(value, "");  // cleared even though it held text
  value = "old";
  EXPECT_TRUE(GetXMLAttribute(value, "Empty", Root));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(GetXMLAttribute(value, "TestId", Root));
  EXPECT_EQ(value, "T1");
  EXPECT_TRUE(GetXMLAttribute(value, "Desc", Root));
  EXPECT_EQ(value, "Проверка знаний");
  EXPECT_FALSE(GetXMLAttribute(value, "TestId", Root.FirstChild()));  // Header has none
}

TEST_F(QuizaXMLFunctionsTest, GetAttributeTextLeavesTextWhenAbsent) {
  // Unlike GetXMLAttribute, GetAttributeText writes only when the attribute exists, so a caller
  // can preset a default and keep it.
  std::string text = "kept";
  EXPECT_FALSE(GetAttributeText(text, "Missing", Root));
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(GetAttributeText(text, "Empty", Root));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(GetAttributeText(text, "Desc", Root));
  EXPECT_EQ(text, "Проверка знаний");
}

TEST_F(QuizaXMLFunctionsTest, GetAttributeIntConvertsTheWholeValue) {
  // A value counts only if the whole of it is a 32-bit number: "$1F" is hex 31, "0xFFFFFFFF" wraps
  // to -1 and a leading space is allowed, but trailing text or space, one past 2147483647, an
  // empty or missing attribute and plain words all fail.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"Num", -15},
      {"Hex", 31},
      {"AllBits", -1},
      {"Padded", 7},
      {"Trail", std::nullopt},
      {"Big", std::nullopt},
      {"After", std::nullopt},
      {"Empty", std::nullopt},
      {"Missing", std::nullopt},
      {"Desc", std::nullopt},
  };
  for (const auto& [name, expected] : cases) {
    // 99 is a sentinel: every failing case must leave it untouched, which value_or(99) checks.
    std::int32_t value = 99;
    EXPECT_EQ(GetAttributeInt(value, name, Root), expected.has_value()) << name;
    EXPECT_EQ(value, expected.value_or(99)) << name;
  }
}

TEST_F(QuizaXMLFunctionsTest, SetXMLAttributeCreatesAndReplaces) {
  // Values and names may be non-ASCII, and an existing attribute is replaced rather than added a
  // second time.
  EXPECT_TRUE(SetXMLAttribute(Root, "Ёж", "New"));
  EXPECT_TRUE(SetXMLAttribute(Root, "T2", "TestId"));  // the value comes before the name
  std::string value;
  EXPECT_TRUE(GetXMLAttribute(value, "New", Root));
  EXPECT_EQ(value, "Ёж");
  EXPECT_TRUE(GetXMLAttribute(value, "TestId", Root));
  EXPECT_EQ(value, "T2");
  // A name that is not a valid XML name makes the call return false rather than throw.
  EXPECT_FALSE(SetXMLAttribute(Root, "v", "not a name"));
}

TEST_F(QuizaXMLFunctionsTest, SetXMLElementTextAppendsWithoutReplacing) {
  platform::XmlNode header = Root.FirstChildElement("Header");
  // Each call appends a new text node after the existing children instead of replacing them, so
  // two calls leave two separate text nodes.
  EXPECT_TRUE(SetXMLElementText(header, "first "));
  EXPECT_TRUE(SetXMLElementText(header, "второй"));
  ASSERT_FALSE(header.FirstChild().IsNull());
  EXPECT_EQ(header.FirstChild().Text(), "first ");
  EXPECT_EQ(header.FirstChild().NextSibling().Text(), "второй");
  std::string text = "old";
  // GetXMLNodeText joins the text found below the element, giving "first второй" here, and an
  // element without any text yields an empty string together with true.
  EXPECT_TRUE(GetXMLNodeText(text, header));
  EXPECT_EQ(text, "first второй");
  EXPECT_TRUE(GetXMLNodeText(text, Root.FirstChildElement("Steps")));
  EXPECT_EQ(text, "");  // no text below it
  // Aimed at a text node instead of an element, the call throws the library's XmlError.
  EXPECT_THROW(SetXMLElementText(header.FirstChild(), "x"), platform::XmlError);
}

TEST_F(QuizaXMLFunctionsTest, PathQueries) {
  // Paths are evaluated from the document node, so each one starts with the root name Test.
  const platform::XmlNode top = Doc.DocumentNode();
  EXPECT_TRUE(XMLPathExists("Test/Header", top));
  EXPECT_FALSE(XMLPathExists("Test/Files", top));
  EXPECT_TRUE(XMLPathIsUnique("Test/Files", top));  // none counts as unique
  EXPECT_TRUE(XMLPathIsUnique("Test/Result/Rating", top));
  // Two Step elements match, so the path is not unique, while XMLPathCount gives 2 for it.
  EXPECT_FALSE(XMLPathIsUnique("Test/Steps/Step", top));
  EXPECT_EQ(XMLPathCount("Test/Steps/Step", top), 2);
  EXPECT_EQ(XMLPathCount("Test", top), 1);
  // A malformed expression throws XmlError instead of counting zero matches.
  EXPECT_THROW(XMLPathCount("Test/[", top), platform::XmlError);

  platform::XmlNode element;
  EXPECT_TRUE(SelectXMLElement("Test", top, element));
  EXPECT_EQ(element, Root);
  // The element is preset to the Header node so the checks below can show that a failed select
  // leaves it alone; SelectXMLElement succeeds only for exactly one match that is an element.
  const platform::XmlNode before = Root.FirstChild();
  element = before;
  EXPECT_FALSE(SelectXMLElement("Test/Steps/Step", top, element));  // two matches
  EXPECT_FALSE(SelectXMLElement("Test/Files", top, element));       // none
  EXPECT_FALSE(SelectXMLElement("Test/text()", top, element));      // not an element
  EXPECT_FALSE(SelectXMLElement("", top, element));                 // no path
  EXPECT_EQ(element, before);                                       // never changed
}

TEST_F(QuizaXMLFunctionsTest, EmptyReferencesAreProgrammingErrors) {
  // Null nodes and documents are caller errors: the helpers assert and throw AssertionError
  // instead of returning false as they do for bad data.
  std::string text;
  const platform::XmlNode none;
  EXPECT_THROW(GetXMLAttribute(text, "a", none), platform::AssertionError);
  EXPECT_THROW(SetXMLAttribute(none, "v", "a"), platform::AssertionError);
  EXPECT_THROW(GetXMLNodeText(text, none), platform::AssertionError);
  EXPECT_THROW(XMLPathCount("Test", none), platform::AssertionError);
  TransformResult result;
  EXPECT_THROW(TransformXMLDocument(platform::XmlDocument(), Doc, result),
               platform::AssertionError);
}

TEST_F(QuizaXMLFunctionsTest, LoadFailuresEmptyTheReference) {
  // CreateXMLDocument gives a non-null document with no root element, which differs from the null
  // reference a failed load leaves.
  platform::XmlDocument doc;
  ASSERT_TRUE(CreateXMLDocument(doc));
  EXPECT_FALSE(doc.IsNull());
  EXPECT_TRUE(doc.DocumentElement().IsNull());  // empty: no root yet

  const std::string good = Write(
      "good.xml", "<?xml version='1.0' encoding='UTF-8'?>\n<Test Desc='Ёж'>\n <Header/>\n</Test>");
  // The third argument decides whether blank text between elements is kept: false drops it, so
  // Header becomes the first child, and true keeps the newline and spaces as a text node.
  ASSERT_TRUE(LoadXMLDocumentFromFile(doc, good, false, false));
  EXPECT_EQ(doc.DocumentElement().FirstChild().Type(),
            platform::XmlNodeType::Element);  // blanks dropped
  ASSERT_TRUE(LoadXMLDocumentFromFile(doc, good, true, false));
  EXPECT_EQ(doc.DocumentElement().FirstChild().Type(), platform::XmlNodeType::Text);  // blanks kept

  // A missing file and malformed XML both null the reference, and LoadXMLDocumentFromText does the
  // same, so a failed load never leaves an older document to work on.
  EXPECT_FALSE(LoadXMLDocumentFromFile(doc, (Dir / "missing.xml").string(), false, false));
  EXPECT_TRUE(doc.IsNull());  // the earlier document is gone
  ASSERT_TRUE(LoadXMLDocumentFromFile(doc, good, false, false));
  EXPECT_FALSE(
      LoadXMLDocumentFromFile(doc, Write("bad.xml", "<Test><Header></Test>"), false, false));
  EXPECT_TRUE(doc.IsNull());
  EXPECT_FALSE(LoadXMLDocumentFromText(doc, "<a><b></a>", false, false));
  EXPECT_TRUE(doc.IsNull());
  ASSERT_TRUE(LoadXMLDocumentFromText(doc, "<?xml version='1.0' encoding='windows-1251'?><a>Ёж</a>",
                                      false, false));
  std::string text;
  EXPECT_TRUE(GetXMLNodeText(text, doc.DocumentElement()));
  EXPECT_EQ(text, "Ёж");  // the text was decoded already: its declaration is ignored
}

TEST_F(QuizaXMLFunctionsTest, TransformsToHtmlWithUtf8Meta) {
  const std::string xsl = Write("page.xsl", HtmlXsl);
  // The stale value shows that a successful transform replaces what the result held.
  TransformResult result = std::string("stale");
  ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, xsl, result));
  ASSERT_TRUE(result.has_value());
  // WideToStdString takes the optional result directly.
  const std::string html = WideToStdString(result);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<body>Проверка знаний</body>"), std::string::npos) << html;
  FreeTransformResult(result);
  EXPECT_FALSE(result.has_value());

  // TransformXMLFileByXSL loads the data from a file and TransformXMLDocument takes an already
  // parsed stylesheet; both fill the same result type as the first call.
  const std::string xml = Write("test.xml", "<Test Desc='Из файла'/>");
  ASSERT_TRUE(TransformXMLFileByXSL(xml, xsl, result));
  EXPECT_NE(result->find("<body>Из файла</body>"), std::string::npos);

  platform::XmlDocument style;
  ASSERT_TRUE(LoadXMLDocumentFromText(style, HtmlXsl, false, false));
  ASSERT_TRUE(TransformXMLDocument(Doc, style, result));
  EXPECT_NE(result->find("Проверка знаний"), std::string::npos);
}

TEST_F(QuizaXMLFunctionsTest, TransformFailuresGiveNullResult) {
  // Each failure below, whether a missing XSL or XML file, a document that is not XSLT or a
  // stylesheet that writes a file, empties a result that held a stale value.
  TransformResult result = std::string("stale");
  EXPECT_FALSE(TransformXMLDocumentByXSL(Doc, (Dir / "missing.xsl").string(), result));
  EXPECT_FALSE(result.has_value());
  FreeTransformResult(result);  // a null result is ignored
  EXPECT_FALSE(result.has_value());

  const std::string xsl = Write("page.xsl", HtmlXsl);
  result = std::string("stale");
  EXPECT_FALSE(TransformXMLFileByXSL((Dir / "missing.xml").string(), xsl, result));
  EXPECT_FALSE(result.has_value());
  // A document with root Test is well-formed XML but not a stylesheet, so the transform fails at
  // the stylesheet.
  const std::string notXsl = Write("plain.xsl", "<Test/>");
  EXPECT_FALSE(TransformXMLFileByXSL(Write("t.xml", "<Test/>"), notXsl, result));
  EXPECT_FALSE(result.has_value());

  // This stylesheet uses the EXSLT document extension to write a file into the temporary folder;
  // the transform is refused, and the check on out.txt shows that the file was not written.
  const std::string writer =
      Write("writer.xsl",
            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
            " xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
            "<xsl:template match='/'><exsl:document href='" +
                (Dir / "out.txt").string() +
                "' method='text'>x</exsl:document></xsl:template></xsl:stylesheet>");
  EXPECT_FALSE(TransformXMLDocumentByXSL(Doc, writer, result));
  EXPECT_FALSE(result.has_value());
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.txt"));
}

// A kept stylesheet serves until its file changes: rewritten in place with the same size, or
// replaced by another file, the next transform uses the new one; a broken one fails at once.
TEST_F(QuizaXMLFunctionsTest, ChangedStylesheetTakesEffectAtTheNextTransform) {
  // Builds a text-output stylesheet whose whole result is Word, so the result names the stylesheet
  // that ran; "first" and "again" have the same length, which makes the two files the same size.
  const auto Sheet = [](const std::string& Word) {
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
           "<xsl:output method='text'/><xsl:template match='/'>" +
           Word + "</xsl:template></xsl:stylesheet>";
  };
  const std::string xsl = Write("cached.xsl", Sheet("first"));
  TransformResult result;
  // The second run with the unchanged file comes from the kept stylesheet and must give the same
  // text.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, xsl, result));
    EXPECT_EQ(*result, "first");
  }
  Write("cached.xsl", Sheet("again"));  // same size, same file
  // The rewrite keeps the size, so noticing the change cannot rest on file size; the result must
  // still switch to "again".
  ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, xsl, result));
  EXPECT_EQ(*result, "again");
  Write("other.xsl", Sheet("replaced"));
  // The rename puts a different file under the same path.
  std::filesystem::rename(Dir / "other.xsl", xsl);
  ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, xsl, result));
  EXPECT_EQ(*result, "replaced");
  // A truncated stylesheet written over the kept one makes the next transform fail instead of
  // falling back to the earlier copy.
  Write("cached.xsl", "<xsl:stylesheet");
  EXPECT_FALSE(TransformXMLDocumentByXSL(Doc, xsl, result));
  // The same relative name in another folder is another stylesheet.
  const auto Old = std::filesystem::current_path();
  std::filesystem::create_directories(Dir / "a");
  std::filesystem::create_directories(Dir / "b");
  std::ofstream(Dir / "a" / "s.xsl") << Sheet("in a");
  std::ofstream(Dir / "b" / "s.xsl") << Sheet("in b");
  // The working directory is process-wide, so the original is saved and restored after the two
  // runs; between them the relative name s.xsl resolves to a different file each time.
  std::filesystem::current_path(Dir / "a");
  ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, "s.xsl", result));
  EXPECT_EQ(*result, "in a");
  std::filesystem::current_path(Dir / "b");
  ASSERT_TRUE(TransformXMLDocumentByXSL(Doc, "s.xsl", result));
  EXPECT_EQ(*result, "in b");
  std::filesystem::current_path(Old);
}
