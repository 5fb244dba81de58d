// The pieces of the application pages that need no server: the parameter list, the error page's
// bytes and the masking of the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/QuizaXMLFunctions.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XmlDocument.h"
#include "server/app/QuizaServLogMask.h"
#include "server/app/QuizaWebServApp.h"

namespace {

std::vector<std::string> Children(const platform::XmlNode& Node) {
  std::vector<std::string> Result;
  for (platform::XmlNode Child = Node.FirstChild(); Child; Child = Child.NextSibling()) {
    Result.push_back(Child.IsElement() ? "<" + Child.Name() + ">" + Child.Text() : Child.Text());
  }
  return Result;
}

TEST(XslParamList, TwoParametersGiveTheListInItsOrder) {
  platform::XmlDocument Doc;
  ASSERT_TRUE(LoadXMLDocumentFromText(Doc, "<Test a=\"1\"><Steps/></Test>", false, false));
  AddXslParam(Doc, "PersonId", "P1");
  AddXslParam(Doc, "PersonAuthCode", "C<&>");
  const platform::XmlNode Root = Doc.DocumentElement();
  EXPECT_EQ(Children(Root), (std::vector<std::string>{
                                "<Steps>", "\n ", "<SWebXMLParamList>\n  P1\n  C<&>\n ", "\n"}));
  const platform::XmlNode List = Root.FirstChildElement("SWebXMLParamList");
  EXPECT_EQ(Children(List),
            (std::vector<std::string>{"\n ", " ", "<SWebXMLParam_PersonId>P1", "\n ", " ",
                                      "<SWebXMLParam_PersonAuthCode>C<&>", "\n "}));
}

TEST(XslParamList, AnExistingListTakesTheNewParametersAfterItsOwn) {
  platform::XmlDocument Doc;
  ASSERT_TRUE(LoadXMLDocumentFromText(
      Doc, "<Test><SWebXMLParamList><SWebXMLParam_X>1</SWebXMLParam_X></SWebXMLParamList></Test>",
      true, false));
  AddXslParam(Doc, "PersonId", "P1");
  const platform::XmlNode Root = Doc.DocumentElement();
  EXPECT_EQ(Root.SelectNodes("SWebXMLParamList").size(), 1u);
  EXPECT_EQ(
      Children(GetXslParamList(Doc)),
      (std::vector<std::string>{"<SWebXMLParam_X>1", " ", "<SWebXMLParam_PersonId>P1", "\n "}));
}

TEST(AppErrorPage, TemplateBytesAndEscaping) {
  // Formatted with empty texts the page is the template without its two "%s".
  const std::string Empty = MakeAppErrorPage("", "");
  EXPECT_EQ(Empty.size(), 927u - 4u);
  const std::string Page = MakeAppErrorPage("/Test?TestId=<b>&x='1\"", "Ошибка <x>");
  const std::string Expected =
      "<html>\r\n<head>\r\n"
      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
      "<title>File not found!</title>\r\n</head>\r\n\r\n<body>\r\n"
      "<h1><b>404</b> Not Found</b></h1><br/>\r\n"
      "<b>URI Requsted: '/Test?TestId=&lt;b&gt;&amp;x=&#39;1&quot;'</b><br/>\r\n" +
      platform::Utf8ToCp1251(
          "<b>Дополнительная информация об ошибке: Ошибка &lt;x&gt;</b><br/>\r\n",
          platform::Unmappable::Question) +
      "<i>Reply by QuizaWebServProc</i><br/>\r\n</body>\r\n</html>\r\n" + std::string(600, ' ') +
      "\r\n";
  EXPECT_EQ(Page, Expected);
}

TEST(AppErrorPage, AFailedDatabaseIsHeadedAsTheServiceUnavailable) {
  const std::string Page = MakeAppErrorPage("/Person", QuizaReasonDatabaseFailed, 503);
  EXPECT_NE(Page.find("<title>Service Unavailable</title>"), std::string::npos) << Page;
  EXPECT_NE(Page.find("<h1><b>503</b> Service Unavailable</b></h1>"), std::string::npos) << Page;
  EXPECT_EQ(Page.find("404"), std::string::npos) << Page;
  EXPECT_NE(platform::Cp1251ToUtf8(Page).find(QuizaReasonDatabaseFailed), std::string::npos);
}

// The reply to a run that was not stored carries the run's own bytes (windows-1251, as posted),
// escaped, in a form that sends them again: what the browser reads back from it is what was
// posted. A value a browser could not send back as it came (a NUL, a lone CR or LF) leaves the
// form out, and the page says so.
TEST(RunNotStoredPage, CarriesThePostedRunInAFormThatSendsItAgain) {
  struct Case {
    const char* Name;
    std::string Value;
    std::string Written;  // the attribute as the page holds it, or "" when left out
  };
  const std::string Cyrillic = platform::Utf8ToCp1251("Код", platform::Unmappable::Question);
  const std::vector<Case> Cases = {
      {"TestId", "6578F3B27A10C5D2", "6578F3B27A10C5D2"},
      {"TestContentVer", "", ""},
      {"PersonId", "P\"1'<&>", "P\"1&#39;<&amp;>"},
      {"PersonAuthCode", Cyrillic + " \x98\xff&#8364;", Cyrillic + " \x98\xff&amp;#8364;"},
      {"TestResult", "<TestResult TestId=\"1\">\r\n\t</TestResult>",
       "<TestResult TestId=\"1\">\r\n\t</TestResult>"},
      {"Other", "kept nowhere", ""},
  };
  HTTPQueryFieldListClass Form;
  for (const Case& C : Cases) {
    HTTPQueryFieldClass Field;
    Field.Name = C.Name;
    Field.Value = C.Value;
    Form.push_back(Field);
  }
  const std::string Page = MakeRunNotStoredPage(Form, QuizaReasonDatabaseFailed, 7);
  for (const Case& C : Cases) {
    const std::string Input = "<input type=\"hidden\" name=\"" + std::string(C.Name) + "\"";
    if (C.Written.empty()) {
      EXPECT_EQ(Page.find(Input), std::string::npos) << C.Name << Page;
    } else {
      EXPECT_NE(Page.find(Input + " value='" + C.Written + "'>"), std::string::npos)
          << C.Name << Page;
    }
  }
  const std::string Text = platform::Cp1251ToUtf8(Page);
  EXPECT_NE(Text.find("<form id=\"qz-run-again\" method=\"post\" action=\"/Person_TestResult\">"),
            std::string::npos);
  EXPECT_NE(Text.find(std::string(QuizaRunNotStoredText)), std::string::npos);
  EXPECT_NE(Text.find(std::string(QuizaRunSendAgainText) + " 7 " + QuizaRunSendAgainNote),
            std::string::npos);
  EXPECT_NE(Text.find("<button type=\"submit\">Отправить еще раз</button>"), std::string::npos);
  EXPECT_NE(Text.find(QuizaReasonDatabaseFailed), std::string::npos);

  for (const std::string& Odd : {std::string("a\0b", 3), std::string("a\nb"), std::string("a\rb"),
                                 std::string("\n"), std::string("a\r")}) {
    HTTPQueryFieldListClass OddForm = Form;
    OddForm[4].Value = Odd;
    const std::string OddPage = MakeRunNotStoredPage(OddForm, QuizaReasonServerBusy, 7);
    EXPECT_EQ(OddPage.find("<form"), std::string::npos) << OddPage;
    EXPECT_EQ(OddPage.find('\0'), std::string::npos);
    EXPECT_NE(platform::Cp1251ToUtf8(OddPage).find(QuizaRunNotCarriedText), std::string::npos);
    EXPECT_TRUE(OddPage.ends_with("</html>\r\n"));
  }
}

// A long run of references alone would come back five times its size: the page says the answers
// were not stored and carries no form; an honest run comes back at about its own size.
TEST(RunNotStoredPage, ComesBackAtAboutThePostedSize) {
  for (const std::size_t Size : {std::size_t{1000}, std::size_t{100000}}) {
    std::string Honest;
    while (Honest.size() < Size) {
      Honest +=
          "<StepResult StepId=\"1\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/>"
          "</StepResult>";
    }
    for (const std::string& Run : {Honest, std::string(Size, '&'), std::string(Size, '\'')}) {
      HTTPQueryFieldListClass Form;
      HTTPQueryFieldClass Field;
      Field.Name = "TestResult";
      Field.Value = Run;
      Form.push_back(Field);
      const std::string Page = MakeRunNotStoredPage(Form, QuizaReasonServerBusy, 10);
      EXPECT_LE(Page.size(), 2 * Run.size() + 8192) << Run.substr(0, 20);
      EXPECT_EQ(Page.find("<form") != std::string::npos, Run[0] == '<' || Size < 4096)
          << Run.substr(0, 20);
    }
  }
}

TEST(LogMask, QueriesAreShownByTheirLengthOnly) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case Cases[] = {
      {"GET /Person?PersonId=P1&PersonAuthCode=AC HTTP/1.1\r\n",
       "GET /Person?+29bytes HTTP/1.1\r\n"},
      {"Referer: http://h/Person_Test?TestId=1&PersonAuthCode=AC\r\nHost: h\r\n",
       "Referer: http://h/Person_Test?+26bytes\r\nHost: h\r\n"},
      {"HTTP/1.1 /a b?+3bytes", "HTTP/1.1 /a b?+3bytes"},
      {"no query? here", "no query? here"},
      {"", ""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(MaskLogQueries(C.In), C.Out) << C.In;
  }
}

}  // namespace
