/*
 * Tests QuizaPassWebFormNavigate, the hook between the browser and a page handler, with the
 * handlers that run and review a test. The hook does nothing until the text is loaded and a
 * handler is set. After that it cuts the frame's base URL off the front of the URL and passes the
 * rest, with target, post data and headers, to the handler. It returns the handler's cancel flag
 * and HTML. The TestHandler fixtures swap the global message sink for a recorder and restore it
 * afterwards, so every test can check exactly which messages were shown.
 */
#include "engine/ui/QuizaPassWebFormEventHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/QuizaPassWebPages.h"
#include "http/HTTPText.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Messages.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/platform/base/RecordingMessages.h"

namespace {

namespace fs = std::filesystem;

// Records what reaches it and answers as told.
class FakeHandler : public QuizaPassWebFormEventHandlerClass {
 public:
  // Joins the four arguments with "|" so a test can check a whole call with one string compare. It
  // hands back Answer as the page and Cancel as the result.
  bool HandleNavigate(std::string& html, const std::string& URL, const std::string& TargetFrame,
                      const std::string& PostData, const std::string& Headers) override {
    Calls.push_back(URL + "|" + TargetFrame + "|" + PostData + "|" + Headers);
    html = Answer;
    return Cancel;
  }
  std::vector<std::string> Calls;
  std::string Answer = "<p>instead</p>";
  bool Cancel = true;
};

// Tests build the URLs the browser requests for the frame's own pages by appending a path to this
// base.
const std::string kBase = TIEFrame::FrameBaseURL;

// With the text not loaded, the page is cleared and nothing is cancelled, even though a handler is
// set. A null handler also cancels nothing, and the handler is never called in either case.
TEST(QuizaPassWebFormNavigate, PassesUntilTheTextIsLoadedAndAHandlerIsSet) {
  FakeHandler handler;
  std::string html = "old";
  EXPECT_FALSE(QuizaPassWebFormNavigate(&handler, false, kBase + "/Test", "", "", "", html));
  EXPECT_EQ(html, "");
  EXPECT_FALSE(QuizaPassWebFormNavigate(nullptr, true, kBase + "/Test", "", "", "", html));
  EXPECT_TRUE(handler.Calls.empty());
}

// Only a URL that starts with kBase exactly loses that prefix. For example, kBase +
// "/Person_Test?TestId=1&x=%20" reaches the handler as "/Person_Test?TestId=1&x=%20", and kBase
// alone becomes "". URLs of other sites and an upper-case scheme pass through unchanged.
TEST(QuizaPassWebFormNavigate, RemovesTheFrameBaseAndKeepsTheQuery) {
  struct Case {
    std::string url, seen;
  };
  const std::vector<Case> cases = {
      {kBase + "/Person_TestResult", "/Person_TestResult"},
      {kBase + "/Person_Test?TestId=1&x=%20", "/Person_Test?TestId=1&x=%20"},
      {kBase + "/", "/"},
      {kBase, ""},
      {"http://example.com/Person", "http://example.com/Person"},
      {"QUIZA://frame/Test", "QUIZA://frame/Test"},  // compared with case, as the browser writes it
  };
  for (const auto& c : cases) {
    // A fresh handler for each case keeps Calls to this one navigation. Setting Cancel to false
    // shows that the hook's result follows the handler's.
    FakeHandler handler;
    handler.Cancel = false;
    std::string html;
    EXPECT_FALSE(QuizaPassWebFormNavigate(&handler, true, c.url, "t", "a=1", "H", html));
    ASSERT_EQ(handler.Calls.size(), 1u) << c.url;
    EXPECT_EQ(handler.Calls[0], c.seen + "|t|a=1|H") << c.url;
    EXPECT_EQ(html, "<p>instead</p>");
  }
}

class TestHandler : public ::testing::Test {
 protected:
  // SetMessages returns the sink it replaces; TearDown puts it back. TestPageHTML is the page a
  // restart writes, so the tests can recognise it.
  void SetUp() override {
    recorder_ = std::make_shared<RecordingMessages>();
    previous_ = platform::SetMessages(recorder_);
    handler_.TestPageHTML = "<p>test page</p>";
    handler_.TestDocument = engine_test::Parse(engine_test::kExamTest);
  }
  void TearDown() override { platform::SetMessages(previous_); }

  bool Navigate(const std::string& path, const std::string& body, std::string& html) {
    return QuizaPassWebFormNavigate(&handler_, true, kBase + path, "", body, "", html);
  }

