// The application pages over a real socket and a real database (SQLite and PostgreSQL).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "http/HTTPLimits.h"
#include "http/HTTPText.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"
#include "server/app/QuizaWebServPageThread.h"
#include "server/core/QuizaWebServProc.h"

namespace fs = std::filesystem;
using apptest::AppServer;
using apptest::AuthCode;
using apptest::ExamTestId;
using apptest::ExchangeFrom;
using apptest::GetRequest;
using apptest::PersonId;
using apptest::PostRequest;
using servertest::HttpReply;

namespace {

std::string Cp(const std::string& Utf8) {
  return platform::Utf8ToCp1251(Utf8, platform::Unmappable::CharRef);
}

std::string Encode(const std::string& Text) {
  return URLEncode(Text.c_str());
}

class AppRoutes : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<AppServer>(GetParam()); }
  void TearDown() override { App.reset(); }

  std::uint16_t Port() const { return App->Port(); }
  // The error page the route must answer, byte for byte.
  void ExpectErrorPage(const HttpReply& Reply, const std::string& URI, const std::string& Reason) {
    // A failed database or a busy server cannot answer now: that is no missing page.
    const int Status =
        Reason == QuizaReasonDatabaseFailed || Reason == QuizaReasonServerBusy ? 503 : 404;
    EXPECT_EQ(Reply.Code, Status) << URI;
    EXPECT_EQ(Reply.HasField("Retry-After"), Status == 503) << URI;
    EXPECT_EQ(Reply.Field("Content-type"), "text/html") << URI;
    EXPECT_FALSE(Reply.HasField("Connection")) << URI;
    EXPECT_EQ(Reply.Body, MakeAppErrorPage(URI, Reason, Status))
        << URI << " expected " << Reason << " got " << platform::Cp1251ToUtf8(Reply.Body);
  }
  std::string PostResult(const std::string& TestContentVer) {
    return std::string("TestId=") + ExamTestId + "&TestContentVer=" + TestContentVer +
           "&TestResult=" + Encode(apptest::ExamResult(TestContentVer)) + "&" + AppServer::SignIn();
  }

  std::unique_ptr<AppServer> App;
};

TEST_P(AppRoutes, EmployeePageIsSentInWindows1251WithItsMetaTag) {
  const HttpReply Reply = apptest::Get(Port(), "/Person?" + AppServer::SignIn());
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_EQ(Reply.Field("Content-type"), "text/html");
  EXPECT_EQ(std::to_string(Reply.Body.size()), Reply.Field("Content-length"));
  EXPECT_NE(Reply.Body.find(QuizaServMetaTag), std::string::npos);
  EXPECT_EQ(Reply.Body.find(QuizaXsltMetaTag), std::string::npos);
  EXPECT_NE(Reply.Body.find(Cp("Иванов Иван")), std::string::npos);
  // No password hash reaches the page, and every test of the library is offered.
  EXPECT_EQ(Reply.Body.find("secret-hash"), std::string::npos);
  EXPECT_NE(Reply.Body.find(std::string("/Person_Test?TestId=") + ExamTestId), std::string::npos);
}

