/*
 * Tests for the writer of the test XML format, each building a QuizaXMLTestClass and writing it
 * under a fresh "Test" root through WriteToText. Some cases compare the serialised root element
 * with exact text, which pins attribute order, child order and when optional parts are left out.
 * Others read the output back with ReadTestXML through ReadFromText and compare fields, or write
 * the read-back model again and require the same bytes. The last cases cover text normalisation
 * and how characters XML cannot carry are dropped or replaced.
 */
#include "core/QuizaXMLTestWrite.h"

#include <gtest/gtest.h>

#include <string>

#include "core/QuizaXMLTestRead.h"
#include "platform/xml/XmlDocument.h"
#include "tests/core/QuizaXMLTestFixture.h"

namespace {

// The declaration the serialiser puts before the root; RootText checks it and strips it so
// expected texts hold only the root element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Seeding errorText with "kept" lets the test confirm that a successful write leaves the error
// text alone; a save that yields no text returns "", so it shows up as a mismatch in the caller's
// comparison.
std::string WriteToText(const QuizaXMLTestClass& test, bool normalize = true) {
  platform::XmlDocument doc = platform::XmlDocument::Create();
  platform::XmlNode root = doc.CreateElement("Test");
  doc.SetDocumentElement(root);
  std::string errorText = "kept";
  EXPECT_TRUE(WriteTestXML(doc, root, test, normalize, errorText));
  EXPECT_EQ(errorText, "kept");
  return doc.SaveToText("UTF-8").value_or("");
}

// The serialised root element without the declaration and the final line break.
std::string RootText(const std::string& text) {
  EXPECT_EQ(text.substr(0, kDeclaration.size()), kDeclaration);
  std::string body = text.substr(kDeclaration.size());
  // Only one trailing line break is removed, so any other line break in the body still counts
  // against the no-white-space checks.
  if (!body.empty() && body.back() == '\n') {
    body.pop_back();
  }
  return body;
}

// On a parse failure the failure is reported together with the text and a default-constructed test
// is returned without calling ReadTestXML.
QuizaXMLTestClass ReadFromText(const std::string& text) {
  platform::XmlDocument doc = platform::XmlDocument::ParseText(text);
  EXPECT_FALSE(doc.IsNull()) << text;
  QuizaXMLTestClass test;
  std::string message;
  if (!doc.IsNull()) {
    EXPECT_TRUE(ReadTestXML(test, doc.DocumentElement(), message)) << message << "\n" << text;
  }
  return test;
}

// A test with the required texts set and no scale or question.
QuizaXMLTestClass MakeBareTest() {
  // The non-ASCII description shows that UTF-8 text is written as plain characters, not as
  // references.
  QuizaXMLTestClass test;
  test.FormatVer = "1.0";
  test.TestId = "A";
  test.TestDesc = "Д";
  test.TestContentVer = "B";
  return test;
}

TEST(QuizaXMLTestWrite, RichTestsRoundTripToIdenticalBytes) {
  for (const QuizaXMLTestClass& source :
       {quiza_test_fixture::MakeRichCalcTest(), quiza_test_fixture::MakeTimedExamTest()}) {
    // The second write is of what was read, so equal bytes mean reading and writing lose nothing
    // the writer emits.
    const std::string first = WriteToText(source);
    const QuizaXMLTestClass read = ReadFromText(first);
    const std::string second = WriteToText(read);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.substr(0, kDeclaration.size()), kDeclaration);
    // No white space or comments between elements.
    EXPECT_EQ(RootText(first).find('\n'), std::string::npos);
    EXPECT_EQ(first.find("<!--"), std::string::npos);

    // What came back is what went in (the fixture's texts are already normalised).
    EXPECT_EQ(read.TestDesc, source.TestDesc);
    EXPECT_EQ(read.TestModel, source.TestModel);
    EXPECT_EQ(read.Header.Author, source.Header.Author);
    EXPECT_EQ(read.HeaderAbsent, source.HeaderAbsent);
    EXPECT_EQ(read.Header.HeaderTextAbsent, source.Header.HeaderTextAbsent);
    EXPECT_EQ(read.Header.HeaderText.Text, source.Header.HeaderText.Text);
    EXPECT_EQ(read.Steps.TimeLimit, source.Steps.TimeLimit);
    ASSERT_EQ(read.Result.Items.size(), source.Result.Items.size());
    ASSERT_EQ(read.Steps.Items.size(), source.Steps.Items.size());
    for (size_t i = 0; i < source.Steps.Items.size(); ++i) {
      const QuizaXMLStepClass& a = read.Steps.Items[i];
      const QuizaXMLStepClass& b = source.Steps.Items[i];
      EXPECT_EQ(a.StepText.Text, b.StepText.Text);
      EXPECT_EQ(a.TimeLimit, b.TimeLimit);
      EXPECT_EQ(a.AllowSkip, b.AllowSkip);
      EXPECT_EQ(a.Choices.SelectLimit, b.Choices.SelectLimit);
      ASSERT_EQ(a.Choices.Items.size(), b.Choices.Items.size());
      for (size_t j = 0; j < b.Choices.Items.size(); ++j) {
        EXPECT_EQ(a.Choices.Items[j].AnswerOnAbsent, b.Choices.Items[j].AnswerOnAbsent);
        EXPECT_EQ(a.Choices.Items[j].AnswerOffAbsent, b.Choices.Items[j].AnswerOffAbsent);
        EXPECT_EQ(a.Choices.Items[j].AnswerOn.Items.size(),
                  b.Choices.Items[j].AnswerOn.Items.size());
      }
    }
    EXPECT_EQ(read.ImagesAbsent, source.ImagesAbsent);
    EXPECT_EQ(read.FilesAbsent, source.FilesAbsent);
    ASSERT_EQ(read.Images.Items.size(), source.Images.Items.size());
    for (size_t i = 0; i < source.Images.Items.size(); ++i) {
      EXPECT_EQ(read.Images.Items[i].Content, source.Images.Items[i].Content);
      EXPECT_EQ(read.Images.Items[i].FileName, source.Images.Items[i].FileName);
    }
  }
}

