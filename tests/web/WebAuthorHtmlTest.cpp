// Author HTML as the pages get it: a test file reaches the stylesheets through the kept parse,
// which cleans it once per version of the file. The sample tests come out exactly as they are
// written; a test written to send the access code elsewhere keeps only its formatting, and its
// pages carry only the sign-in the server adds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "WebTestSupport.h"
#include "core/QuizaTestDocCache.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestResult.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string WorkDir = QUIZA_WORKDIR;
const std::string LeakTest = std::string(QUIZA_TEST_DATA_DIR) + "/Test_CodeLeak.xml";

std::set<std::string> SampleFiles() {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(WorkDir + "/TestBase"))
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.insert(entry.path().string());
  return files;
}

// The document a page of the server is made from: the kept parse, copied.
platform::XmlDocument KeptCopy(const std::string& Path) {
  platform::XmlDocument doc;
  EXPECT_TRUE(LoadTestDocumentCopy(doc, Path)) << Path;
  return doc;
}

// The result page of a run of the test, with the test appended as on the review route: an Exam
// run chooses the first answer of every question, any other run posts every scale at its highest
// threshold, so that the verdicts the author marked as HTML come up.
std::string ResultPage(const platform::XmlDocument& Test, const std::string& Xsl) {
  const platform::XmlNode root = Test.DocumentElement();
  const std::string testId = *root.Attribute("TestId");
  const std::string testVer = *root.Attribute("TestContentVer");
  std::string run =
      "<TestResult TestId=\"" + testId + "\" TestContentVer=\"" + testVer + "\" Duration=\"60\">";
  if (root.Attribute("TestModel").value_or("") == "Exam") {
    run += "<StepsResults>";
    for (const platform::XmlNode& step : root.SelectNodes("Steps/Step")) {
      const auto first = step.SelectNodes("Choices/Answer[string(@AnswerId) != ''][1]");
      run += "<StepResult StepId=\"" + *step.Attribute("StepId") + "\" Duration=\"5\">";
      if (!first.empty())
        run += "<StepResultAnswer AnswerId=\"" + *first.front().Attribute("AnswerId") + "\"/>";
      run += "</StepResult>";
    }
    run += "</StepsResults>";
  } else {
    run += "<RatingsResults>";
    for (const platform::XmlNode& rating : root.SelectNodes("Result/Rating")) {
      const auto last = rating.SelectNodes("RatingStep[last()]");
      run += "<RatingResult RatingId=\"" + *rating.Attribute("RatingId") + "\" Value=\"" +
             (last.empty() ? std::string("0") : *last.front().Attribute("Value")) + "\"/>";
    }
    run += "</RatingsResults>";
  }
  run += "</TestResult>";
  platform::XmlDocument result;
  platform::XmlDocument act;
  EXPECT_TRUE(LoadXMLDocumentFromText(result, run, false, false));
  EXPECT_TRUE(CreateXMLDocument(act));
  EXPECT_TRUE(ProcessTestResultNoStore(act, result, Test, testId, testVer)) << run;
  act.DocumentElement().SetAttribute("ActDateTime", "2024-01-02 03:04:05");
  EXPECT_TRUE(AppendTestToActView(act.DocumentElement(), root));
  AddEmployeeXslParams(act, "00000A1B2C", "9F8E7D6C");
  return TransformWebTestDocument(act, WorkDir + "/" + Xsl);
}

}  // namespace

TEST(WebAuthorHtml, SampleTestsLookAndScoreAsWritten) {
  const std::set<std::string> files = SampleFiles();
  ASSERT_GE(files.size(), 3u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const platform::XmlDocument written = LoadWebTestDocument(file);
    platform::XmlDocument cleaned = KeptCopy(file);
    // The cleaned document is the written one: every page and every score stays as it was.
    EXPECT_TRUE(*cleaned.SaveToText() == *written.SaveToText());
    platform::XmlDocument page = LoadWebTestDocument(file);
    AddEmployeeXslParams(page, "00000A1B2C", "9F8E7D6C");
    AddEmployeeXslParams(cleaned, "00000A1B2C", "9F8E7D6C");
    EXPECT_TRUE(TransformWebTestDocument(cleaned, WorkDir + "/quiza2html.xsl") ==
                TransformWebTestDocument(page, WorkDir + "/quiza2html.xsl"));
    for (const char* xsl : {"qzact2html.xsl", "qzrsl2html.xsl"})
      EXPECT_TRUE(ResultPage(KeptCopy(file), xsl) == ResultPage(written, xsl)) << xsl;
  }
}