TEST_P(AppRoutes, EveryReasonOfTheEmployeeRoutes) {
  const std::string S = AppServer::SignIn();
  // An Exam act without its answered steps: its head reads, its view cannot be built.
  App->Execute(std::string("insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                           "Act_Duration, Test_ContentVer) values ('P000000001', '") +
               ExamTestId + "', 9, '2009-01-02 14:05:09', 10, '" + ExamTestId + "')");
  struct Case {
    std::string Method;
    std::string Target;
    std::string Body;
    const char* Reason;
  };
  const Case Cases[] = {
      {"GET", "/Person_Test?" + S, "", QuizaReasonTestNotFound},
      {"GET", "/Person_Test?TestId=NOPE&" + S, "", QuizaReasonTestNotFound},
      {"GET", "/Test", "", QuizaReasonTestNotFound},
      {"GET", "/Test?TestId=NOPE", "", QuizaReasonTestNotFound},
      // Fields in the query of a result submission are not read.
      {"GET", std::string("/Person_TestResult?TestId=") + ExamTestId + "&" + S, "",
       QuizaReasonTestNotFound},
      {"POST", "/Person_TestResult", "TestId=NOPE&TestContentVer=1&TestResult=%3Cx%2F%3E&" + S,
       QuizaReasonTestNotFound},
      {"GET", "/Person?PersonId=P000000001&PersonAuthCode=ac0de123", "", QuizaReasonSignInRefused},
      {"GET", "/Person?PersonId=P000000001", "", QuizaReasonSignInRefused},
      {"GET", "/Person?PersonId=NOBODY&PersonAuthCode=AC0DE123", "", QuizaReasonSignInRefused},
      {"GET", std::string("/Person_Test?TestId=") + ExamTestId + "&PersonId=P000000001", "",
       QuizaReasonSignInRefused},
      // An empty result is refused before the sign-in is looked at.
      {"POST", "/Person_TestResult", std::string("TestId=") + ExamTestId + "&PersonId=X",
       QuizaReasonResultMissing},
      {"GET", std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=x7&" + S, "",
       QuizaReasonBadActNumber},
      {"GET", std::string("/Person_TestAct?TestId=") + ExamTestId + "&" + S, "",
       QuizaReasonBadActNumber},
      {"GET", std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=7x&" + S, "",
       QuizaReasonActNotFound},
      {"GET", std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=9&" + S, "",
       QuizaReasonActViewFailed},
      {"POST", "/Person_TestResult",
       std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
           "&TestResult=%3CTestResult&" + S,
       QuizaReasonResultNotXml},
      {"POST", "/Person_TestResult",
       std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
           "&TestResult=%3CTestResult%2F%3E&" + S,
       QuizaReasonScoringFailed},
      // The URI is shown escaped.
      {"GET", "/Test?TestId=<b>&x='\"", "", QuizaReasonTestNotFound},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply = C.Method == "GET" ? apptest::Get(Port(), C.Target)
                                              : apptest::Post(Port(), C.Target, C.Body);
    ExpectErrorPage(Reply, C.Target, C.Reason);
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

TEST_P(AppRoutes, FailuresOfFilesDocumentsAndStylesheets) {
  const std::string S = AppServer::SignIn();
  // The employee document fails when one of its queries does: a failure of the database, told
  // as one.
  App->Execute("drop view QZ_PersonPlanWait");
  ExpectErrorPage(apptest::Get(Port(), "/Person?" + S), "/Person?" + S, QuizaReasonDatabaseFailed);
  // A view without the column the record writer needs raises inside the route: nothing is sent,
  // and the lock is free for the next request.
  App->Execute(
      "create view QZ_PersonPlanWait as select Person_Id, Person_Id as Test_Id from QZ_Person");
  const HttpReply Raised = apptest::Get(Port(), "/Person?" + S);
  EXPECT_EQ(Raised.Code, 0) << Raised.Head;
  EXPECT_EQ(apptest::Get(Port(), std::string("/Test?TestId=") + ExamTestId).Code, 200);
  // A listed test whose file went bad after the scan.
  { std::ofstream(App->ExamFile(), std::ios::trunc) << "<Test"; }
  const std::string Target = std::string("/Test?TestId=") + ExamTestId;
  ExpectErrorPage(apptest::Get(Port(), Target), Target, QuizaReasonTestFileNotLoaded);
  // The posted run and a stored act's page read the test in the act's version: neither is made
  // of the file gone bad, and no act is stored.
  App->Execute(std::string("insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                           "Act_Duration, Test_ContentVer) values ('P000000001', '") +
               ExamTestId + "', 9, '2009-01-02 14:05:09', 10, '" + ExamTestId + "')");
  ExpectErrorPage(apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId)),
                  "/Person_TestResult", QuizaReasonTestFileNotLoaded);
  const std::string Act = std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=9&" + S;
  ExpectErrorPage(apptest::Get(Port(), Act), Act, QuizaReasonTestFileNotLoaded);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
  // A missing stylesheet.
  fs::remove(App->WorkDir() / "quiza2html.xsl");
  const std::string Calc = std::string("/Test?TestId=") + apptest::CalcTestId;
  ExpectErrorPage(apptest::Get(Port(), Calc), Calc, QuizaReasonTransformFailed);
}

// Pages keep test files parsed and stylesheets compiled, but never hide a change: a test file or
// a stylesheet rewritten between two pages shows on the second.
TEST_P(AppRoutes, ChangedTestFileAndStylesheetTakeEffectAtTheNextPage) {
  const std::string Page =
      std::string("/Person_Test?TestId=") + ExamTestId + "&" + AppServer::SignIn();
  const HttpReply First = apptest::Get(Port(), Page);
  ASSERT_EQ(First.Code, 200);
  EXPECT_NE(First.Body.find(Cp("Проход запрещён")), std::string::npos);
  std::string Text;
  {
    std::ifstream In(App->ExamFile(), std::ios::binary);
    Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  const std::string Old = "Проход запрещён";
  const std::size_t At = Text.find(Old);
  ASSERT_NE(At, std::string::npos);
  Text.replace(At, Old.size(), "Проход свободен");
  { std::ofstream(App->ExamFile(), std::ios::binary | std::ios::trunc) << Text; }
  const HttpReply Second = apptest::Get(Port(), Page);
  ASSERT_EQ(Second.Code, 200);
  EXPECT_EQ(Second.Body.find(Cp("Проход запрещён")), std::string::npos);
  EXPECT_NE(Second.Body.find(Cp("Проход свободен")), std::string::npos);

  std::ofstream(App->WorkDir() / "quiza2html.xsl", std::ios::trunc)
      << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         "<xsl:output method='html'/><xsl:template match='/'><html><body>Changed sheet: "
         "<xsl:value-of select='Test/@TestId'/></body></html></xsl:template></xsl:stylesheet>";
  const HttpReply Third = apptest::Get(Port(), Page);
  ASSERT_EQ(Third.Code, 200);
  EXPECT_NE(Third.Body.find(std::string("Changed sheet: ") + ExamTestId), std::string::npos)
      << Third.Body;
}

// Employees open the same test one after another: each page carries its own employee's sign-in
// and nothing of the one before.
TEST_P(AppRoutes, EachTestPageCarriesItsOwnEmployeesSignIn) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Second')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C<&>2')");
  struct Employee {
    const char* Id;
    const char* Query;
    const char* CodeInPage;
  };
  const Employee First{PersonId, "PersonId=P000000001&PersonAuthCode=AC0DE123",
                       "value=\"AC0DE123\""};
  const Employee Second{"P000000002", "PersonId=P000000002&PersonAuthCode=C%3C%26%3E2",
                        "value=\"C&lt;&amp;&gt;2\""};
  for (const Employee* E : {&First, &Second, &First}) {
    const Employee* Other = E == &First ? &Second : &First;
    const HttpReply Reply =
        apptest::Get(Port(), std::string("/Person_Test?TestId=") + ExamTestId + "&" + E->Query);
    ASSERT_EQ(Reply.Code, 200) << E->Id;
    EXPECT_NE(Reply.Body.find(std::string("value=\"") + E->Id + "\""), std::string::npos) << E->Id;
    EXPECT_NE(Reply.Body.find(E->CodeInPage), std::string::npos) << E->Id << Reply.Body;
    EXPECT_EQ(Reply.Body.find(Other->Id), std::string::npos) << E->Id;
    EXPECT_EQ(Reply.Body.find(Other->CodeInPage), std::string::npos) << E->Id;
  }
}

TEST_P(AppRoutes, ARunIsScoredStoredAndReviewed) {
  const HttpReply Result = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(Result.Code, 200) << Result.Body;
  EXPECT_NE(Result.Body.find(QuizaServMetaTag), std::string::npos);
  EXPECT_NE(Result.Body.find(Cp("Правила безопасной работы вы знаете хорошо.")), std::string::npos);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act where Person_Id = 'P000000001'"), 1);
  EXPECT_EQ(App->Count("select ActRating_Value from QZ_ActResult where TestRating_Id = '1'"), 5);

  const std::string Review =
      std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=1&" + AppServer::SignIn();
  const HttpReply Act = apptest::Get(Port(), Review);
  ASSERT_EQ(Act.Code, 200);
  EXPECT_NE(Act.Body.find(Cp("Ваши ответы")), std::string::npos);
  const HttpReply Person = apptest::Get(Port(), "/Person?" + AppServer::SignIn());
  EXPECT_NE(Person.Body.find("/Person_TestAct?TestId="), std::string::npos);
}

// A reloaded result page posts its run again: the employee gets the stored act's page, and no
// second act is stored. Another run, or the same run of another employee, is an act of its own;
// so is the same run once the first act is older than the repeat window.
TEST_P(AppRoutes, ARunPostedAgainIsAnsweredWithItsStoredAct) {
  const HttpReply First = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(First.Code, 200) << First.Body;
  const HttpReply Again = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(Again.Code, 200) << Again.Body;
  EXPECT_EQ(Again.Body, First.Body);  // the same act: its number and time
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
  EXPECT_EQ(App->Count("select count(*) from QZ_ActStep"), 5);

  const std::string Other = std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
                            "&TestResult=" + Encode(apptest::ExamResult(ExamTestId, 13)) + "&" +
                            AppServer::SignIn();
  ASSERT_EQ(apptest::Post(Port(), "/Person_TestResult", Other).Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 2);
  // The run is act 1 still, though act 2 came between (a second tab, a reply lost).
  const HttpReply Third = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(Third.Code, 200);
  EXPECT_EQ(Third.Body, First.Body);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 2);

  // Act 1 made older than the window: the same run again is a new act.
  App->Execute("update QZ_Act set Act_DateTime = '2009-01-02 14:05:09' where Act_Id = 1");
  ASSERT_EQ(apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId)).Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 3);
  EXPECT_EQ(App->Count("select max(Act_Id) from QZ_Act"), 3);
}

// A result page that fails after its act was stored says that the result was stored.
TEST_P(AppRoutes, APageThatFailsAfterTheStoreSaysTheResultIsStored) {
  { std::ofstream(App->WorkDir() / "qzact2html.xsl", std::ios::trunc) << "<xsl:stylesheet"; }
  ExpectErrorPage(apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId)),
                  "/Person_TestResult", QuizaReasonStoredPageFailed);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
  // Posted again, it still is that one act.
  ExpectErrorPage(apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId)),
                  "/Person_TestResult", QuizaReasonStoredPageFailed);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

