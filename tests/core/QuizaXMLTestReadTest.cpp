/*
 * Feeds XML text to ReadTestXML and checks either the filled model or the exact Russian error
 * message. ReadText parses the text, reads from its root element and gathers success, message and
 * model in one ReadOutcome, and small builders wrap a fragment in a root carrying the four
 * required attributes and, when needed, a minimal Result and Step. Further tests pin down which
 * nodes the reader passes over, the fixed order of the optional elements, how texts and integer
 * attributes are kept, and that two hand-written data files stay unchanged once written and read
 * again.
 */
#include "core/QuizaXMLTestRead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/QuizaXMLTestWrite.h"
#include "platform/xml/XmlDocument.h"

namespace {

struct ReadOutcome {
  // Ok stays false when the text does not parse, so such a case fails with an empty message.
  bool Ok = false;
  std::string Message;
  QuizaXMLTestClass Test;
};

ReadOutcome ReadText(const std::string& text) {
  ReadOutcome outcome;
  platform::XmlDocument doc = platform::XmlDocument::ParseText(text);
  // The parse has its own expectation, so a typo in a test string shows up as a parse failure
  // rather than as a read message.
  EXPECT_FALSE(doc.IsNull()) << text;
  if (!doc.IsNull()) {
    outcome.Ok = ReadTestXML(outcome.Test, doc.DocumentElement(), outcome.Message);
  }
  return outcome;
}

// These are the four root attributes the reader requires; TestModel is left out and reads back as
// null.
const char* const kTestAttributes =
    "FormatVer=\"1.0\" TestId=\"AA\" TestDesc=\"Тест\" TestContentVer=\"BB\"";
// The smallest Result and Step the reader accepts: one rating with one step, and one question with
// one answer.
const char* const kResult =
    "<Result><Rating RatingId=\"1\" RatingMinValue=\"0\" RatingMaxValue=\"5\">"
    "<RatingStep Value=\"0\"/></Rating></Result>";
const char* const kStep =
    "<Step StepId=\"1\"><StepText>Вопрос</StepText>"
    "<Choices><Answer AnswerId=\"1\"><AnswerText>Да</AnswerText></Answer></Choices></Step>";

// The root name is a parameter because the reader does not check it; a missing-attribute message
// names whatever root is used.
std::string Doc(const std::string& children, const std::string& root = "Test") {
  return "<" + root + " " + kTestAttributes + ">" + children + "</" + root + ">";
}

std::string WithSteps(const std::string& steps) {
  return Doc(std::string(kResult) + "<Steps>" + steps + "</Steps>");
}

// Message for a required element that is not found, with the element's name in quotes.
std::string Missing(const std::string& name) {
  return "Отсутствует обязательный элемент \"" + name + "\"";
}

TEST(QuizaXMLTestRead, MalformedDocumentsGiveTheirMessages) {
  struct Case {
    std::string Text;
    std::string Message;
  };
  const std::string step = kStep;
  // The first four cases each lack one root attribute, and the message uses the root name as
  // written, Other included. Before a required element only blanks and comments are passed over,
  // so a lowercase result, CDATA, a processing instruction or text in front of Result all read as
  // Result missing. Text elements such as StepText may hold only text: a child element, a comment
  // or CDATA is a structure error. A second step without Choices fails even after a valid first
  // step.
  const Case cases[] = {
      {"<Test TestId=\"A\" TestDesc=\"T\" TestContentVer=\"B\"/>",
       "У элемента Test отсутствует атрибут FormatVer"},
      {"<Test FormatVer=\"1\" TestDesc=\"T\" TestContentVer=\"B\"/>",
       "У элемента Test отсутствует атрибут TestId"},
      {"<Test FormatVer=\"1\" TestId=\"A\" TestContentVer=\"B\"/>",
       "У элемента Test отсутствует атрибут TestDesc"},
      {"<Other FormatVer=\"1\" TestId=\"A\" TestDesc=\"T\"/>",
       "У элемента Other отсутствует атрибут TestContentVer"},
      {Doc(""), Missing("Result")},
      {Doc("<result/>" + std::string(kResult)), Missing("Result")},
      {Doc("<Header/><![CDATA[x]]>" + std::string(kResult)), Missing("Result")},
      {Doc("<Header/><?pi data?>" + std::string(kResult)), Missing("Result")},
      {Doc("text" + std::string(kResult)), Missing("Result")},
      {Doc("<Result/>"), Missing("Rating")},
      {Doc("<Result><Rating RatingMinValue=\"0\" RatingMaxValue=\"1\"/></Result>"),
       "У элемента Rating отсутствует атрибут RatingId"},
      {Doc("<Result><Rating RatingId=\"1\" RatingMaxValue=\"1\"/></Result>"),
       "У элемента Rating отсутствует атрибут RatingMinValue"},
      {Doc("<Result><Rating RatingId=\"1\" RatingMinValue=\"0\"/></Result>"),
       "У элемента Rating отсутствует атрибут RatingMaxValue"},
      {Doc("<Result><Rating RatingId=\"1\" RatingMinValue=\"0\" RatingMaxValue=\"1\"/></Result>"),
       Missing("RatingStep")},
      {Doc("<Result><Rating RatingId=\"1\" RatingMinValue=\"0\" RatingMaxValue=\"1\">"
           "<RatingStep/></Rating></Result>"),
       "У элемента RatingStep отсутствует атрибут Value"},
      {Doc("<Result><Rating RatingId=\"1\" RatingMinValue=\"0\" RatingMaxValue=\"1\">"
           "<RatingStep Value=\"0\"><RatingStepText><b/></RatingStepText></RatingStep>"
           "</Rating></Result>"),
       "Неверная структура элемента RatingStepText"},
      {Doc(kResult), Missing("Steps")},
      {WithSteps(""), Missing("Step")},
      {WithSteps("<Step/>"), "У элемента Step отсутствует атрибут StepId"},
      {WithSteps("<Step StepId=\"1\"/>"), Missing("StepText")},
      {WithSteps("<Step StepId=\"1\"><StepText><!--c-->Вопрос</StepText></Step>"),
       "Неверная структура элемента StepText"},
      {WithSteps("<Step StepId=\"1\"><StepText><![CDATA[Вопрос]]></StepText></Step>"),
       "Неверная структура элемента StepText"},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText></Step>"), Missing("Choices")},
      {WithSteps(step + "<Step StepId=\"2\"><StepText>В</StepText></Step>"), Missing("Choices")},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices/></Step>"), Missing("Answer")},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer/></Choices></Step>"),
       "У элемента Answer отсутствует атрибут AnswerId"},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\"/>"
                 "</Choices></Step>"),
       Missing("AnswerText")},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\">"
                 "<AnswerText>Да</AnswerText><AnswerOn/></Answer></Choices></Step>"),
       Missing("Calc")},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\">"
                 "<AnswerText>Да</AnswerText><AnswerOff><Other/></AnswerOff></Answer></Choices>"
                 "</Step>"),
       Missing("Calc")},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\">"
                 "<AnswerText>Да</AnswerText><AnswerOn><Calc Value=\"1\"/></AnswerOn></Answer>"
                 "</Choices></Step>"),
       "У элемента Calc отсутствует атрибут RatingId"},
      {WithSteps("<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\">"
                 "<AnswerText>Да</AnswerText><AnswerOn><Calc RatingId=\"1\"/></AnswerOn></Answer>"
                 "</Choices></Step>"),
       "У элемента Calc отсутствует атрибут Value"},
      {Doc(std::string(kResult) + "<Steps>" + step + "</Steps><Images><Image/></Images>"),
       "У элемента Image отсутствует атрибут FileName"},
      {Doc(std::string(kResult) + "<Steps>" + step +
           "</Steps><Files><File FileName=\"a\"><x/></File></Files>"),
       "Неверная структура элемента File"},
      // Attributes are read before children.
      {WithSteps("<Step><Choices/></Step>"), "У элемента Step отсутствует атрибут StepId"},
  };
  for (const Case& c : cases) {
    const ReadOutcome outcome = ReadText(c.Text);
    EXPECT_FALSE(outcome.Ok) << c.Text;
    EXPECT_EQ(outcome.Message, c.Message) << c.Text;
  }
}