TEST(WebAuthorHtml, ATestWrittenToLeakTheCodeKeepsItsFormattingOnly) {
  platform::XmlDocument doc = KeptCopy(LeakTest);
  AddEmployeeXslParams(doc, "00000A1B2C", "9F8E7D6C");
  const std::string html = TransformWebTestDocument(doc, WorkDir + "/quiza2html.xsl");
  EXPECT_THAT(html, HasSubstr("<p>Описание <b>теста</b></p>"));
  EXPECT_THAT(html, HasSubstr(R"(Вопрос со <a>ссылкой</a> и <a href="/help.html">справкой</a>)"));
  EXPECT_THAT(html, HasSubstr("'&gt;Последний вопрос"));  // the dangling tag's end is text
  for (const char* gone :
       {"http-equiv=\"refresh\"", "referrer", "127.0.0.1", "target=", "PLANTED", "PLANTCODE"})
    EXPECT_THAT(html, Not(HasSubstr(gone))) << gone;
  // The sign-in of the page is the server's.
  EXPECT_THAT(html, HasSubstr(R"(name="PersonId" value="00000A1B2C")"));
  EXPECT_THAT(html, HasSubstr(R"(name="PersonAuthCode" value="9F8E7D6C")"));
  EXPECT_THAT(html, HasSubstr("/Person?PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C"));

  // The verdict on the result and review pages: its picture from elsewhere loses its source.
  for (const char* xsl : {"qzact2html.xsl", "qzrsl2html.xsl"}) {
    SCOPED_TRACE(xsl);
    const std::string page = ResultPage(KeptCopy(LeakTest), xsl);
    EXPECT_THAT(page, HasSubstr(R"(<b>Хорошо</b><img><img src="/TestData/images/exit-sign.svg">)"));
    for (const char* gone : {"127.0.0.1", "PLANTED", "http-equiv=\"refresh\""})
      EXPECT_THAT(page, Not(HasSubstr(gone))) << gone;
  }
}

TEST(WebAuthorHtml, StylesheetsTakeTheParametersTheServerAddsLast) {
  // A document that still holds a list of the file's own (read past the kept parse): the server
  // adds its parameters after the file's, in that list or in one of its own after it.
  platform::XmlDocument inList = LoadWebTestDocument(LeakTest);
  platform::XmlNode list = inList.DocumentElement().FirstChildElement("SWebXMLParamList");
  ASSERT_FALSE(list.IsNull());
  for (const auto& [name, value] :
       {std::pair{"PersonId", "00000A1B2C"}, std::pair{"PersonAuthCode", "9F8E7D6C"}}) {
    platform::XmlNode param = inList.CreateElement(std::string("SWebXMLParam_") + name);
    param.AppendText(value);
    ASSERT_TRUE(list.AppendChild(param));
  }
  platform::XmlDocument ownList = LoadWebTestDocument(LeakTest);
  AddEmployeeXslParams(ownList, "00000A1B2C", "9F8E7D6C");
  for (const platform::XmlDocument* doc : {&inList, &ownList}) {
    const std::string html = TransformWebTestDocument(*doc, WorkDir + "/quiza2html.xsl");
    EXPECT_THAT(html, HasSubstr(R"(name="PersonId" value="00000A1B2C")"));
    EXPECT_THAT(html, HasSubstr(R"(name="PersonAuthCode" value="9F8E7D6C")"));
    EXPECT_THAT(html, HasSubstr("/Person?PersonId=00000A1B2C&amp;PersonAuthCode=9F8E7D6C"));
  }
}