TEST_P(AppRoutes, HandMadeRunsAreRefusedWithTheirFaultAndNothingIsStored) {
  std::string EveryAnswer;
  for (int Step = 1; Step <= 5; ++Step) {
    EveryAnswer += "<StepResult StepId=\"" + std::to_string(Step) + "\" Duration=\"1\">";
    for (int Answer = 1; Answer <= 4; ++Answer) {
      EveryAnswer += "<StepResultAnswer AnswerId=\"" + std::to_string(Answer) + "\"/>";
    }
    EveryAnswer += "</StepResult>";
  }
  std::string MadeUp = "<StepResult StepId=\"4\" Duration=\"1\">";
  for (int Answer = 0; Answer < 2000; ++Answer) {
    MadeUp += "<StepResultAnswer AnswerId=\"" + std::to_string(Answer + 100) + "\"/>";
  }
  MadeUp += "</StepResult>";
  const std::string Exam = std::string("<TestResult TestId=\"") + ExamTestId +
                           "\" TestContentVer=\"" + ExamTestId + "\" Duration=\"9\"><StepsResults>";
  const std::string Calc = std::string("<TestResult TestId=\"") + apptest::CalcTestId +
                           "\" TestContentVer=\"" + apptest::CalcTestId +
                           "\" Duration=\"9\"><RatingsResults>";
  struct Case {
    std::string TestId;
    std::string Run;
    std::string Fault;
  };
  const Case Cases[] = {
      {ExamTestId, Exam + EveryAnswer + "</StepsResults></TestResult>",
       "вопрос «1»: передано ответов 4, а в вопросе их 3"},
      {ExamTestId, Exam + MadeUp + "</StepsResults></TestResult>",
       "вопрос «4»: передано ответов 2000, а в вопросе их 4"},
      {ExamTestId,
       Exam + "<StepResult StepId=\"4\" Duration=\"1\"><StepResultAnswer AnswerId=\"1\"/>"
              "<StepResultAnswer AnswerId=\"2\"/><StepResultAnswer AnswerId=\"3\"/>"
              "</StepResult></StepsResults></TestResult>",
       "вопрос «4»: выбрано ответов 3, а допускается не более 2"},
      {ExamTestId,
       Exam + "<StepResult StepId=\"1\" Duration=\"1\"><StepResultAnswer AnswerId=\"9\"/>"
              "</StepResult></StepsResults></TestResult>",
       "вопрос «1»: ответа «9» в вопросе нет"},
      {apptest::CalcTestId,
       Calc + "<RatingResult RatingId=\"1\" Value=\"3\"/><RatingResult RatingId=\"1\" "
              "Value=\"5\"/></RatingsResults></TestResult>",
       "значение шкалы «1» передано дважды"},
  };
  for (const Case& C : Cases) {
    const std::string Body = "TestId=" + C.TestId + "&TestContentVer=" + C.TestId +
                             "&TestResult=" + Encode(C.Run) + "&" + AppServer::SignIn();
    ExpectErrorPage(apptest::Post(Port(), "/Person_TestResult", Body), "/Person_TestResult",
                    std::string(QuizaReasonScoringFailed) + ": " + C.Fault);
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
  EXPECT_EQ(App->Count("select count(*) from QZ_ActStepAnswer"), 0);
  // The employee takes the test again; a skipped question (empty answer id) is nothing chosen.
  const HttpReply Again = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(Again.Code, 200) << platform::Cp1251ToUtf8(Again.Body);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

TEST_P(AppRoutes, AnArchivedVersionIsScoredAndStored) {
  // A newer version of the Exam test makes the sample's version an archived one.
  const std::string NewVer = "7000000000000001";
  std::ifstream In(App->ExamFile());
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string Old = std::string("TestContentVer=\"") + ExamTestId + "\"";
  ASSERT_NE(Text.find(Old), std::string::npos);
  Text.replace(Text.find(Old), Old.size(), "TestContentVer=\"" + NewVer + "\"");
  std::ofstream(App->ExamFile().parent_path() /
                (std::string("Test_") + ExamTestId + "_" + NewVer + ".xml"))
      << Text;
  ScanTestBase();
  ASSERT_EQ(ArchivedTests.size(), 1u);

  const HttpReply Result = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  ASSERT_EQ(Result.Code, 200) << Result.Body;
  EXPECT_EQ(App->Count(std::string("select count(*) from QZ_Act where Test_ContentVer = '") +
                       ExamTestId + "'"),
            1);
}

TEST_P(AppRoutes, ATestFileNamesNoOtherEmployeeAndSendsTheCodeNowhere) {
  // A test from elsewhere: its texts try to send the code to another host, and its file carries
  // a parameter list naming another employee.
  const std::string LeakId = "CCCC0000DDDD1111";
  fs::copy_file(std::string(QUIZA_SOURCE_DIR) + "/tests/web/data/Test_CodeLeak.xml",
                App->WorkDir() / "TestBase" / ("Test_" + LeakId + "_" + LeakId + ".xml"));
  ScanTestBase();
  const HttpReply Page =
      apptest::Get(Port(), "/Person_Test?TestId=" + LeakId + "&" + AppServer::SignIn());
  ASSERT_EQ(Page.Code, 200) << platform::Cp1251ToUtf8(Page.Body);
  const std::string Html = platform::Cp1251ToUtf8(Page.Body);
  EXPECT_NE(Html.find(std::string("name=\"PersonId\" value=\"") + PersonId + "\""),
            std::string::npos);
  EXPECT_NE(Html.find(std::string("name=\"PersonAuthCode\" value=\"") + AuthCode + "\""),
            std::string::npos);
  EXPECT_NE(Html.find("<p>Описание <b>теста</b></p>"), std::string::npos);
  for (const char* Gone : {"PLANTED", "PLANTCODE", "127.0.0.1", "refresh", "referrerpolicy"}) {
    EXPECT_EQ(Html.find(Gone), std::string::npos) << Gone;
  }

  // The run it posts is the signed-in employee's.
  const std::string Run = "<TestResult TestId=\"" + LeakId + "\" TestContentVer=\"" + LeakId +
                          "\" Duration=\"4\"><StepsResults>"
                          "<StepResult StepId=\"1\" Duration=\"2\"><StepResultAnswer "
                          "AnswerId=\"1\"/></StepResult></StepsResults></TestResult>";
  const HttpReply Result =
      apptest::Post(Port(), "/Person_TestResult",
                    "TestId=" + LeakId + "&TestContentVer=" + LeakId +
                        "&TestResult=" + Encode(Run) + "&" + AppServer::SignIn());
  ASSERT_EQ(Result.Code, 200) << platform::Cp1251ToUtf8(Result.Body);
  EXPECT_EQ(Result.Body.find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(App->Count(std::string("select count(*) from QZ_Act where Person_Id = '") + PersonId +
                       "' and Test_Id = '" + LeakId + "'"),
            1);
  EXPECT_EQ(
      App->Count("select count(*) from QZ_Act where Person_Id <> '" + std::string(PersonId) + "'"),
      0);
}

// Test texts that would cost the HTML parser time or memory growing with their square: formatting
// elements each with an attribute of their own, re-opened by every paragraph; one tag with
// 100,000 attributes; 6,000 nested formatting tags of 31 attributes. Each page comes at the
// text's own size and soon, through the signed-in and the anonymous route, the text shown as it
// stands, while another employee's page is answered meanwhile.
TEST_P(AppRoutes, ATestTextThatWouldCostTheParserItsSquareIsServedAtItsSize) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Second')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C2')");
  struct Hostile {
    std::string Id;
    std::string Text;  // as the test file holds it
    std::string Shown;
  };
  std::vector<Hostile> Texts = {{"CCCC0000DDDD1111", "", "&lt;p&gt;&lt;b x=6599&gt;&lt;i&gt;"},
                                {"CCCC0000DDDD2222", "&lt;b", "a99999=1&gt;x"},
                                {"CCCC0000DDDD3333", "", "a29=1 x=5999&gt;"}};
  for (int I = 0; I < 6600; ++I) {
    Texts[0].Text += "&lt;p&gt;&lt;b x=" + std::to_string(I) + "&gt;&lt;i&gt;";
  }
  for (int I = 0; I < 100000; ++I) {
    Texts[1].Text += " a" + std::to_string(I) + "=1";
  }
  Texts[1].Text += "&gt;x&lt;/b&gt;";
  std::string Common;
  for (int I = 0; I < 29; ++I) {
    Common += " a" + std::to_string(I) + "=1";
  }
  for (int I = 0; I < 6000; ++I) {
    Texts[2].Text += "&lt;b" + Common + " a29=1 x=" + std::to_string(I) + "&gt;";
  }
  std::ifstream In(std::string(QUIZA_SOURCE_DIR) + "/tests/web/data/Test_CodeLeak.xml");
  const std::string Xml((std::istreambuf_iterator<char>(In)), {});
  const std::string HeaderOpen = "<HeaderText TextFormat=\"HTML\">";
  const std::size_t Open = Xml.find(HeaderOpen);
  const std::size_t Close = Xml.find("</HeaderText>");
  ASSERT_NE(Close, std::string::npos);
  std::vector<std::size_t> FileSizes;
  for (const Hostile& Text : Texts) {
    std::string File = Xml;
    File.replace(Open + HeaderOpen.size(), Close - Open - HeaderOpen.size(), Text.Text);
    // The test's own id and version, as its file name gives them.
    for (std::size_t At = File.find("CCCC0000DDDD1111"); At < Open;
         At = File.find("CCCC0000DDDD1111", At + Text.Id.size())) {
      File.replace(At, Text.Id.size(), Text.Id);
    }
    const fs::path Path =
        App->WorkDir() / "TestBase" / ("Test_" + Text.Id + "_" + Text.Id + ".xml");
    std::ofstream(Path) << File;
    FileSizes.push_back(fs::file_size(Path));
    ASSERT_GT(FileSizes.back(), 200000u);
  }
  ScanTestBase();

  for (std::size_t T = 0; T < Texts.size(); ++T) {
    const Hostile& Text = Texts[T];
    for (const std::string& Target : {"/Person_Test?TestId=" + Text.Id + "&" + AppServer::SignIn(),
                                      "/Test?TestId=" + Text.Id}) {
      SCOPED_TRACE(Target);
      auto Page = std::async(std::launch::async, [&] {
        return ExchangeFrom("127.0.0.2", Port(), GetRequest(Target), std::chrono::seconds(20));
      });
      const HttpReply Other = ExchangeFrom(
          "127.0.0.3", Port(), GetRequest("/Person?PersonId=P000000002&PersonAuthCode=C2"),
          std::chrono::seconds(20));
      EXPECT_EQ(Other.Code, 200);
      EXPECT_NE(Other.Body.find("P000000002"), std::string::npos);
      const HttpReply Reply = Page.get();
      ASSERT_EQ(Reply.Code, 200);
      EXPECT_LE(Reply.Body.size(), 4 * FileSizes[T]);
      EXPECT_NE(Reply.Body.find(Text.Shown), std::string::npos);
    }
  }
}

// A Word text whose bold and italic close in the wrong order, in 2,000 paragraphs and 2,000 table
// cells: the parser keeps no more than three such elements to open again, so the page shows the
// author's markup, through both routes.
TEST_P(AppRoutes, AWordTextOfMisNestedFormattingIsShownAsMarkup) {
  std::string Text;
  for (int I = 0; I < 2000; ++I) {
    Text += "&lt;p class=MsoNormal&gt;&lt;b&gt;&lt;i&gt;Answer&lt;/b&gt;&lt;/i&gt;&lt;/p&gt;\r\n";
  }
  Text += "&lt;table class=MsoTableGrid&gt;";
  for (int I = 0; I < 1000; ++I) {
    Text +=
        "&lt;tr&gt;&lt;td&gt;&lt;b&gt;&lt;i&gt;Yes&lt;/b&gt;&lt;/i&gt;&lt;/"
        "td&gt;&lt;td&gt;&lt;p&gt;"
        "&lt;u&gt;&lt;s&gt;No&lt;/u&gt;&lt;/tr&gt;";
  }
  Text += "&lt;/table&gt;";
  const std::string Id = "CCCC0000DDDD4444";
  std::ifstream In(std::string(QUIZA_SOURCE_DIR) + "/tests/web/data/Test_CodeLeak.xml");
  std::string File((std::istreambuf_iterator<char>(In)), {});
  const std::string HeaderOpen = "<HeaderText TextFormat=\"HTML\">";
  const std::size_t Open = File.find(HeaderOpen);
  const std::size_t Close = File.find("</HeaderText>");
  ASSERT_NE(Close, std::string::npos);
  File.replace(Open + HeaderOpen.size(), Close - Open - HeaderOpen.size(), Text);
  for (std::size_t At = File.find("CCCC0000DDDD1111"); At < Open;
       At = File.find("CCCC0000DDDD1111", At + Id.size())) {
    File.replace(At, Id.size(), Id);
  }
  std::ofstream(App->WorkDir() / "TestBase" / ("Test_" + Id + "_" + Id + ".xml")) << File;
  ScanTestBase();
  for (const std::string& Target :
       {"/Person_Test?TestId=" + Id + "&" + AppServer::SignIn(), "/Test?TestId=" + Id}) {
    SCOPED_TRACE(Target);
    const HttpReply Reply = apptest::Get(Port(), Target);
    ASSERT_EQ(Reply.Code, 200);
    EXPECT_NE(Reply.Body.find("<p class=\"MsoNormal\"><b><i>Answer</i></b></p>"),
              std::string::npos);
    EXPECT_NE(Reply.Body.find("<td><b><i>Yes</i></b></td>"), std::string::npos);
    EXPECT_EQ(Reply.Body.find("&lt;b&gt;"), std::string::npos);
  }
}

TEST_P(AppRoutes, RoutesAreExactFieldsAreCaseFreeAndHeadSendsTheLength) {
  const std::string S = AppServer::SignIn();
  // Not routes: these go down the chain to the files.
  for (const std::string& Target : {"/person?" + S, "/Person/?" + S}) {
    const HttpReply Reply = apptest::Get(Port(), Target);
    EXPECT_EQ(Reply.Code, 404) << Target;
    EXPECT_EQ(Reply.Body.find("QuizaWebServProc"), std::string::npos) << Target;
  }
  const HttpReply Put = servertest::ParseReply(
      servertest::Exchange(Port(), "PUT /Person?" + S + " HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(Put.Body.find("QuizaWebServProc"), std::string::npos);

  // Names in any letter case; of two TestId fields the first counts.
  const std::string Page = std::string("/Person_Test?testid=") + ExamTestId +
                           "&TESTID=NOPE&personid=P000000001&PERSONAUTHCODE=AC0DE123";
  const HttpReply Get = apptest::Get(Port(), Page);
  ASSERT_EQ(Get.Code, 200);
  EXPECT_NE(Get.Body.find(AuthCode), std::string::npos);
  EXPECT_EQ(Get.Body.find("NOPE"), std::string::npos);
  const HttpReply Head =
      servertest::ParseReply(servertest::Exchange(Port(), "HEAD " + Page + " HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(Head.Code, 200);
  EXPECT_EQ(Head.Body, "");
  EXPECT_EQ(Head.Field("Content-length"), std::to_string(Get.Body.size()));
}

TEST_P(AppRoutes, AStaticFileIgnoresItsQueryAndAPageWithABadQueryAnswersItsErrorPage) {
  servertest::WriteFile(App->DocRoot() / "quiza.js", "var quiza = 1;\n");
  for (const char* Query : {"", "?a", "?=x", "?a=b=c", "?a=%zz", "?&&", "?a&b=1"}) {
    const HttpReply Reply = apptest::Get(Port(), std::string("/quiza.js") + Query);
    EXPECT_EQ(Reply.Code, 200) << Query;
    EXPECT_EQ(Reply.Body, "var quiza = 1;\n") << Query;
  }
  // The query the parser refuses counts as no fields: the route's first check answers.
  struct Case {
    std::string Target;
    const char* Reason;
  };
  const Case Cases[] = {
      {"/Person?a", QuizaReasonSignInRefused},
      {"/Person?PersonId=%zz", QuizaReasonSignInRefused},
      {"/Person_Test?=x", QuizaReasonTestNotFound},
      {std::string("/Test?TestId=") + ExamTestId + "&a=b=c", QuizaReasonTestNotFound},
  };
  for (const Case& C : Cases) {
    ExpectErrorPage(apptest::Get(Port(), C.Target), C.Target, C.Reason);
  }
}

// Every kind of reply: application pages, their error pages, administration, static files,
// archive entries and the server's own error answers. None may be taken for another type than
// it says (a file of data run as script).
TEST_P(AppRoutes, RepliesCarryTheContentPolicyAndPagesWithCodesAreNotStored) {
  servertest::WriteFile(App->DocRoot() / "quiza.js", "var quiza = 1;\n");
  servertest::WriteFile(App->DocRoot() / "TestData" / "images" / "evil.dat", "alert(1);\n");
  servertest::WriteZip(App->DocRoot() / "pack.zip", {{"evil.dat", "alert(2);\n"}});
  const std::string S = AppServer::SignIn();
  struct Case {
    std::string Method;
    std::string Target;
    int Code;
    bool NoStore;
  };
  const Case Cases[] = {
      {"GET", "/Person?" + S, 200, true},
      {"GET", std::string("/Person_Test?TestId=") + ExamTestId + "&" + S, 200, true},
      {"POST", "/Person_TestResult", 200, true},
      {"GET", std::string("/Person_TestAct?TestId=") + ExamTestId + "&ActId=1&" + S, 200, true},
      {"GET", "/Person?PersonId=P000000001&PersonAuthCode=WRONG", 404, true},
      {"GET", std::string("/Test?TestId=") + ExamTestId, 200, true},
      {"GET", "/quiza.js?" + S, 200, false},
      {"GET", "/missing.svg", 404, false},
      {"GET", "/TestData/images/evil.dat", 200, false},
      {"GET", "/pack.zip/evil.dat", 200, false},
      {"GET", "/pack.zip/missing.dat", 404, false},
      {"POST", "/Admin_status.txt", 404, true},
  };
  for (const Case& C : Cases) {
    const HttpReply Reply =
        C.Method == "GET" ? apptest::Get(Port(), C.Target)
                          : apptest::Post(Port(), C.Target,
                                          C.Target == "/Admin_status.txt" ? "AdminPassword=wrong"
                                                                          : PostResult(ExamTestId));
    EXPECT_EQ(Reply.Code, C.Code) << C.Target;
    EXPECT_EQ(Reply.Field("X-Content-Type-Options"), "nosniff") << C.Target;
    EXPECT_EQ(Reply.Field("Content-Security-Policy"), QuizaWebServContentPolicy) << C.Target;
    EXPECT_EQ(Reply.Field("Referrer-Policy"), "no-referrer") << C.Target;
    EXPECT_EQ(Reply.Field("Cache-Control"), C.NoStore ? "no-store" : "") << C.Target;
  }
}

// A wrong code slows its own employee id, from whatever address it comes: the next wrong code for
// that id waits for its turn. Nobody else waits: not another employee behind the same address,
// not the administration from there, not the anonymous test page's run; an id that names no
// employee is counted on the address. Every refusal is a row of its own in the log.
TEST_P(AppRoutes, WrongCodesSlowTheirOwnEmployeeOnly) {
  QuizaServSignInThrottleClass::SettingsType Slow;
  Slow.FirstDelay = Slow.MaxDelay = std::chrono::seconds(60);
  Slow.MaxWait = std::chrono::seconds(120);
  QuizaServSignInThrottle().SetSettings(Slow);
  App->Execute("insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'B')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'BC0DE456')");
  const std::string Wrong = "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE";
  ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), GetRequest(Wrong)), Wrong,
                  QuizaReasonSignInRefused);

  // Guessing one employee's code stays slow, from this address and from any other.
  std::vector<std::future<HttpReply>> Guesses;
  for (const char* From : {"127.0.0.3", "127.0.0.4"}) {
    Guesses.push_back(std::async(std::launch::async, [&, From] {
      return ExchangeFrom(From, Port(), GetRequest(Wrong), std::chrono::seconds(60));
    }));
  }
  for (int I = 0; I < 1000 && QuizaServSignInThrottle().Waiting() < 2; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(QuizaServSignInThrottle().Waiting(), 2);

  // The anonymous test page posts its run without an employee: refused, and no failure.
  const std::string Anonymous = std::string("TestId=") + ExamTestId +
                                "&TestContentVer=" + ExamTestId +
                                "&TestResult=" + Encode(apptest::ExamResult(ExamTestId));
  for (int I = 0; I < 2; ++I) {
    ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), PostRequest(Anonymous)), "/Person_TestResult",
                    QuizaReasonSignInRefused);
  }
  // The first id that names nobody is answered at once; it is counted on the address.
  const std::string Nobody = "/Person?PersonId=NOBODY&PersonAuthCode=X";
  ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), GetRequest(Nobody)), Nobody,
                  QuizaReasonSignInRefused);
  // Another employee and the administration from the same address are not slowed.
  EXPECT_EQ(ExchangeFrom("127.0.0.3", Port(),
                         GetRequest("/Person?PersonId=P000000002&PersonAuthCode=BC0DE456"))
                .Code,
            200);
  EXPECT_EQ(
      ExchangeFrom("127.0.0.4", Port(), PostRequest("AdminPassword=Secret+Pw", "/Admin_status.txt"))
          .Code,
      200);
  const std::string AdminWrong = "AdminPassword=wrong";
  ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), PostRequest(AdminWrong, "/Admin_status.txt")),
                  "/Admin_status.txt", QuizaReasonAdminPasswordRefused);
  EXPECT_EQ(QuizaServSignInThrottle().Waiting(), 2);  // the two guesses still wait

  // Their turn comes (here: the failures are forgotten and the delay is short); they are checked
  // one after the other and refused.
  Slow.FirstDelay = Slow.MaxDelay = std::chrono::milliseconds(100);
  QuizaServSignInThrottle().SetSettings(Slow);
  for (auto& Guess : Guesses) {
    ExpectErrorPage(Guess.get(), Wrong, QuizaReasonSignInRefused);
  }
  ASSERT_TRUE(App->Sink_->WaitForEvent("SignIn:Refused", 4));
  int Rows = 0;
  for (const HTTPWebServLogEntryType& Entry : App->Sink_->Entries()) {
    if (Entry.Event == "SignIn:Refused") {
      ++Rows;
      EXPECT_EQ(Entry.ReqPath, "/Person");
    }
    if (Entry.Event == "Admin:Refused") {
      EXPECT_EQ(Entry.ClientIP, "127.0.0.3");
      EXPECT_EQ(Entry.ReqPath, "/Admin_status.txt");
    }
  }
  EXPECT_EQ(Rows, 4);  // three wrong codes and the id of nobody; the anonymous runs are none
}