TEST(QuizaXMLTestWrite, RoundTripDifferencesAreTheDocumentedOnes) {
  QuizaXMLTestClass test = quiza_test_fixture::MakeRichCalcTest();
  test.TestId = QuizaNullString();                           // required, null: comes back empty
  test.Header.Source = "";                                   // optional, empty: comes back null
  // Outer spaces are trimmed and the run of CR, LF and tab becomes one space, giving "Два слова".
  test.Steps.Items[0].StepText.Text = "  Два\r\n\tслова  ";  // normalised
  test.Steps.Items[2].StepText.Text = "";                    // empty text: comes back null
  test.Steps.Items[1].Choices.Items[0].AnswerText.Text = QuizaNullString();
  const QuizaXMLTestClass read = ReadFromText(WriteToText(test));
  EXPECT_EQ(read.TestId, "");
  EXPECT_TRUE(IsNullString(read.Header.Source));
  EXPECT_EQ(read.Steps.Items[0].StepText.Text, "Два слова");
  EXPECT_TRUE(IsNullString(read.Steps.Items[2].StepText.Text));
  EXPECT_TRUE(IsNullString(read.Steps.Items[1].Choices.Items[0].AnswerText.Text));
}

TEST(QuizaXMLTestWrite, BareTestHasResultThenSteps) {
  // Result and Steps are always written, even when empty, and Result comes before Steps.
  EXPECT_EQ(RootText(WriteToText(MakeBareTest())),
            "<Test FormatVer=\"1.0\" TestId=\"A\" TestDesc=\"Д\" TestContentVer=\"B\">"
            "<Result/><Steps/></Test>");

  // Required attributes are written empty for null texts; optional ones are left out when null
  // or empty, but a single space is written.
  QuizaXMLTestClass test;
  // In a default test every required text is null and comes out as an empty attribute; the lone
  // space shows that only an empty optional value is dropped, not a blank one.
  test.TestModel = " ";
  EXPECT_EQ(RootText(WriteToText(test)),
            "<Test FormatVer=\"\" TestId=\"\" TestDesc=\"\" TestModel=\" \" TestContentVer=\"\">"
            "<Result/><Steps/></Test>");
  test.TestModel = "";
  EXPECT_EQ(RootText(WriteToText(test)).find("TestModel"), std::string::npos);
}

