/*
 * Tests the XmlDocument and XmlNode wrapper through its public calls: parsing text and files into
 * a tree, walking and querying nodes, building and editing a tree, and saving it with an XML
 * declaration in a chosen encoding. Each test runs in its own temporary folder from XmlTempDir, so
 * paths made with PathOf and Write never clash between tests. Nodes are handles into their
 * document's tree. The tests rely on a handle staying usable after its node is detached or
 * replaced, until the document ends, and on a copy owning a separate tree.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include "XmlTestSupport.h"
#include "platform/xml/XmlLibrary.h"

using namespace platform;

using XmlDocumentTest = XmlTempDir;

// Walks the root's children in order: a comment, an element with mixed content, a CDATA section
// and a processing instruction, so each of these node types is met once.
TEST_F(XmlDocumentTest, ParsesTextAndWalksNodes) {
  std::string error;
  XmlDocument doc = XmlDocument::ParseText(
      "<Test FormatVer='1' Empty=''><!--c--><Header>Текст "
      "<b>жирный</b></Header><![CDATA[x<y]]><?pi data?></Test>",
      {}, &error);
  ASSERT_FALSE(doc.IsNull()) << error;
  XmlNode root = doc.DocumentElement();
  EXPECT_EQ(root.Name(), "Test");
  EXPECT_EQ(root.Attribute("FormatVer"), std::optional<std::string>("1"));
  // Attribute returns an optional, so an empty attribute is a present empty string, while a
  // missing one is nullopt.
  EXPECT_EQ(root.Attribute("Empty"), std::optional<std::string>(""));
  EXPECT_EQ(root.Attribute("Missing"), std::nullopt);

  XmlNode child = root.FirstChild();
  EXPECT_EQ(child.Type(), XmlNodeType::Comment);
  child = child.NextSibling();
  EXPECT_EQ(child.Type(), XmlNodeType::Element);
  // Text joins the text of all descendants: "Текст " from the element's own text node followed by
  // "жирный" from the b child.
  EXPECT_EQ(child.Text(), "Текст жирный");
  EXPECT_EQ(child.FirstChild().Type(), XmlNodeType::Text);
  child = child.NextSibling();
  EXPECT_EQ(child.Type(), XmlNodeType::CData);
  // CDATA content comes back as written, with the "<" left unescaped.
  EXPECT_EQ(child.Text(), "x<y");
  child = child.NextSibling();
  EXPECT_EQ(child.Type(), XmlNodeType::ProcessingInstruction);
  EXPECT_EQ(child.Name(), "pi");
  EXPECT_TRUE(child.NextSibling().IsNull());
  // FirstChildElement skips the leading comment, so it finds the second child.
  EXPECT_EQ(root.FirstChildElement("Header"), root.FirstChild().NextSibling());
  EXPECT_TRUE(root.FirstChildElement("header").IsNull());  // names match with regard to case
  EXPECT_EQ(doc.DocumentNode().Type(), XmlNodeType::Document);
}

TEST_F(XmlDocumentTest, NotWellFormedGivesEmptyDocument) {
  // Each text fails in a different way: empty input, an unclosed element, mismatched tags, bare
  // text, two root elements and a byte that is not valid UTF-8. Each must give a null document and
  // a non-empty error.
  for (const char* text : {"", "<a>", "<a></b>", "text", "<a/><b/>", "<a>\xFF</a>"}) {
    std::string error;
    EXPECT_TRUE(XmlDocument::ParseText(text, {}, &error).IsNull()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // A file that does not exist also gives a null document, here with no error argument passed.
  EXPECT_TRUE(XmlDocument::ParseFile(PathOf("missing.xml")).IsNull());
}

TEST_F(XmlDocumentTest, DeclaredEncodingOfTextIsIgnored) {
  // The text is UTF-8 already; a declaration naming windows-1251 must not re-decode it.
  XmlDocument doc =
      XmlDocument::ParseText("<?xml version='1.0' encoding='windows-1251'?><a v='Ёж'>Привет</a>");
  ASSERT_FALSE(doc.IsNull());
  // The element text and the attribute come out as the same UTF-8 bytes that went in.
  EXPECT_EQ(doc.DocumentElement().Text(), "Привет");
  EXPECT_EQ(doc.DocumentElement().Attribute("v"), std::optional<std::string>("Ёж"));
}

TEST_F(XmlDocumentTest, FileEncodingComesFromItsDeclaration) {
  // "Ёж" in windows-1251.
  const std::string path =
      Write("cp.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xA8\xE6</a>");
  // ParseFile, unlike ParseText, follows the declared encoding and gives the text as UTF-8.
  XmlDocument doc = XmlDocument::ParseFile(path);
  ASSERT_FALSE(doc.IsNull());
  EXPECT_EQ(doc.DocumentElement().Text(), "Ёж");
}

// XmlParseOptions{true} keeps whitespace-only text nodes, and XmlParseOptions{false} drops them.
TEST_F(XmlDocumentTest, BlanksAreDroppedOnlyWhenAsked) {
  const std::string text = "<r>\n <a>x</a>\n <b> </b>\n</r>";
  XmlDocument kept = XmlDocument::ParseText(text, XmlParseOptions{true});
  XmlDocument dropped = XmlDocument::ParseText(text, XmlParseOptions{false});
  // With blanks kept, the newline and space before <a> form the root's first child.
  EXPECT_EQ(kept.DocumentElement().FirstChild().Type(), XmlNodeType::Text);
  XmlNode first = dropped.DocumentElement().FirstChild();
  EXPECT_EQ(first.Name(), "a");
  EXPECT_EQ(first.NextSibling().Name(), "b");
  // With blanks dropped, the root has exactly the two elements a and b.
  EXPECT_TRUE(first.NextSibling().NextSibling().IsNull());
}

// Builds a tree by hand: a comment before the root, a root set with SetDocumentElement, and a
// child whose text and attribute need escaping.
TEST_F(XmlDocumentTest, SavesWithLibxmlDeclarationInChosenEncoding) {
  XmlDocument doc = XmlDocument::Create();
  ASSERT_TRUE(doc.DocumentNode().AppendChild(doc.CreateComment(" settings ")));
  XmlNode root = doc.CreateElement("QuizaSetup");
  ASSERT_TRUE(doc.SetDocumentElement(root));
  XmlNode field = doc.CreateElement("OrgName");
  ASSERT_TRUE(root.AppendChild(field));
  field.AppendText("Ёж & 中 <x>");
  ASSERT_TRUE(field.SetAttribute("a", "\"中\""));

  // In windows-1251 the Cyrillic text is stored as single bytes. 中, which that encoding lacks,
  // becomes the character reference &#20013; in both the text and the attribute. &, < and > become
  // entities, and the attribute's quotes become &quot;.
  const auto cp = doc.SaveToText("windows-1251");
  ASSERT_TRUE(cp.has_value());
  EXPECT_EQ(
      *cp,
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- settings -->\n"
      "<QuizaSetup><OrgName a=\"&quot;&#20013;&quot;\">\xA8\xE6 &amp; &#20013; &lt;x&gt;</OrgName>"
      "</QuizaSetup>\n");
  // With no encoding named, the declaration says UTF-8, characters stay literal and only markup
  // characters are escaped.
  const auto utf8 = doc.SaveToText();
  ASSERT_TRUE(utf8.has_value());
  EXPECT_EQ(utf8->rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  EXPECT_NE(utf8->find("Ёж &amp; 中"), std::string::npos);
  // An unknown encoding name gives nullopt instead of a text.
  EXPECT_FALSE(doc.SaveToText("NO-SUCH-ENCODING").has_value());

  // The saved file reads back to the same texts.
  const std::string path = PathOf("quiza.ini.xml");
  // SaveToFile writes the same bytes as SaveToText, so the file read back equals cp byte for byte.
  ASSERT_TRUE(doc.SaveToFile(path, "windows-1251"));
  EXPECT_EQ(Read(path), *cp);
  XmlDocument back = XmlDocument::ParseFile(path);
  ASSERT_FALSE(back.IsNull());
  // Reading back resolves the entities and the character reference, which gives the original
  // string.
  EXPECT_EQ(back.DocumentElement().FirstChildElement("OrgName").Text(), "Ёж & 中 <x>");
  // A path inside a folder that does not exist makes SaveToFile return false.
  EXPECT_FALSE(doc.SaveToFile(PathOf("no/such/folder/x.xml")));
}

TEST_F(XmlDocumentTest, AppendedTextsStaySeparateNodes) {
  XmlDocument doc = XmlDocument::Create();
  XmlNode root = doc.CreateElement("r");
  ASSERT_TRUE(doc.SetDocumentElement(root));
  // AppendText returns a handle to the text node it made. Two calls give two adjacent nodes rather
  // than one merged node.
  XmlNode t1 = root.AppendText("one");
  XmlNode t2 = root.AppendText("two");
  ASSERT_FALSE(t1.IsNull());
  EXPECT_EQ(t1.NextSibling(), t2);
  EXPECT_EQ(t1.Text(), "one");  // the handle still points at a live node of its own
  // Text on the parent joins the separate text nodes in order.
  EXPECT_EQ(root.Text(), "onetwo");
  EXPECT_TRUE(root.AppendChild(doc.CreateTextNode("three")));
  EXPECT_EQ(root.Text(), "onetwothree");
}

TEST_F(XmlDocumentTest, RemovedNodesLeaveTheTreeAndLiveWithTheDocument) {
  XmlDocument doc = XmlDocument::ParseText("<r><a>x<b/></a><c/></r>");
  ASSERT_FALSE(doc.IsNull());
  XmlNode root = doc.DocumentElement();
  XmlNode a = root.FirstChildElement("a");
  XmlNode b = a.FirstChildElement("b");
  // RemoveNode detaches a together with its subtree, so c becomes the root's first child.
  ASSERT_TRUE(doc.RemoveNode(a));
  EXPECT_EQ(root.FirstChild().Name(), "c");
  EXPECT_EQ(b.Name(), "b");         // still a live node, freed with the document
  EXPECT_FALSE(doc.RemoveNode(a));  // no longer in the tree
  // The document element and a null handle are both refused.
  EXPECT_FALSE(doc.RemoveNode(root));
  EXPECT_FALSE(doc.RemoveNode(XmlNode()));
  XmlNode made = doc.CreateElement("d");
  ASSERT_TRUE(root.AppendChild(made));
  EXPECT_TRUE(doc.RemoveNode(made));  // made and removed: freed once
  XmlDocument other = XmlDocument::ParseText("<o><p/></o>");
  // A node that belongs to another document is refused.
  EXPECT_FALSE(doc.RemoveNode(other.DocumentElement().FirstChild()));
  // The saved text shows that only c is left inside r.
  EXPECT_EQ(*doc.SaveToText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><c/></r>\n");
}

TEST_F(XmlDocumentTest, AppendChildRefusesWhatWouldBreakTheTree) {
  XmlDocument doc = XmlDocument::Create();
  XmlDocument other = XmlDocument::Create();
  XmlNode root = doc.CreateElement("r");
  XmlNode a = doc.CreateElement("a");
  ASSERT_TRUE(doc.SetDocumentElement(root));
  EXPECT_FALSE(doc.DocumentNode().AppendChild(doc.CreateElement("second")));  // one root only
  // The document node refuses a text child as well as a second element.
  EXPECT_FALSE(doc.DocumentNode().AppendChild(doc.CreateTextNode("t")));
  // A node belongs to the document that created it, so appending it to another document's tree
  // fails.
  EXPECT_FALSE(root.AppendChild(other.CreateElement("foreign")));
  // A node cannot be appended to itself.
  EXPECT_FALSE(root.AppendChild(root));
  XmlNode b = doc.CreateElement("b");
  ASSERT_TRUE(a.AppendChild(b));
  EXPECT_FALSE(b.AppendChild(a));  // a would become its own ancestor
  EXPECT_TRUE(root.AppendChild(a));
  EXPECT_FALSE(root.AppendChild(a));  // already in the tree
  // An invalid attribute name makes SetAttribute return false, but an invalid element name makes
  // CreateElement throw XmlError.
  EXPECT_FALSE(a.SetAttribute("bad name", "v"));
  EXPECT_THROW(doc.CreateElement("1bad"), XmlError);
  // Nodes never attached (and a replaced root) are freed with the document: the sanitizer checks.
  doc.CreateElement("loose").AppendChild(doc.CreateTextNode("loose text"));
  XmlNode newRoot = doc.CreateElement("n");
  // Replacing the root succeeds, and the new node becomes DocumentElement.
  EXPECT_TRUE(doc.SetDocumentElement(newRoot));
  EXPECT_EQ(doc.DocumentElement(), newRoot);
  EXPECT_EQ(root.Name(), "r");  // the old root lives on until the document ends
}

TEST_F(XmlDocumentTest, SelectsNodesByRelativePaths) {
  XmlDocument doc = XmlDocument::ParseText(
      "<Test><Header/><Steps><Step n='1'/><Step n='2'/></Steps><Result><Rating/></Result></Test>");
  ASSERT_FALSE(doc.IsNull());
  const XmlNode top = doc.DocumentNode();
  // SelectNodes reads the path relative to the node it is called on. From the document node, the
  // first step names the root element.
  EXPECT_EQ(top.SelectNodes("Test").size(), 1u);
  EXPECT_EQ(top.SelectNodes("Test/Header").size(), 1u);
  const auto steps = top.SelectNodes("Test/Steps/Step");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].Attribute("n"), std::optional<std::string>("2"));
  EXPECT_EQ(top.SelectNodes("Test/Result/Rating").size(), 1u);
  EXPECT_EQ(top.SelectNodes("Header").size(), 0u);  // relative to the document node
  EXPECT_EQ(doc.DocumentElement().SelectNodes("Header").size(), 1u);
  // A malformed path throws, and so does an expression that yields a number instead of a node set.
  EXPECT_THROW(top.SelectNodes("Test/["), XmlError);
  EXPECT_THROW(top.SelectNodes("count(Test)"), XmlError);
}

// The internal DTD defines nb as a character reference and two in terms of nb, so expansion is
// nested.
TEST_F(XmlDocumentTest, InternalEntitiesAreExpandedIntoText) {
  XmlDocument doc = XmlDocument::ParseText(
      "<!DOCTYPE r [<!ENTITY nb '&#160;'><!ENTITY two 'a&nb;b'>]><r>x&two;y<e>&nb;</e></r>");
  ASSERT_FALSE(doc.IsNull());
  XmlNode root = doc.DocumentElement();
  EXPECT_EQ(root.FirstChild().Type(), XmlNodeType::Text);
  EXPECT_EQ(root.FirstChild().Text(), "xa\u00A0by");  // one text node, as a DOM gives it
  EXPECT_EQ(root.FirstChildElement("e").Text(), "\u00A0");
}

TEST_F(XmlDocumentTest, MovedAndCopiedDocumentsOwnTheirTrees) {
  XmlDocument doc = XmlDocument::ParseText("<a><b/></a>");
  // Copy is taken before the move and owns its own tree, so it still holds b after moved is Reset.
  XmlDocument copy = doc.Copy();
  XmlDocument moved = std::move(doc);
  EXPECT_TRUE(doc.IsNull());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  EXPECT_EQ(moved.DocumentElement().Name(), "a");
  // Reset releases the tree and leaves a null document.
  moved.Reset();
  EXPECT_TRUE(moved.IsNull());
  EXPECT_EQ(copy.DocumentElement().FirstChild().Name(), "b");
}