// While its employee id is slowed, a right code whose turn does not come in time is told that
// the server is busy, never that the code is wrong (a posted run keeps its test page); once its
// turn comes it passes.
TEST_P(AppRoutes, ARightCodeNotCheckedInTimeIsToldTheServerIsBusy) {
  QuizaServSignInThrottleClass::SettingsType Slow;
  Slow.FirstDelay = Slow.MaxDelay = std::chrono::seconds(60);
  Slow.MaxWait = std::chrono::milliseconds(300);
  QuizaServSignInThrottle().SetSettings(Slow);
  const std::string Wrong = "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE";
  ExpectErrorPage(apptest::Get(Port(), Wrong), Wrong, QuizaReasonSignInRefused);
  const std::string Right = "/Person?" + AppServer::SignIn();
  ExpectErrorPage(apptest::Get(Port(), Right), Right, QuizaReasonServerBusy);
  // A posted run is told to come again: nothing stored, and its page carries the run.
  const HttpReply Run = apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId));
  EXPECT_EQ(Run.Code, 503);
  EXPECT_NE(platform::Cp1251ToUtf8(Run.Body).find(QuizaRunNotStoredText), std::string::npos);
  EXPECT_NE(Run.Body.find("name=\"TestResult\""), std::string::npos);
  EXPECT_EQ(Run.Field("Retry-After"), "10");
  EXPECT_EQ(Run.Field("Cache-Control"), "no-store");
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);

  QuizaServSignInThrottle().SetSettings(Slow);  // the failure forgotten: its turn has come
  EXPECT_EQ(apptest::Post(Port(), "/Person_TestResult", PostResult(ExamTestId)).Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 1);
}