TEST(QuizaXMLTestRead, FailedReadKeepsWhatWasReadBefore) {
  // Steps are added to the model as each is read, so when the second step fails the first one is
  // already there and a failed read leaves a partial model.
  const ReadOutcome outcome =
      ReadText(WithSteps(std::string(kStep) + "<Step StepId=\"2\"><StepText>В</StepText></Step>"));
  EXPECT_FALSE(outcome.Ok);
  ASSERT_EQ(outcome.Test.Steps.Items.size(), 1u);
  EXPECT_EQ(outcome.Test.Steps.Items[0].StepId, "1");
}

TEST(QuizaXMLTestRead, SlotsSkipBlanksAndCommentsAndStopAtStrangers) {
  // Another root name, comments and white space between children.
  ReadOutcome outcome =
      ReadText("<Root " + std::string(kTestAttributes) + ">\n  <!-- заголовок -->\n  " + kResult +
               "\n\t<Steps> " + kStep + " <!--x--> </Steps>\n</Root>");
  ASSERT_TRUE(outcome.Ok) << outcome.Message;
  EXPECT_TRUE(outcome.Test.HeaderAbsent);
  EXPECT_EQ(outcome.Test.Steps.Items.size(), 1u);
  EXPECT_TRUE(IsNullString(outcome.Test.TestModel));

  // An unknown element ends the optional slots: what follows is not read.
  outcome = ReadText(
      Doc(std::string(kResult) + "<Steps>" + kStep + "</Steps><Unknown/><Images/><Files/>"));
  ASSERT_TRUE(outcome.Ok) << outcome.Message;
  // Being skipped means absent rather than failed: both flags stay set and the read still
  // succeeds.
  EXPECT_TRUE(outcome.Test.ImagesAbsent);
  EXPECT_TRUE(outcome.Test.FilesAbsent);

  // Files without children: present with an empty list; nodes after the last slot are ignored.
  outcome = ReadText(Doc(std::string(kResult) + "<Steps>" + kStep + "</Steps><Files/><Extra/>"));
  ASSERT_TRUE(outcome.Ok) << outcome.Message;
  EXPECT_TRUE(outcome.Test.ImagesAbsent);
  EXPECT_FALSE(outcome.Test.FilesAbsent);
  EXPECT_TRUE(outcome.Test.Files.Items.empty());

  // AnswerOff before AnswerOn: AnswerOn's slot is passed, the AnswerOn after is ignored.
  outcome = ReadText(WithSteps(
      "<Step StepId=\"1\"><StepText>В</StepText><Choices><Answer AnswerId=\"1\">"
      "<AnswerText>Да</AnswerText><AnswerOff><Calc RatingId=\"1\" Value=\"2\"/></AnswerOff>"
      "<AnswerOn><Calc RatingId=\"1\" Value=\"3\"/></AnswerOn></Answer></Choices></Step>"));
  ASSERT_TRUE(outcome.Ok) << outcome.Message;
  const QuizaXMLAnswerClass& answer = outcome.Test.Steps.Items[0].Choices.Items[0];
  EXPECT_TRUE(answer.AnswerOnAbsent);
  EXPECT_TRUE(answer.AnswerOn.Items.empty());
  EXPECT_FALSE(answer.AnswerOffAbsent);
  ASSERT_EQ(answer.AnswerOff.Items.size(), 1u);
  EXPECT_EQ(answer.AnswerOff.Items[0].Value, "2");
}