TEST(QuizaXMLTestWrite, OptionalChildrenFollowTheirFlags) {
  QuizaXMLTestClass test = MakeBareTest();
  test.HeaderAbsent = false;
  test.ImagesAbsent = false;
  // Present but empty: elements without attributes or children.
  EXPECT_EQ(RootText(WriteToText(test)),
            "<Test FormatVer=\"1.0\" TestId=\"A\" TestDesc=\"Д\" TestContentVer=\"B\">"
            "<Header/><Result/><Steps/><Images/></Test>");

  test.FilesAbsent = false;
  test.Header.HeaderTextAbsent = false;
  // A present HeaderText with a null text is still written as an open and close pair rather than a
  // self-closed element.
  test.Header.HeaderText.Text = QuizaNullString();
  QuizaXMLRatingClass rating;
  rating.RatingId = "1";
  rating.RatingMinValue = "0";
  // The leading space in " 5" survives because attribute values are not normalised.
  rating.RatingMaxValue = " 5";
  test.Result.Items.push_back(rating);
  EXPECT_EQ(RootText(WriteToText(test)),
            "<Test FormatVer=\"1.0\" TestId=\"A\" TestDesc=\"Д\" TestContentVer=\"B\">"
            "<Header><HeaderText></HeaderText></Header>"
            "<Result><Rating RatingId=\"1\" RatingMinValue=\"0\" RatingMaxValue=\" 5\"/></Result>"
            "<Steps/><Images/><Files/></Test>");
}

TEST(QuizaXMLTestWrite, IntegersAreLeftOutOnlyWhenNull) {
  QuizaXMLTestClass test = MakeBareTest();
  QuizaXMLStepClass step;
  step.StepId = "1";
  // A time limit of 0 is written, while QuizaNullInt below leaves the attribute out entirely; -1
  // is written like any other number.
  step.TimeLimit = 0;
  step.Choices.SelectLimit = 120;
  test.Steps.Items.push_back(step);
  step.TimeLimit = QuizaNullInt;
  step.Choices.SelectLimit = -1;
  step.StepText.TextFormat = "Text";
  // The second step is a modified copy of the first, so it keeps StepId "1".
  test.Steps.Items.push_back(step);
  test.Steps.TimeLimit = -1;
  EXPECT_EQ(RootText(WriteToText(test)),
            "<Test FormatVer=\"1.0\" TestId=\"A\" TestDesc=\"Д\" TestContentVer=\"B\">"
            "<Result/><Steps TimeLimit=\"-1\">"
            "<Step StepId=\"1\" TimeLimit=\"0\"><StepText></StepText>"
            "<Choices SelectLimit=\"120\"/></Step>"
            "<Step StepId=\"1\"><StepText TextFormat=\"Text\"></StepText>"
            "<Choices SelectLimit=\"-1\"/></Step>"
            "</Steps></Test>");
}

TEST(QuizaXMLTestWrite, AnswerChildrenKeepTheFormatOrder) {
  QuizaXMLTestClass test = MakeBareTest();
  QuizaXMLStepClass step;
  step.StepId = "1";
  QuizaXMLAnswerClass answer;
  // Fields are set in a different order from the expected output, so the order AnswerText,
  // AnswerOn, AnswerOff comes from the writer alone.
  answer.AnswerOffAbsent = false;
  answer.AnswerOff.Items.push_back(quiza_test_fixture::Calc("1", "2"));
  answer.AnswerOnAbsent = false;  // present with an empty list
  answer.AnswerText.Text = "Ответ";
  answer.AnswerId = "7";
  step.Choices.Items.push_back(answer);
  test.Steps.Items.push_back(step);
  const std::string root = RootText(WriteToText(test));
  EXPECT_NE(root.find("<Answer AnswerId=\"7\"><AnswerText>Ответ</AnswerText><AnswerOn/>"
                      "<AnswerOff><Calc RatingId=\"1\" Value=\"2\"/></AnswerOff></Answer>"),
            std::string::npos)
      << root;
}