// Many runs from one address at once (the employees behind a company's proxy, or one employee's
// runs): every one is checked and stored, on a server whose sign-ins are slowed as they ship
// (the runs' checks take turns, so they may wait longer than one check); after wrong codes from
// that address and while another connection from there keeps sending wrong codes (for this
// employee, for another one and for an id of nobody), the browser that signed in before carries
// its device cookie and is checked in its own lane.
TEST_P(AppRoutes, RightRunsFromOneAddressAreAllStored) {
  QuizaServSignInThrottleClass::SettingsType Patient;
  Patient.MaxWait = std::chrono::seconds(120);
  QuizaServSignInThrottle().SetSettings(Patient);
  App->Execute("insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'B')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'BC0DE456')");
  constexpr int kRuns = 60;
  const char* From = "127.0.0.5";
  const std::vector<std::string> WrongCodes = {
      "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE",
      "/Person?PersonId=P000000002&PersonAuthCode=WRONGCODE",
      "/Person?PersonId=NOBODY&PersonAuthCode=WRONGCODE",
  };
  int Duration = 100;  // every run its own
  long Stored = 0;
  std::string Cookie;  // "Cookie: ..." once a run has signed in
  const auto PostRuns = [&](const char* Scene) {
    std::vector<std::future<HttpReply>> Replies;
    for (int I = 0; I < kRuns; ++I) {
      const std::string Body =
          std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
          "&TestResult=" + Encode(apptest::ExamResult(ExamTestId, ++Duration)) + "&" +
          AppServer::SignIn();
      // Sent again, as the test page does, while the database is held by another writer (a
      // store of this address, the known addresses' writer).
      Replies.push_back(std::async(std::launch::async, [&, Body] {
        HttpReply Got;
        for (int Try = 0; Try < 60; ++Try) {
          Got = ExchangeFrom(From, Port(), PostRequest(Body, "/Person_TestResult", Cookie),
                             std::chrono::seconds(120));
          if (Got.Code != 503) {
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return Got;
      }));
    }
    for (auto& Reply : Replies) {
      const HttpReply Got = Reply.get();
      EXPECT_EQ(Got.Code, 200) << Scene << ": " << platform::Cp1251ToUtf8(Got.Body);
      if (Cookie.empty() && Got.HasField("Set-Cookie")) {
        const std::string Field = Got.Field("Set-Cookie");
        Cookie = "Cookie: " + Field.substr(0, Field.find(';')) + "\r\n";
      }
    }
    Stored += kRuns;
    EXPECT_EQ(App->Count("select count(*) from QZ_Act"), Stored) << Scene;
  };

  PostRuns("no failure");
  ASSERT_FALSE(Cookie.empty());

  for (const std::string& Target : WrongCodes) {
    ExpectErrorPage(ExchangeFrom(From, Port(), GetRequest(Target)), Target,
                    QuizaReasonSignInRefused);
  }
  PostRuns("after wrong codes");

  std::atomic<bool> Flooding = true;
  std::atomic<int> Refused = 0;
  std::thread Flood([&] {
    for (std::size_t I = 0; Flooding; ++I) {
      const std::string& Target = WrongCodes[I % WrongCodes.size()];
      const HttpReply Reply = ExchangeFrom(From, Port(), GetRequest(Target));
      Refused += Reply.Body == MakeAppErrorPage(Target, QuizaReasonSignInRefused);
    }
  });
  for (int I = 0; I < 1000 && Refused < 2; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  PostRuns("while wrong codes come");
  Flooding = false;
  QuizaServSignInThrottle().SetSettings(Patient);  // the flood's last attempt need not wait
  Flood.join();
  EXPECT_GE(Refused, 2);
}

// The set cookie: signed by the server for the employee id, kept from pages and other sites, its
// key in the database, so that a restarted server knows the browser in its own lane while the id
// is slowed.
TEST_P(AppRoutes, ARightSignInSetsADeviceCookie) {
  const HttpReply Right = apptest::Get(Port(), "/Person?" + AppServer::SignIn());
  ASSERT_EQ(Right.Code, 200);
  const std::string Field = Right.Field("Set-Cookie");
  EXPECT_EQ(Field.rfind(QuizaServDeviceCookieClass::Name(PersonId) + "=", 0), 0u) << Field;
  for (const char* Part : {"; HttpOnly", "; SameSite=Lax", "; Path=/", "; Max-Age="}) {
    EXPECT_NE(Field.find(Part), std::string::npos) << Part;
  }
  const HttpReply Wrong =
      apptest::Get(Port(), "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE");
  EXPECT_FALSE(Wrong.HasField("Set-Cookie"));
  // The key is in the database: the cookie holds for a restarted server, and a forged one not.
  const std::string Value =
      Field.substr(Field.find('=') + 1, Field.find(';') - Field.find('=') - 1);
  EXPECT_EQ(App->Count("select count(*) from QZ_A_Key"), 1);
  QuizaServDeviceCookie().Forget();
  QuizaServSignInThrottleClass::SettingsType Slow;
  Slow.FirstDelay = Slow.MaxDelay = std::chrono::seconds(60);
  Slow.MaxWait = std::chrono::milliseconds(300);
  QuizaServSignInThrottle().SetSettings(Slow);
  const std::string WrongTarget = "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE";
  ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), GetRequest(WrongTarget)), WrongTarget,
                  QuizaReasonSignInRefused);
  const std::string RightTarget = "/Person?" + AppServer::SignIn();
  const std::string WithCookie = "GET " + RightTarget +
                                 " HTTP/1.0\r\nHost: 127.0.0.1\r\nCookie: a=b; " +
                                 Field.substr(0, Field.find(';')) + "\r\n\r\n";
  ExpectErrorPage(ExchangeFrom("127.0.0.3", Port(), GetRequest(RightTarget)), RightTarget,
                  QuizaReasonServerBusy);
  const HttpReply Known = ExchangeFrom("127.0.0.3", Port(), WithCookie);
  EXPECT_EQ(Known.Code, 200) << platform::Cp1251ToUtf8(Known.Body);
  EXPECT_FALSE(Known.HasField("Set-Cookie"));
  QuizaServDeviceCookie().Forget();
  const std::string Subject = QuizaServDeviceCookieClass::PersonSubject(PersonId);
  std::string Device;
  ASSERT_EQ(QuizaWebServPageThread().Run(
                [&] {
                  QuizaServDeviceCookie().LoadKey(QuizaMainDataModule->MainConnection);
                  Device = QuizaServDeviceCookie().Check(Subject, AuthCode, Value,
                                                         QuizaServDeviceCookieClass::Clock::now());
                },
                std::chrono::seconds(30), [] { return false; }),
            QuizaWebServPageThreadClass::OutcomeType::Done);
  EXPECT_FALSE(Device.empty());
  const auto Now = QuizaServDeviceCookieClass::Clock::now();
  for (const std::string& Forged :
       {Value.substr(0, Value.size() - 1) + (Value.back() == '0' ? "1" : "0"),
        "9" + Value.substr(Value.find('.'))}) {
    EXPECT_EQ(QuizaServDeviceCookie().Check(Subject, AuthCode, Forged, Now), "") << Forged;
  }
  // Valid only with the code it was made with, for its own id; it holds nothing of the code.
  EXPECT_EQ(QuizaServDeviceCookie().Check(QuizaServDeviceCookieClass::PersonSubject("P000000002"),
                                          AuthCode, Value, Now),
            "");
  EXPECT_EQ(QuizaServDeviceCookie().Check(Subject, "WRONGCODE", Value, Now), "");
  EXPECT_EQ(QuizaServDeviceCookie().Check(QuizaServDeviceCookieClass::AdminSubject(), AuthCode,
                                          Value, Now),
            "");
  EXPECT_EQ(Field.find(AuthCode), std::string::npos);
  EXPECT_EQ(Field.find(QuizaServDeviceCookie().Digest(Subject, AuthCode)), std::string::npos);
}