TEST(QuizaXMLTestRead, TextsKeepWhatTheFileHolds) {
  // Element texts keep their spaces and line breaks with entities decoded, so "&lt;p>" comes back
  // as "<p>"; an empty attribute value stays an empty string.
  const ReadOutcome outcome = ReadText(Doc(
      "<Header Source=\"\"><HeaderText TextFormat=\"HTML\">  &lt;p>a\n b&lt;/p> &amp; </HeaderText>"
      "</Header>" +
      std::string(kResult) +
      "<Steps><Step StepId=\"1\" AllowSkip=\"\"><StepText/><Choices><Answer AnswerId=\"\">"
      "<AnswerText> </AnswerText></Answer></Choices></Step>"
      "<Step StepId=\"2\"><StepText></StepText><Choices><Answer AnswerId=\"1\">"
      "<AnswerText>x</AnswerText></Answer></Choices></Step></Steps>"
      "<Images><Image FileName=\"a.bmp\">00ABFF</Image><Image FileName=\"b.ico\"/></Images>"));
  ASSERT_TRUE(outcome.Ok) << outcome.Message;
  const QuizaXMLTestClass& test = outcome.Test;
  EXPECT_FALSE(test.HeaderAbsent);
  EXPECT_TRUE(IsNullString(test.Header.Author));
  EXPECT_EQ(test.Header.Source, "");
  EXPECT_FALSE(test.Header.HeaderTextAbsent);
  EXPECT_EQ(test.Header.HeaderText.Text, "  <p>a\n b</p> & ");
  EXPECT_EQ(test.Header.HeaderText.TextFormat, "HTML");
  EXPECT_EQ(test.Steps.Items[0].AllowSkip, "");
  EXPECT_TRUE(IsNullString(test.Steps.Items[1].AllowSkip));
  // Both <StepText/> and <StepText></StepText> give the null text, not an empty string, unlike
  // Source="" and AllowSkip="".
  EXPECT_TRUE(IsNullString(test.Steps.Items[0].StepText.Text));
  EXPECT_TRUE(IsNullString(test.Steps.Items[1].StepText.Text));
  EXPECT_TRUE(IsNullString(test.Steps.Items[0].StepText.TextFormat));
  EXPECT_EQ(test.Steps.Items[0].Choices.Items[0].AnswerId, "");
  EXPECT_EQ(test.Steps.Items[0].Choices.Items[0].AnswerText.Text, " ");
  // Integer attributes that are absent read as the null integer.
  EXPECT_TRUE(IsNullInt(test.Steps.Items[0].Choices.SelectLimit));
  EXPECT_TRUE(IsNullInt(test.Steps.TimeLimit));
  EXPECT_FALSE(test.ImagesAbsent);
  ASSERT_EQ(test.Images.Items.size(), 2u);
  EXPECT_EQ(test.Images.Items[0].Content, "00ABFF");
  // An Image element with no content reads as null content.
  EXPECT_TRUE(IsNullString(test.Images.Items[1].Content));
  EXPECT_EQ(test.Result.Items[0].RatingSteps[0].Value, "0");
  // A RatingStep without RatingStepText keeps its absent flag, and a missing RatingDesc reads as
  // null.
  EXPECT_TRUE(test.Result.Items[0].RatingSteps[0].RatingStepTextAbsent);
  EXPECT_TRUE(IsNullString(test.Result.Items[0].RatingDesc));
}