TEST(QuizaXMLTestWrite, OnlyElementTextsAreNormalised) {
  QuizaXMLTestClass test = MakeBareTest();
  test.TestDesc = "  Два\r\n\tслова  ";
  test.HeaderAbsent = false;
  test.Header.HeaderTextAbsent = false;
  test.Header.HeaderText.Text = "  Два\r\n\tслова   и  ещё ";
  const std::string normalised = RootText(WriteToText(test, true));
  EXPECT_NE(normalised.find("<HeaderText>Два слова и ещё</HeaderText>"), std::string::npos);
  // Attribute values go unchanged; the serialiser keeps line breaks and tabs as references.
  EXPECT_NE(normalised.find("TestDesc=\"  Два&#13;&#10;&#9;слова  \""), std::string::npos)
      << normalised;
  // Without normalisation the element text keeps its spaces, line break and tab as plain
  // characters, and only the CR is escaped.
  const std::string raw = RootText(WriteToText(test, false));
  EXPECT_NE(raw.find("<HeaderText>  Два&#13;\n\tслова   и  ещё </HeaderText>"), std::string::npos)
      << raw;
  // The rich fixture is used so the read succeeds; the attribute's references read back to the
  // original CR, LF and tab.
  QuizaXMLTestClass full = quiza_test_fixture::MakeRichCalcTest();
  full.TestDesc = test.TestDesc;
  EXPECT_EQ(ReadFromText(WriteToText(full)).TestDesc, test.TestDesc);
}

TEST(QuizaXMLTestWrite, NormalizeXMLText) {
  EXPECT_EQ(NormalizeXMLText(""), "");
  EXPECT_EQ(NormalizeXMLText("   "), "");
  EXPECT_EQ(NormalizeXMLText("  a\r\n\tb  "), "a b");
  EXPECT_EQ(NormalizeXMLText("a    b"), "a b");
  // Control characters at the ends are trimmed along with the spaces, but the one between words is
  // kept.
  EXPECT_EQ(NormalizeXMLText("\x01\x02 a \x03 b\x1F"), "a \x03 b");
  // Collapsing works on bytes without splitting the two-byte Cyrillic letters.
  EXPECT_EQ(NormalizeXMLText("Ёж  ик"), "Ёж ик");
}

TEST(QuizaXMLTestWrite, TextsXMLCannotCarryAreMadeSafe) {
  QuizaXMLTestClass test = quiza_test_fixture::MakeRichCalcTest();
  // The explicit length keeps the byte count exact for the embedded control characters, which
  // reading back shows are removed.
  test.TestDesc = std::string("Тест\x01\x02\x1F конец", 22);
  // An embedded NUL is dropped, giving "AB".
  test.Header.Author = std::string("A\0B", 3);
  // The lone lead byte \xC3 and the byte \xFF are each replaced with '?', while the following "("
  // is kept.
  test.Header.Source = "bad \xC3\x28 utf \xFF";
  // Both \x07 and the three-byte \xEF\xBF\xBF are removed; normalisation then collapses the spaces
  // left behind, giving "a b c".
  test.Steps.Items[0].StepText.Text = "a \x07 b \xEF\xBF\xBF c";
  // A text equal to the null marker reads back as null, whereas "x\x01" below only loses the
  // control byte.
  test.Result.Items[0].RatingDesc = "\x01";  // the null text itself
  test.Result.Items[1].RatingDesc = "x\x01";
  const std::string first = WriteToText(test);
  const QuizaXMLTestClass read = ReadFromText(first);
  EXPECT_EQ(read.TestDesc, "Тест конец");
  EXPECT_EQ(read.Header.Author, "AB");
  EXPECT_EQ(read.Header.Source, "bad ?( utf ?");
  EXPECT_EQ(read.Steps.Items[0].StepText.Text, "a b c");
  EXPECT_TRUE(IsNullString(read.Result.Items[0].RatingDesc));
  EXPECT_EQ(read.Result.Items[1].RatingDesc, "x");
  // Writing the cleaned model again reproduces the same bytes, so the cleaning does not change
  // output that is already clean.
  EXPECT_EQ(WriteToText(read), first);
}

}  // namespace