// While wrong codes for an employee's id flood in from three other addresses over several
// connections each, the employee's runs are stored: a first sign-in from an address that is not
// failing waits at most one delay, and a browser that has signed in before is checked in its own
// lane even from the flooders' own address. The id's wrong codes are checked no faster than the
// slowed rate, however many connections send them.
TEST_P(AppRoutes, RunsAreStoredDuringAFloodOfWrongCodesAtTheId) {
  QuizaServSignInThrottleClass::SettingsType Slowed;
  Slowed.FirstDelay = Slowed.MaxDelay = std::chrono::milliseconds(200);
  Slowed.MaxWait = std::chrono::seconds(30);
  QuizaServSignInThrottle().SetSettings(Slowed);
  const std::string Wrong = "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE";
  std::atomic<bool> Flooding = true;
  std::atomic<int> Refused = 0;
  std::vector<std::thread> Flood;
  for (const char* From : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    for (int I = 0; I < 3; ++I) {
      Flood.emplace_back([&, From] {
        while (Flooding) {
          const HttpReply Reply = ExchangeFrom(From, Port(), GetRequest(Wrong));
          Refused += Reply.Body == MakeAppErrorPage(Wrong, QuizaReasonSignInRefused);
        }
      });
    }
  }
  for (int I = 0; I < 2000 && Refused < 3; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(Refused, 3);
  const int RefusedBefore = Refused;
  const auto Start = std::chrono::steady_clock::now();
  int Duration = 200;
  std::string Cookie;
  const auto Run = [&](const char* From, const std::string& Extra) {
    const std::string Body = std::string("TestId=") + ExamTestId + "&TestContentVer=" + ExamTestId +
                             "&TestResult=" + Encode(apptest::ExamResult(ExamTestId, ++Duration)) +
                             "&" + AppServer::SignIn();
    const HttpReply Reply =
        ExchangeFrom(From, Port(), PostRequest(Body, "/Person_TestResult", Extra));
    EXPECT_EQ(Reply.Code, 200) << From << ": " << platform::Cp1251ToUtf8(Reply.Body);
    if (Cookie.empty() && Reply.HasField("Set-Cookie")) {
      const std::string Field = Reply.Field("Set-Cookie");
      Cookie = "Cookie: " + Field.substr(0, Field.find(';')) + "\r\n";
    }
  };
  for (int I = 0; I < 3; ++I) {
    Run("127.0.0.9", "");  // first sign-ins, no cookie
  }
  ASSERT_FALSE(Cookie.empty());
  for (int I = 0; I < 3; ++I) {
    Run("127.0.0.2", Cookie);  // behind the flooders' own address
  }
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  const int Checked = Refused - RefusedBefore;
  Flooding = false;
  for (std::thread& T : Flood) {
    T.join();
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 6);
  EXPECT_LE(Checked, Elapsed / std::chrono::milliseconds(200) + 2);
}

// The slowed rate of the measurements below.
constexpr std::chrono::milliseconds MeasuredDelay(100);

struct CheckedType {
  int Checked = 0;
  std::chrono::steady_clock::duration Within{};
  // The most checks the slowed rate allows within the while: the first at once, then one per
  // delay.
  long Allowed() const { return 2 + Within / MeasuredDelay; }
};

// Checks made within a while by the given connections from the given addresses, each sending
// one request after another; the throttle starts afresh, and the attempts still waiting at the
// end are let through to their turns.
CheckedType CheckedWithin(std::uint16_t Port, const std::vector<std::string>& Addresses,
                          int PerAddress, const std::function<std::string(int)>& Request,
                          const std::function<bool(const HttpReply&, int)>& WasChecked,
                          const std::function<std::string(const std::string&)>& Extra = {}) {
  QuizaServSignInThrottleClass::SettingsType Slowed;
  Slowed.FirstDelay = Slowed.MaxDelay = MeasuredDelay;
  Slowed.MaxWait = std::chrono::seconds(30);
  Slowed.AddressAllowance = Slowed.AddressFailureAllowance =
      0;  // measured from the first failure on
  QuizaServSignInThrottle().SetSettings(Slowed);
  const auto Start = std::chrono::steady_clock::now();
  std::atomic<bool> Going = true;
  std::atomic<int> Checked = 0;
  std::atomic<int> Sent = 0;
  std::vector<std::thread> Senders;
  for (const std::string& From : Addresses) {
    for (int I = 0; I < PerAddress; ++I) {
      Senders.emplace_back([&, From] {
        while (Going) {
          const int N = ++Sent;
          std::string Text = Request(N);
          if (Extra) {
            // The fields go after the request line.
            Text.insert(Text.find("\r\n") + 2, Extra(From));
          }
          Checked += WasChecked(ExchangeFrom(From.c_str(), Port, Text), N);
        }
      });
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the measured while
  CheckedType Result;
  Result.Checked = Checked;
  Result.Within = std::chrono::steady_clock::now() - Start;
  Going = false;
  for (std::thread& T : Senders) {
    T.join();
  }
  return Result;
}

// Administration guesses from 20 addresses get no more checks than from one; once they stop,
// the administrator's right password works.
TEST_P(AppRoutes, AdministrationGuessesFromManyAddressesAreCheckedNoFasterThanFromOne) {
  const auto Guess = [](int) { return PostRequest("AdminPassword=wrong", "/Admin_status.txt"); };
  const auto Refused = [](const HttpReply& Reply, int) {
    return Reply.Body == MakeAppErrorPage("/Admin_status.txt", QuizaReasonAdminPasswordRefused);
  };
  const CheckedType One = CheckedWithin(Port(), {"127.0.1.1"}, 1, Guess, Refused);
  std::vector<std::string> Twenty;
  for (int I = 0; I < 20; ++I) {
    Twenty.push_back("127.0.1." + std::to_string(I + 1));
  }
  const CheckedType Many = CheckedWithin(Port(), Twenty, 1, Guess, Refused);
  EXPECT_GE(One.Checked, 3);
  EXPECT_LE(One.Checked, One.Allowed());
  EXPECT_LE(Many.Checked, Many.Allowed());
  const HttpReply Admin = ExchangeFrom("127.0.0.9", Port(),
                                       PostRequest("AdminPassword=Secret+Pw", "/Admin_status.txt"));
  EXPECT_EQ(Admin.Code, 200);
}

// Ids that name no employee go at the address's slowed rate, however many connections ask.
TEST_P(AppRoutes, UnknownIdsFromManyConnectionsAreCheckedNoFasterThanFromOne) {
  const auto Target = [](int N) {
    return "/Person?PersonId=NOBODY" + std::to_string(N) + "&PersonAuthCode=X";
  };
  const auto Ask = [&](int N) { return GetRequest(Target(N)); };
  const auto Refused = [&](const HttpReply& Reply, int N) {
    return Reply.Body == MakeAppErrorPage(Target(N), QuizaReasonSignInRefused);
  };
  const CheckedType One = CheckedWithin(Port(), {"127.0.1.1"}, 1, Ask, Refused);
  const CheckedType Many = CheckedWithin(Port(), {"127.0.1.2"}, 100, Ask, Refused);
  EXPECT_GE(One.Checked, 3);
  EXPECT_LE(One.Checked, One.Allowed());
  EXPECT_LE(Many.Checked, Many.Allowed());
}

TEST_P(AppRoutes, AccessCodesNeverReachTheLog) {
  const std::string S = AppServer::SignIn();
  apptest::Get(Port(), "/Person?" + S, "Referer: http://127.0.0.1/Person?" + S + "\r\n");
  apptest::Get(Port(), std::string("/Person_Test?TestId=") + ExamTestId + "&" + S);
  apptest::Get(Port(), "/Person?PersonId=P000000001&PersonAuthCode=WRONGCODE");
  apptest::Post(Port(), "/Admin_status.txt", "AdminPassword=Secret+Pw");
  ASSERT_TRUE(App->Sink_->WaitForEvent("Responce:200", 2));
  ASSERT_TRUE(App->Sink_->WaitForEvent("Responce:404", 1));
  int Heads = 0;
  for (const HTTPWebServLogEntryType& Entry : App->Sink_->Entries()) {
    for (const std::string* Text : {&Entry.Event, &Entry.ReqPath, &Entry.Request, &Entry.Responce,
                                    &Entry.Text, &Entry.ClientIP}) {
      EXPECT_EQ(Text->find(AuthCode), std::string::npos) << *Text;
      EXPECT_EQ(Text->find("WRONGCODE"), std::string::npos) << *Text;
    }
    Heads += Entry.Request.find("GET /Person?+") != std::string::npos;
  }
  EXPECT_GE(Heads, 2);
}

// A form body beyond the longest the pages read is answered "413 Request Entity Too Large" from
// its head alone, without a byte of it being parsed, whether it is sent whole or not; a long form
// within the bound (read into a buffer of its own) is answered as the same form short is; a body
// sent to a page that takes no form is never parsed either.
TEST_P(AppRoutes, OversizedAndUnwantedFormBodiesAreNotParsed) {
  const std::string Head =
      "POST /Person_TestResult HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
      "Content-length: ";
  struct Case {
    std::uint32_t Length;
    bool Whole;  // the body sent whole, else its first bytes only
  };
  for (const Case& C :
       {Case{300 * 1024, true}, Case{HTTPMaxFormBodyLength + 1, true}, Case{16000000, false}}) {
    SCOPED_TRACE(C.Length);
    servertest::Client Huge(Port());
    const std::string Body = "TestId=" + std::string(C.Whole ? C.Length - 7 : 0, 'a');
    Huge.Send(Head + std::to_string(C.Length) + "\r\n\r\n" + Body);
    HttpReply Reply;
    ASSERT_TRUE(Huge.ReadReply(Reply));
    EXPECT_EQ(Reply.Code, 413);
    EXPECT_EQ(Reply.Body, "Request Entity Too Large\r\n");
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
  HttpReply Short;
  {
    const std::string Form = "TestId=NOPE&Pad=x";
    servertest::Client C(Port());
    C.Send(Head + std::to_string(Form.size()) + "\r\n\r\n" + Form);
    ASSERT_TRUE(C.ReadReply(Short));
  }
  for (const std::uint32_t Length : {100u * 1024, HTTPMaxFormBodyLength}) {
    const std::string Form = "TestId=NOPE&Pad=" + std::string(Length - 16, 'x');
    servertest::Client C(Port());
    C.Send(Head + std::to_string(Form.size()) + "\r\n\r\n" + Form);
    HttpReply Reply;
    ASSERT_TRUE(C.ReadReply(Reply)) << Length;
    EXPECT_EQ(Reply.Code, Short.Code) << Length;
    EXPECT_NE(Reply.Code, 500) << Length;
    EXPECT_EQ(Reply.Body.size(), Short.Body.size()) << Length;
  }
  HttpReply Reply;

  // A malformed form to the employee page, which reads its query only: the page answers.
  const std::string Target = "/Person?" + AppServer::SignIn();
  servertest::Client Unwanted(Port());
  Unwanted.Send("POST " + Target +
                " HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                "Content-length: 5\r\n\r\na=b=c");
  ASSERT_TRUE(Unwanted.ReadReply(Reply));
  EXPECT_EQ(Reply.Code, 200);
}

// Forms about the edges of their reading (4 KiB, a block of 64 KiB, the largest taken), each
// followed in the same bytes by the next request, sent whole at once or with their last byte
// late: each is answered as the same form alone, and the next request's bytes are not taken into
// it: answered when the connection is kept, else left unread as the connection closes.
TEST_P(AppRoutes, FormsAboutTheirReadingsEdgesFollowedByTheNextRequestAreAnsweredAsAlone) {
  servertest::WriteFile(App->DocRoot() / "quiza.js", "var quiza = 1;\n");
  const std::string Head =
      "POST /Person_TestResult HTTP/1.0\r\nConnection: keep-alive\r\n"
      "Content-type: application/x-www-form-urlencoded\r\nContent-length: ";
  const std::string Next = "GET /quiza.js HTTP/1.0\r\n\r\n";
  HttpReply Alone;
  {
    const std::string Form = "TestId=NOPE&Pad=x";
    servertest::Client C(Port());
    C.Send(Head + std::to_string(Form.size()) + "\r\n\r\n" + Form);
    ASSERT_TRUE(C.ReadReply(Alone));
  }
  for (const std::uint32_t Length : {HTTPFormFirstBlock, HTTPFormFirstBlock + 1, HTTPFormReadBlock,
                                     HTTPFormReadBlock + 1, HTTPMaxFormBodyLength}) {
    for (const bool LastLate : {false, true}) {
      SCOPED_TRACE(std::to_string(Length) + (LastLate ? ", its last byte late" : ", whole"));
      const std::string Form = "TestId=NOPE&Pad=" + std::string(Length - 16, 'x');
      const std::string Bytes = Head + std::to_string(Length) + "\r\n\r\n" + Form + Next;
      servertest::Client C(Port());
      const std::size_t Late = Bytes.size() - Next.size() - 1;
      C.Send(LastLate ? Bytes.substr(0, Late) : Bytes);
      if (LastLate) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        C.Send(Bytes.substr(Late));
      }
      HttpReply Reply;
      ASSERT_TRUE(C.ReadReply(Reply));
      EXPECT_EQ(Reply.Code, Alone.Code);
      EXPECT_EQ(Reply.Body.size(), Alone.Body.size());
      if (Reply.Field("Connection") != "keep-alive") {
        EXPECT_TRUE(C.WaitClosed());  // a page that closes its connection leaves the rest unread
        continue;
      }
      ASSERT_TRUE(C.ReadReply(Reply));
      EXPECT_EQ(Reply.Code, 200);
      EXPECT_EQ(Reply.Body, "var quiza = 1;\n");
    }
  }
}

// A form whose data is no form (an escaped NUL, a bad escape, a stray "=", a control or 8-bit
// byte left unescaped) is the client's fault: each form page answers it as a bad request with the
// error page, uses nothing of it and stores nothing.
TEST_P(AppRoutes, AFormThatIsNoFormIsABadRequest) {
  const std::string Run = PostResult(ExamTestId);
  const std::string Bodies[] = {"TestResult=a%00b&" + Run.substr(Run.find("TestId=")),
                                "TestId=%00",
                                "%00=1",
                                "TestId=%zz",
                                "TestId=%4",
                                "TestId=a=b",
                                "TestId=\x01",
                                "TestId=\xff",
                                "\xff=1",
                                "&TestId=1",
                                "AdminPassword=%00"};
  for (const char* Path : {"/Person_TestResult", "/Admin_status.txt", "/Admin_reload.txt"}) {
    for (const std::string& Body : Bodies) {
      servertest::Client Client(Port());
      Client.Send(std::string("POST ") + Path +
                  " HTTP/1.0\r\n"
                  "Content-type: application/x-www-form-urlencoded\r\n"
                  "Content-length: " +
                  std::to_string(Body.size()) + "\r\n\r\n" + Body);
      HttpReply Reply;
      ASSERT_TRUE(Client.ReadReply(Reply)) << Path << " " << Body;
      EXPECT_EQ(Reply.StatusLine, "HTTP/1.0 400 Bad Request") << Path << " " << Body;
      EXPECT_EQ(Reply.Field("Cache-Control"), "no-store") << Path;
      EXPECT_EQ(Reply.Body, MakeAppErrorPage(Path, QuizaReasonResultMissing, 400))
          << platform::Cp1251ToUtf8(Reply.Body);
      EXPECT_NE(Reply.Body.find("<title>Bad Request</title>"), std::string::npos);
    }
  }
  EXPECT_EQ(apptest::Get(Port(), "/Person?" + AppServer::SignIn()).Code, 200);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
  const std::vector<std::string> Events = App->Sink_->Events();
  EXPECT_EQ(std::find(Events.begin(), Events.end(), "Proc:Failed"), Events.end());
}

// A form body must have come by the head's deadline, however slowly it trickles in: each of the
// three form pages stops reading it then, answers that the request failed and stores nothing.
TEST_P(AppRoutes, AFormTricklingInIsCutAtTheHeadsDeadline) {
  HTTPWebServTimeoutsType Timeouts = App->Timeouts();
  Timeouts.HeadMs = 1500;  // every byte comes well within the read time-out of 5 s
  App->SetTimeouts(Timeouts);
  for (const char* Path : {"/Person_TestResult", "/Admin_status.txt", "/Admin_reload.txt"}) {
    servertest::Client Slow(Port());
    Slow.Send(std::string("POST ") + Path +
              " HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
              "Content-length: 1000\r\n\r\nTestId=");
    int Sent = 7;
    bool Cut = false;
    while (!Cut && Sent < 1000) {
      Slow.Send("a");
      ++Sent;
      Cut = Slow.WaitClosed(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(Cut) << Path;
    EXPECT_LT(Sent, 1000) << Path;  // cut long before the body was complete
  }
  ASSERT_TRUE(App->Sink_->WaitForEvent("Proc:Failed", 3));
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, AppRoutes, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