  std::shared_ptr<RecordingMessages> recorder_;
  std::shared_ptr<platform::MessageInterface> previous_;
  QuizaPassTestEventHandlerClass handler_;
};

// Paths beginning with "/Person" or "/Test" (case-sensitive) restart the run and get TestPageHTML,
// unless they are exactly the submission path. So "/Person_TestResult?x=1" restarts instead of
// being scored. Every other URL gets an empty page. All are cancelled and none shows a message.
TEST_F(TestHandler, PagesOfTheApplicationStartTheRunOverAndTheRestIsCancelled) {
  struct Case {
    std::string path;
    bool restarts;
  };
  const std::vector<Case> cases = {
      {"/Person_TestAct?TestId=1", true},  // begins with /Person_Test
      {"/Personal", true},                 // begins with /Person
      {"/Person_TestResult?x=1", true},    // not the exact submission path
      {"/Person_TestResult/", true},
      {"/Test?TestId=1", true},
      {"/Testing", true},
      {"/person_Test", false},  // prefixes compare with case
      {"/", false},
      {"/quiza.js", false},
      {"http://example.com/Person", false},  // another site
  };
  for (const auto& c : cases) {
    std::string html = "old";
    EXPECT_TRUE(Navigate(c.path, "TestId=T1", html)) << c.path;
    EXPECT_EQ(html, c.restarts ? handler_.TestPageHTML : "") << c.path;
  }
  EXPECT_TRUE(recorder_->Texts.empty());
}

// Missing fields, a cut-off escape, text that is not XML, binary bytes, or a well-formed result
// carrying content version V9 all give an empty page and exactly one data-error message.
TEST_F(TestHandler, ASubmissionThatIsNotUsableShowsTheMessageAndNothingElse) {
  const std::vector<std::string> bodies = {
      "",                                                      // no fields at all
      "TestId=T1&TestContentVer=V1&TestResult=%",              // a bad escape
      "TestId=T1&TestContentVer=V1&TestResult=%3CTestResult",  // not a document
      "\x01\x02 not form data",
      "TestId=T1&TestContentVer=V9&TestResult=%3CTestResult%20TestId%3D%22T1%22%2F%3E",
  };
  for (const auto& body : bodies) {
    // Cleared for each body, so each one must raise its own single message.
    recorder_->Texts.clear();
    std::string html = "old";
    EXPECT_TRUE(Navigate(QuizaPassTestResultPath, body, html)) << body;
    EXPECT_EQ(html, "") << body;
    EXPECT_EQ(recorder_->Texts, std::vector<std::string>{QuizaPassTestDataErrorText}) << body;
  }
}

// A working folder with a stylesheet that lists the act's scale values.
class TestHandlerInFolder : public TestHandler {
 protected:
  // The base SetUp runs first so the recorder is in place. mkdtemp fills in the X's of pattern in
  // place. The working directory then moves into the new folder, so the stylesheet written under
  // the relative name QuizaTestActPageXSL is the one the handler reads. It prints
  // "R<RatingId>=<Value>;" for each element carrying both attributes.
  void SetUp() override {
    TestHandler::SetUp();
    old_ = fs::current_path();
    char pattern[] = "/tmp/quiza-handler-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    std::ofstream(QuizaTestActPageXSL)
        << R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
           R"(<xsl:output method="html" encoding="UTF-8"/><xsl:template match="/"><html><head>)"
           R"(</head><body><xsl:for-each select="//*[@RatingId][@Value]">R<xsl:value-of )"
           R"(select="@RatingId"/>=<xsl:value-of select="@Value"/>;</xsl:for-each>)"
           R"(</body></html></xsl:template></xsl:stylesheet>)";
  }
  // Runs in the reverse order of SetUp, leaving the folder before it is deleted.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    TestHandler::TearDown();
  }
  fs::path old_, dir_;
};

// Field names match without regard to case: "testid" and "TESTCONTENTVER" are accepted, and the
// later "TestId=ignored" does not replace the first. Answering step 1 with answer 1 yields
// "R1=13;R2=1;", and the page gains the charset meta tag.
TEST_F(TestHandlerInFolder, ASubmissionIsScoredAndItsResultShownWithFieldNamesInAnyCase) {
  const std::string run =
      R"(<TestResult TestId="T1" TestContentVer="V1" Duration="120"><StepsResults>)"
      R"(<StepResult StepId="1" Duration="30"><StepResultAnswer AnswerId="1"/></StepResult>)"
      R"(</StepsResults></TestResult>)";
  const std::string body =
      "testid=T1&TESTCONTENTVER=V1&TestResult=" + URLEncode(run.c_str()) + "&TestId=ignored";
  std::string html;
  EXPECT_TRUE(Navigate(QuizaPassTestResultPath, body, html));
  EXPECT_TRUE(recorder_->Texts.empty());
  EXPECT_NE(html.find("R1=13;R2=1;"), std::string::npos) << html;
  EXPECT_NE(html.find(QuizaPageCharsetMeta), std::string::npos) << html;
}

// The review handler cancels every URL, including other sites, and leaves the page empty.
TEST(ReviewHandler, CancelsEveryNavigationAndShowsNothing) {
  QuizaPassReviewTestActViewEventHandlerClass handler;
  for (const std::string& url : {kBase + "/Person_TestResult", kBase + "/Person_Test",
                                 std::string("http://example.com/"), kBase + "/"}) {
    std::string html = "old";
    EXPECT_TRUE(QuizaPassWebFormNavigate(&handler, true, url, "", "TestId=1", "", html)) << url;
    EXPECT_EQ(html, "");
  }
}

}  // namespace
