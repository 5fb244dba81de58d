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
