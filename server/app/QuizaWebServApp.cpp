#include "server/app/QuizaWebServApp.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "core/QuizaTestDocCache.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestResult.h"
#include "http/HTTPField.h"
#include "http/HTTPMethod.h"
#include "http/HTTPStatus.h"
#include "http/HTTPStream.h"
#include "http/HTTPText.h"
#include "http/HTTPURIPath.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaWebServAdmin.h"

std::mutex QuizaWebServProcLock;

namespace {

// What a route answers; built under the lock and sent after it.
struct ReplyType {
  enum class KindType { Html, PlainText, ErrorPage };
  KindType Kind = KindType::ErrorPage;
  std::string Text;  // the page, the text or the reason (UTF-8)
};

ReplyType Html(std::string Text) {
  return {ReplyType::KindType::Html, std::move(Text)};
}
ReplyType Plain(std::string Text) {
  return {ReplyType::KindType::PlainText, std::move(Text)};
}
ReplyType Error(const char* Reason) {
  return {ReplyType::KindType::ErrorPage, Reason};
}

// The request's fields: the query of the URI and the url-encoded form body. Pages are sent in
// windows-1251, so what a browser sends back from them is windows-1251 too.
struct FieldsType {
  HTTPQueryFieldListClass Query;
  HTTPQueryFieldListClass Form;
};

void ConvertFromPageEncoding(HTTPQueryFieldListClass& List) {
  for (HTTPQueryFieldClass& Field : List) {
    Field.Name = platform::Cp1251ToUtf8(Field.Name);
    Field.Value = platform::Cp1251ToUtf8(Field.Value);
  }
}

// The page gets a copy of the kept parse of the file: it adds its parameters to it.
bool LoadTestDocument(platform::XmlDocument& Doc, const std::string& Path) {
  return LoadTestDocumentCopy(Doc, Path);
}

// Adds the employee's sign-in for the stylesheet and transforms the document.
ReplyType TransformForPerson(platform::XmlDocument& Doc, const char* StyleSheet,
                             const std::string& PersonId, const std::string& PersonAuthCode) {
  AddXslParam(Doc, "PersonId", PersonId);
  AddXslParam(Doc, "PersonAuthCode", PersonAuthCode);
  TransformResult Result;
  if (!TransformXMLDocumentByXSL(Doc, StyleSheet, Result) || !Result) {
    return Error(QuizaReasonTransformFailed);
  }
  return Html(std::move(*Result));
}

ReplyType RoutePerson(const FieldsType& Fields) {
  const std::string PersonId = Fields.Query.Get("PersonId");
  const std::string PersonAuthCode = Fields.Query.Get("PersonAuthCode");
  if (!CheckPersonAccess(PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  platform::XmlDocument Doc;
  if (!CreateXMLDocument(Doc)) {
    return Error(QuizaReasonNoDomDocument);
  }
  if (!BuildPersonInfoXml(Doc, PersonId)) {
    return Error(QuizaReasonPersonInfoFailed);
  }
  return TransformForPerson(Doc, "qzpsn2html.xsl", PersonId, PersonAuthCode);
}

ReplyType RoutePersonTest(const FieldsType& Fields) {
  const std::string TestId = Fields.Query.Get("TestId");
  const std::string PersonId = Fields.Query.Get("PersonId");
  const std::string PersonAuthCode = Fields.Query.Get("PersonAuthCode");
  if (TestId.empty()) {
    return Error(QuizaReasonTestNotFound);
  }
  if (!CheckPersonAccess(PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  std::string Path;
  if (!GetTestFilePath(Path, TestId)) {
    return Error(QuizaReasonTestNotFound);
  }
  platform::XmlDocument Doc;
  if (!LoadTestDocument(Doc, Path)) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  return TransformForPerson(Doc, "quiza2html.xsl", PersonId, PersonAuthCode);
}

ReplyType RoutePersonTestResult(const FieldsType& Fields) {
  const std::string TestId = Fields.Form.Get("TestId");
  const std::string PersonId = Fields.Form.Get("PersonId");
  const std::string PersonAuthCode = Fields.Form.Get("PersonAuthCode");
  const std::string TestContentVer = Fields.Form.Get("TestContentVer");
  const std::string TestResult = Fields.Form.Get("TestResult");
  if (TestId.empty()) {
    return Error(QuizaReasonTestNotFound);
  }
  if (TestResult.empty()) {
    return Error(QuizaReasonResultMissing);
  }
  if (!CheckPersonAccess(PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  std::string Path;
  if (!GetTestVersionFilePath(Path, TestId, TestContentVer)) {
    return Error(QuizaReasonTestNotFound);
  }
  platform::XmlDocument TestDoc;
  if (!LoadTestDocument(TestDoc, Path)) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  platform::XmlDocument ResultDoc;
  if (!LoadXMLDocumentFromText(ResultDoc, StdToWideString(TestResult), false, false)) {
    return Error(QuizaReasonResultNotXml);
  }
  platform::XmlDocument ActDoc;
  if (!CreateXMLDocument(ActDoc)) {
    return Error(QuizaReasonNoDomDocument);
  }
  if (!ProcessTestResultAndStore(ActDoc, ResultDoc, TestDoc, PersonId, TestId, TestContentVer)) {
    return Error(QuizaReasonScoringFailed);
  }
  return TransformForPerson(ActDoc, "qzact2html.xsl", PersonId, PersonAuthCode);
}

ReplyType RoutePersonTestAct(const FieldsType& Fields) {
  const std::string TestId = Fields.Query.Get("TestId");
  const std::string PersonId = Fields.Query.Get("PersonId");
  const std::string PersonAuthCode = Fields.Query.Get("PersonAuthCode");
  if (TestId.empty()) {
    return Error(QuizaReasonTestNotFound);
  }
  long ActId = 0;
  if (!ParseLong(ActId, Fields.Query.Get("ActId"))) {
    return Error(QuizaReasonBadActNumber);
  }
  if (!CheckPersonAccess(PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  std::string TestContentVer;
  if (!LoadTestActInfo(PersonId, TestId, static_cast<std::int32_t>(ActId), TestContentVer)) {
    return Error(QuizaReasonActNotFound);
  }
  std::string Path;
  if (!GetTestVersionFilePath(Path, TestId, TestContentVer)) {
    return Error(QuizaReasonTestNotFound);
  }
  platform::XmlDocument TestDoc;
  if (!LoadTestDocument(TestDoc, Path)) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  platform::XmlDocument ActDoc;
  if (!CreateXMLDocument(ActDoc)) {
    return Error(QuizaReasonNoDomDocument);
  }
  if (!BuildStoredActView(ActDoc, TestDoc, PersonId, TestId, static_cast<std::int32_t>(ActId))) {
    return Error(QuizaReasonActViewFailed);
  }
  return TransformForPerson(ActDoc, "qzact2html.xsl", PersonId, PersonAuthCode);
}

ReplyType RouteTest(const FieldsType& Fields) {
  const std::string TestId = Fields.Query.Get("TestId");
  if (TestId.empty()) {
    return Error(QuizaReasonTestNotFound);
  }
  std::string Path;
  if (!GetTestFilePath(Path, TestId)) {
    return Error(QuizaReasonTestNotFound);
  }
  platform::XmlDocument Doc;
  if (!LoadTestDocument(Doc, Path)) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  TransformResult Result;
  if (!TransformXMLDocumentByXSL(Doc, "quiza2html.xsl", Result) || !Result) {
    return Error(QuizaReasonTransformFailed);
  }
  return Html(std::move(*Result));
}

// The password is read from the form body only: a password in a URL would end up in logs and
// browser histories.
const char* CheckAdminRequest(const FieldsType& Fields) {
  const std::string Password = Fields.Form.Get("AdminPassword");
  if (Password.empty()) {
    return QuizaReasonNoAdminPassword;
  }
  if (!CheckAdminPassword(Password)) {
    return QuizaReasonAdminPasswordRefused;
  }
  return nullptr;
}

ReplyType RouteAdminStatus(const FieldsType& Fields) {
  if (const char* Reason = CheckAdminRequest(Fields)) {
    return Error(Reason);
  }
  std::string Text;
  MakeServerStatus(Text);
  return Plain(std::move(Text));
}

ReplyType RouteAdminReload(const FieldsType& Fields) {
  if (const char* Reason = CheckAdminRequest(Fields)) {
    return Error(Reason);
  }
  std::string Text;
  if (!ReloadServer(Text)) {
    return Error(QuizaReasonAdminFailed);
  }
  return Plain(std::move(Text));
}

// The pages that read a posted form; a body sent to any other path is not parsed.
bool RouteTakesForm(const std::string& Path) {
  return Path == QuizaPathPersonTestResult || Path == QuizaPathAdminStatus ||
         Path == QuizaPathAdminReload;
}

using RouteFunction = ReplyType (*)(const FieldsType&);

RouteFunction FindRoute(const std::string& Path) {
  static const std::pair<const char*, RouteFunction> Routes[] = {
      {QuizaPathPerson, RoutePerson},
      {QuizaPathPersonTest, RoutePersonTest},
      {QuizaPathPersonTestResult, RoutePersonTestResult},
      {QuizaPathPersonTestAct, RoutePersonTestAct},
      {QuizaPathTest, RouteTest},
      {QuizaPathAdminStatus, RouteAdminStatus},
      {QuizaPathAdminReload, RouteAdminReload},
  };
  for (const auto& [RoutePath, Route] : Routes) {
    if (Path == RoutePath) {
      return Route;
    }
  }
  return nullptr;
}

// Sets the type and length of a prepared reply, sends the head and, unless the method is HEAD,
// the body.
bool SendBody(HTTPInRequestClass* Request, HTTPOutResponceClass* Responce, const std::string& Body,
              const char* ContentType) {
  HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Content-type", ContentType);
  Responce->SetContentLength(static_cast<std::int32_t>(Body.size()));
  if (Responce->SendHead() != 0) {
    return false;
  }
  if (HTTPMethodIsHead(Request->GetHead().GetLine()->GetMethod())) {
    return true;
  }
  const auto Length = static_cast<std::uint32_t>(Body.size());
  return Responce->GetBody()->Write(Body.data(), Length) == Length;
}

constexpr const char* ErrorPageTemplate =
    "<html>\r\n"
    "<head>\r\n"
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
    "<title>File not found!</title>\r\n"
    "</head>\r\n"
    "\r\n"
    "<body>\r\n"
    "<h1><b>404</b> Not Found</b></h1><br/>\r\n"
    "<b>URI Requsted: '%s'</b><br/>\r\n"
    "<b>Дополнительная информация об ошибке: %s</b><br/>\r\n"
    "<i>Reply by QuizaWebServProc</i><br/>\r\n"
    "</body>\r\n"
    "</html>\r\n";

}  // namespace

std::string MakeAppErrorPage(const std::string& URI, const std::string& Reason) {
  const std::string Template =
      platform::Utf8ToCp1251(ErrorPageTemplate, platform::Unmappable::Question) +
      std::string(600, ' ') + "\r\n";
  const std::string EscapedURI = HTTPText2HTMLStr(URI.c_str());
  const std::string EscapedReason =
      HTTPText2HTMLStr(platform::Utf8ToCp1251(Reason, platform::Unmappable::CharRef).c_str());
  std::string Page;
  const std::size_t First = Template.find("%s");
  const std::size_t Second = Template.find("%s", First + 2);
  Page += Template.substr(0, First);
  Page += EscapedURI;
  Page += Template.substr(First + 2, Second - First - 2);
  Page += EscapedReason;
  Page += Template.substr(Second + 2);
  return Page;
}

bool SendXslHtml(HTTPInfoLogClass*, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
                 const std::string& Html) {
  std::string Page = platform::Utf8ToCp1251(Html, platform::Unmappable::CharRef);
  const std::size_t At = Page.find(QuizaXsltMetaTag);
  if (At != std::string::npos) {
    Page.replace(At, std::strlen(QuizaXsltMetaTag), QuizaServMetaTag);
  }
  return SendBody(Request, Responce, Page, "text/html");
}

bool SendPlainText(HTTPInfoLogClass*, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
                   const std::string& Text) {
  return SendBody(Request, Responce, platform::Utf8ToCp1251(Text, platform::Unmappable::Question),
                  "text/plain; charset=windows-1251");
}

bool SendAppErrorPage(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                      HTTPOutResponceClass* Responce, const std::string& Reason) {
  const std::string Page = MakeAppErrorPage(Request->GetHead().GetLine()->GetURI(), Reason);
  return HTTPSendTextResponce(Log, Request, Responce, 404, Page.c_str(), "text/html") == 0;
}

platform::XmlNode GetXslParamList(platform::XmlDocument& Doc) {
  platform::XmlNode Root = Doc.DocumentElement();
  const std::vector<platform::XmlNode> Found = Root.SelectNodes("SWebXMLParamList");
  if (!Found.empty()) {
    return Found.front();
  }
  platform::XmlNode List = Doc.CreateElement("SWebXMLParamList");
  Root.AppendText("\n ");
  Root.AppendChild(List);
  Root.AppendText("\n");
  List.AppendText("\n ");
  return List;
}

void AddXslParam(platform::XmlDocument& Doc, const std::string& Name, const std::string& Value) {
  platform::XmlNode List = GetXslParamList(Doc);
  platform::XmlNode Param = Doc.CreateElement("SWebXMLParam_" + Name);
  Param.AppendText(Value);
  List.AppendText(" ");
  List.AppendChild(Param);
  List.AppendText("\n ");
}

bool ProcessTestResultAndStore(platform::XmlDocument& ActDoc,
                               const platform::XmlDocument& ResultDoc,
                               const platform::XmlDocument& TestDoc, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer) {
  return ProcessTestResult(ActDoc, ResultDoc, TestDoc, PersonId, TestId, TestContentVer, true);
}

bool QuizaWebServAppProcess(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                            HTTPOutResponceClass* Responce, bool& Handled) {
  const HTTPHeaderLineRequestClass& Line = *Request->GetHead().GetLine();
  FieldsType Fields;
  std::string Path;
  try {
    if (Line.HasQuery()) {
      HTTPInStreamWrapByDataClass Stream(Line.GetQuery(), Line.GetQueryLength());
      if (ParseQueryFields(Fields.Query, &Stream) != 0) {
        return false;
      }
    }
    Path = Line.GetDecodedPath();
  } catch (...) {
    return false;  // a malformed escape
  }
  if (!HTTPCheckURIPath(Path)) {
    return false;
  }
  if (!HTTPMethodIsSupported(Line.GetMethod())) {
    return true;
  }
  const RouteFunction Route = FindRoute(Path);
  if (Route == nullptr) {
    return true;
  }
  ConvertFromPageEncoding(Fields.Query);
  if (RouteTakesForm(Path)) {
    try {
      if (Request->ReadFormFields() != 0) {
        return false;  // too long or malformed: nothing of it is used
      }
    } catch (...) {
      return false;  // a malformed escape
    }
    Fields.Form = std::move(Request->GetFormFields());
    ConvertFromPageEncoding(Fields.Form);
  }

  ReplyType Reply;
  try {
    const std::lock_guard<std::mutex> Lock(QuizaWebServProcLock);
    Reply = Route(Fields);
  } catch (...) {
    // Nothing was sent; the connection thread ends the connection.
    Handled = true;
    return true;
  }

  bool Sent = false;
  switch (Reply.Kind) {
    case ReplyType::KindType::Html:
      Sent = SendXslHtml(Log, Request, Responce, Reply.Text);
      break;
    case ReplyType::KindType::PlainText:
      Sent = SendPlainText(Log, Request, Responce, Reply.Text);
      break;
    case ReplyType::KindType::ErrorPage:
      Sent = SendAppErrorPage(Log, Request, Responce, Reply.Text);
      break;
  }
  if (!Sent) {
    return false;
  }
  Handled = true;
  return true;
}