// An integer attribute that does not convert is stored as the null integer instead of failing the
// read, and no message is left behind. "-2147483648" converts but equals the null marker, so it
// reads the same as a bad value, while " 12" and the hex forms pass as in QuizaStrToInt.
TEST(QuizaXMLTestRead, IntegerAttributes) {
  struct Case {
    const char* Value;
    int32_t Expected;
  };
  const Case cases[] = {
      {"abc", QuizaNullInt},
      {"12 ", QuizaNullInt},
      {"2147483648", QuizaNullInt},
      {" 12", 12},
      {"$1F", 31},
      {"0x1F", 31},
      {"-2147483648", QuizaNullInt},
      {"", QuizaNullInt},
      {"0", 0},
      {"-1", -1},
      {"+120", 120},
  };
  for (const Case& c : cases) {
    // The same text goes into TimeLimit and SelectLimit, so each case checks both attributes.
    const ReadOutcome outcome =
        ReadText(WithSteps("<Step StepId=\"1\" TimeLimit=\"" + std::string(c.Value) +
                           "\"><StepText>В</StepText><Choices SelectLimit=\"" + c.Value +
                           "\"><Answer AnswerId=\"1\"><AnswerText>x</AnswerText></Answer></Choices>"
                           "</Step>"));
    ASSERT_TRUE(outcome.Ok) << outcome.Message;
    EXPECT_EQ(outcome.Test.Steps.Items[0].TimeLimit, c.Expected) << c.Value;
    EXPECT_EQ(outcome.Test.Steps.Items[0].Choices.SelectLimit, c.Expected) << c.Value;
    EXPECT_EQ(outcome.Message, "") << c.Value;
  }
}

// SkipXMLBlankNodes passes over whitespace-only text and comments and returns the first other
// node, which may be a text node with real characters; it returns a null node for null input or
// when only blanks remain.
TEST(QuizaXMLTestRead, SkipXMLBlankNodes) {
  platform::XmlDocument doc =
      platform::XmlDocument::ParseText("<r> \n\t<!--a--> <!--b-->\n<x/> text <y/></r>");
  ASSERT_FALSE(doc.IsNull());
  const platform::XmlNode root = doc.DocumentElement();
  const platform::XmlNode x = SkipXMLBlankNodes(root.FirstChild());
  ASSERT_TRUE(x);
  EXPECT_EQ(x.Name(), "x");
  const platform::XmlNode text = SkipXMLBlankNodes(x.NextSibling());
  EXPECT_EQ(text.Type(), platform::XmlNodeType::Text);
  EXPECT_FALSE(SkipXMLBlankNodes(platform::XmlNode()));

  platform::XmlDocument blanks = platform::XmlDocument::ParseText("<r> <!--a--> </r>");
  EXPECT_FALSE(SkipXMLBlankNodes(blanks.DocumentElement().FirstChild()));
}

// Reads the whole data file as bytes; a file that cannot be opened gives an empty string, which
// the caller's ASSERT reports.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QUIZA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the model under a fresh Test root and returns the UTF-8 text, with an empty string when
// saving gives no value; every call passes the same flag, so two writes can be compared.
std::string WriteText(const QuizaXMLTestClass& test) {
  platform::XmlDocument doc = platform::XmlDocument::Create();
  platform::XmlNode root = doc.CreateElement("Test");
  doc.SetDocumentElement(root);
  std::string errorText;
  EXPECT_TRUE(WriteTestXML(doc, root, test, true, errorText));
  return doc.SaveToText("UTF-8").value_or("");
}

// Hand-written files, indented and commented as people write them, read and written twice.
TEST(QuizaXMLTestRead, FixtureFilesRoundTrip) {
  // The second write is compared with the first, not with the source, because indentation and
  // comments in the source do not reach the model; after one write the text must be stable.
  for (const char* name : {"TestCalcRich.xml", "TestExamTimed.xml"}) {
    const std::string source = ReadFixture(name);
    ASSERT_FALSE(source.empty()) << name;
    const ReadOutcome first = ReadText(source);
    ASSERT_TRUE(first.Ok) << name << ": " << first.Message;
    const std::string written = WriteText(first.Test);
    const ReadOutcome second = ReadText(written);
    ASSERT_TRUE(second.Ok) << name << ": " << second.Message;
    EXPECT_EQ(WriteText(second.Test), written) << name;
  }

  // These checks tie the fixture files' contents to model fields, so changing a data file means
  // changing the expected values here.
  const ReadOutcome calc = ReadText(ReadFixture("TestCalcRich.xml"));
  const QuizaXMLTestClass& test = calc.Test;
  EXPECT_EQ(test.TestModel, "Calc");
  EXPECT_EQ(test.TestDesc, "Опросник «Темперамент»");
  EXPECT_EQ(test.Header.Author, "Иванов И.И.");
  EXPECT_FALSE(test.Header.HeaderTextAbsent);
  ASSERT_EQ(test.Result.Items.size(), 2u);
  EXPECT_EQ(test.Result.Items[1].RatingSteps.size(), 2u);
  ASSERT_EQ(test.Steps.Items.size(), 2u);
  EXPECT_EQ(test.Steps.Items[0].TimeLimit, 30);
  EXPECT_EQ(test.Steps.Items[1].Choices.SelectLimit, 2);
  EXPECT_FALSE(test.Steps.Items[0].Choices.Items[0].AnswerOnAbsent);
  EXPECT_TRUE(test.Steps.Items[0].Choices.Items[1].AnswerOnAbsent);
  ASSERT_EQ(test.Images.Items.size(), 1u);
  std::string bytes;
  EXPECT_TRUE(HexContentToBytes(test.Images.Items[0].Content, bytes));
  // Only the first two decoded bytes are compared: the check shows that the stored hex decodes,
  // not that every byte matches.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  EXPECT_FALSE(test.FilesAbsent);
  // Element texts keep their line breaks when read; writing normalises them.
  EXPECT_NE(test.Steps.Items[0].StepText.Text.find('\n'), std::string::npos);
  const ReadOutcome rewritten = ReadText(WriteText(test));
  EXPECT_EQ(rewritten.Test.Steps.Items[0].StepText.Text,
            NormalizeXMLText(test.Steps.Items[0].StepText.Text));

  // The exam file has no Header, Images or Files, and its first answer has an empty id.
  const ReadOutcome exam = ReadText(ReadFixture("TestExamTimed.xml"));
  EXPECT_EQ(exam.Test.TestModel, "Exam");
  EXPECT_EQ(exam.Test.Steps.TimeLimit, 600);
  EXPECT_TRUE(exam.Test.HeaderAbsent);
  EXPECT_TRUE(exam.Test.ImagesAbsent);
  EXPECT_TRUE(exam.Test.FilesAbsent);
  EXPECT_EQ(exam.Test.Steps.Items[0].Choices.Items[0].AnswerId, "");
}

}  // namespace
