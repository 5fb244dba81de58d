#include "server/app/QuizaWebServApp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/QuizaMainDataModule.h"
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
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaTestPageDocuments.h"
#include "server/app/QuizaWebServAdmin.h"
#include "server/app/QuizaWebServPageThread.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/HTTPWebServStreamSocket.h"
#include "server/core/HTTPWebServTimeouts.h"

std::timed_mutex QuizaWebServProcLock;

namespace {

// What a route answers; built under the lock and sent after it.
struct ReplyType {
  enum class KindType { Html, PlainText, ErrorPage };
  KindType Kind = KindType::ErrorPage;
  std::string Text;     // the page, the text or the reason (UTF-8)
  bool Stored = false;  // an act was stored: whatever failed after, it is told as such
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
  // Told what the check of the employee's code or the administration password found, as soon
  // as it is known and before the page is made: a passed check lets the attempts waiting behind
  // it go at once.
  std::function<void(QuizaPersonAccessType)> SignInChecked;
};

// A text of ASCII alone (a posted run, mostly) reads the same in both encodings: it is left
// where it is rather than copied.
void ConvertFromPageEncoding(std::string& Text) {
  if (std::any_of(Text.begin(), Text.end(), [](char C) { return (C & 0x80) != 0; })) {
    Text = platform::Cp1251ToUtf8(Text);
  }
}

void ConvertFromPageEncoding(HTTPQueryFieldListClass& List) {
  for (HTTPQueryFieldClass& Field : List) {
    ConvertFromPageEncoding(Field.Name);
    ConvertFromPageEncoding(Field.Value);
  }
}

bool CheckSignIn(const FieldsType& Fields, const std::string& PersonId,
                 const std::string& PersonAuthCode) {
  const QuizaPersonAccessType Outcome = CheckPersonAccessOutcome(PersonId, PersonAuthCode);
  if (Fields.SignInChecked) {
    Fields.SignInChecked(Outcome);
  }
  return Outcome == QuizaPersonAccessType::Passed;
}

// The page gets a copy of the kept parse of the file: it adds its parameters to it.
bool LoadTestDocument(platform::XmlDocument& Doc, const std::string& Path) {
  return LoadTestDocumentCopy(Doc, Path);
}

ReplyType Transform(const platform::XmlDocument& Doc, const char* StyleSheet) {
  TransformResult Result;
  if (!TransformXMLDocumentByXSL(Doc, StyleSheet, Result) || !Result) {
    return Error(QuizaReasonTransformFailed);
  }
  return Html(std::move(*Result));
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
  if (!CheckSignIn(Fields, PersonId, PersonAuthCode)) {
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
  if (!CheckSignIn(Fields, PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  std::string Path;
  if (!GetTestFilePath(Path, TestId)) {
    return Error(QuizaReasonTestNotFound);
  }
  const platform::XmlDocument* Doc = GetTestPageDocument(Path, PersonId, PersonAuthCode);
  if (Doc == nullptr) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  return Transform(*Doc, "quiza2html.xsl");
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
  if (!CheckSignIn(Fields, PersonId, PersonAuthCode)) {
    return Error(QuizaReasonSignInRefused);
  }
  std::string Path;
  if (!GetTestVersionFilePath(Path, TestId, TestContentVer)) {
    return Error(QuizaReasonTestNotFound);
  }
  // Scoring and the act view only read the test: the kept parse serves them without a copy.
  const std::shared_ptr<const platform::XmlDocument> TestDoc = GetParsedTestDocument(Path);
  if (!TestDoc) {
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
  std::string Fault;
  if (!ProcessTestResultAndStore(ActDoc, ResultDoc, *TestDoc, PersonId, TestId, TestContentVer,
                                 Fault)) {
    // A refused run names its fault after the reason.
    return Fault.empty() ? Error(QuizaReasonScoringFailed)
                         : ReplyType{ReplyType::KindType::ErrorPage,
                                     std::string(QuizaReasonScoringFailed) + ": " + Fault};
  }
  // The act is stored: a page that fails now must say so, or the employee takes the test again.
  ReplyType Reply;
  try {
    Reply = TransformForPerson(ActDoc, "qzact2html.xsl", PersonId, PersonAuthCode);
  } catch (...) {
    Reply = Error(QuizaReasonTransformFailed);
  }
  if (Reply.Kind == ReplyType::KindType::ErrorPage) {
    Reply = Error(QuizaReasonStoredPageFailed);
  }
  Reply.Stored = true;
  return Reply;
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
  if (!CheckSignIn(Fields, PersonId, PersonAuthCode)) {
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
  // Scoring and the act view only read the test: the kept parse serves them without a copy.
  const std::shared_ptr<const platform::XmlDocument> TestDoc = GetParsedTestDocument(Path);
  if (!TestDoc) {
    return Error(QuizaReasonTestFileNotLoaded);
  }
  platform::XmlDocument ActDoc;
  if (!CreateXMLDocument(ActDoc)) {
    return Error(QuizaReasonNoDomDocument);
  }
  if (!BuildStoredActView(ActDoc, *TestDoc, PersonId, TestId, static_cast<std::int32_t>(ActId))) {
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
  const bool Passed = CheckAdminPassword(Password);
  if (Fields.SignInChecked) {
    Fields.SignInChecked(Passed ? QuizaPersonAccessType::Passed : QuizaPersonAccessType::Refused);
  }
  return Passed ? nullptr : QuizaReasonAdminPasswordRefused;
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

// The routes that check an access code or the administration password, and the reason each
// gives when it refuses one.
const char* SignInRefusal(const std::string& Path) {
  if (Path == QuizaPathAdminStatus || Path == QuizaPathAdminReload) {
    return QuizaReasonAdminPasswordRefused;
  }
  if (Path == QuizaPathPerson || Path == QuizaPathPersonTest || Path == QuizaPathPersonTestResult ||
      Path == QuizaPathPersonTestAct) {
    return QuizaReasonSignInRefused;
  }
  return nullptr;
}

std::string ClientAddress(HTTPInRequestClass* Request) {
  const auto* Socket = dynamic_cast<const HTTPWebServStreamSocketClass*>(Request->GetSource());
  return Socket == nullptr ? std::string() : Socket->GetRemoteAddress();
}

// A refused sign-in is a row of its own in the log, with the client's address and the path
// (never the query, which holds the code that was tried).
void LogRefusedSignIn(const std::string& Client, const std::string& Path, const char* Refusal) {
  AppendLogRow(0, 0, Client,
               Refusal == QuizaReasonAdminPasswordRefused ? "Admin:Refused" : "SignIn:Refused", "",
               Path, 0, "", "");
}

// Who an attempt signs in as, and where it waits for its turn before its check.
struct AttemptType {
  std::string Key;   // the throttle's key; empty: no check can pass and none is counted
  std::string Lane;  // the client's address, or empty for a device's own lane
  std::string PersonId;
  std::string Cookie;        // the device cookie's value the request carries for the id
  bool KnownDevice = false;  // the cookie is valid: the attempt goes in its device's lane
};

// An attempt for an employee waits in the lane of its id and address; the administration's in the
// lane of its address under the one key of the password. An attempt that names no employee id,
// no code or no password can never pass (the anonymous test page posts its run so): it is
// refused without a query and is no failure.
AttemptType Attempt(const std::string& Path, const char* Refusal, const FieldsType& Fields,
                    const std::string& Client, HTTPInRequestClass* Request) {
  AttemptType Result;
  const HTTPQueryFieldListClass& List = RouteTakesForm(Path) ? Fields.Form : Fields.Query;
  if (Refusal == QuizaReasonAdminPasswordRefused) {
    if (!List.Get("AdminPassword").empty()) {
      Result.Key = QuizaServSignInThrottleClass::AdminKey();
      Result.Lane = Client;
    }
    return Result;
  }
  const std::string PersonId = List.Get("PersonId");
  if (PersonId.empty() || List.Get("PersonAuthCode").empty()) {
    return Result;
  }
  Result.Key = QuizaServSignInThrottleClass::PersonKey(PersonId);
  Result.Lane = Client;
  Result.PersonId = PersonId;
  Result.Cookie = QuizaServDeviceCookieClass::Find(
      HTTPHeaderFieldListGet(Request->GetHead().Fields, "Cookie"), PersonId);
  return Result;
}

// The turn an attempt holds in the throttle; ended with nothing learnt unless its check ended it.
class TurnType {
 public:
  TurnType(const std::string& Key, const std::string& Lane) : Key_(Key), Lane_(Lane) {}
  TurnType(const TurnType&) = delete;
  TurnType& operator=(const TurnType&) = delete;
  ~TurnType() {
    if (Held_) {
      QuizaServSignInThrottle().Release(Key_, Lane_);
    }
  }
  void Take() { Held_ = true; }
  void Passed() {
    if (Held_) {
      Held_ = false;
      QuizaServSignInThrottle().Passed(Key_, Lane_);
    }
  }
  void Failed() {
    if (Held_) {
      Held_ = false;
      QuizaServSignInThrottle().Failed(Key_, Lane_, QuizaServSignInThrottleClass::Clock::now());
    }
  }
  void Release() {
    if (Held_) {
      Held_ = false;
      QuizaServSignInThrottle().Release(Key_, Lane_);
    }
  }

 private:
  std::string Key_;
  std::string Lane_;
  bool Held_ = false;
};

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

// The anonymous test page and the administration read the test library and the settings only: a
// database that stops answering must not hold them up.
bool RouteNeedsDatabase(const std::string& Path) {
  return Path != QuizaPathTest && Path != QuizaPathAdminStatus && Path != QuizaPathAdminReload;
}

// Application replies carry access codes in their links and fields, and the error page repeats
// the URI: none of them is kept by a browser or a proxy.
void SetNoStore(HTTPOutResponceClass* Responce) {
  HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Cache-Control", "no-store");
}

// Sets the type and length of a prepared reply, sends the head and, unless the method is HEAD,
// the body.
bool SendBody(HTTPInRequestClass* Request, HTTPOutResponceClass* Responce, const std::string& Body,
              const char* ContentType) {
  SetNoStore(Responce);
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

platform::db::Connection* MainConnection() {
  return QuizaMainDataModule == nullptr ? nullptr : &QuizaMainDataModule->MainConnection;
}

// Runs the route (on the page thread, under the lock). A route that fails or raises while a
// statement of the database failed is answered as a database failure, whatever step it made fail;
// any other exception goes on to the dispatcher.
ReplyType RunRoute(HTTPInfoLogClass* Log, RouteFunction Route, const FieldsType& Fields) {
  platform::db::Connection* Db = MainConnection();
  const unsigned long FailuresBefore = Db == nullptr ? 0 : Db->FailureCount();
  const auto DatabaseFailed = [&] {
    if (Db == nullptr || Db->FailureCount() == FailuresBefore) {
      return false;
    }
    if (Log != nullptr) {
      Log->Write(("Database error: " + Db->LastFailure()).c_str());
    }
    return true;
  };
  ReplyType Reply;
  try {
    Reply = Route(Fields);
  } catch (...) {
    if (DatabaseFailed()) {
      return Error(QuizaReasonDatabaseFailed);
    }
    throw;
  }
  if (Reply.Kind == ReplyType::KindType::ErrorPage && !Reply.Stored && DatabaseFailed()) {
    return Error(QuizaReasonDatabaseFailed);
  }
  return Reply;
}

}  // namespace

platform::db::SessionLimits QuizaServSessionLimits() {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  platform::db::SessionLimits Limits;
  Limits.lockWaitMs = static_cast<int>(Timeouts.DbLockWaitMs);
  Limits.statementMs = static_cast<int>(Timeouts.DbStatementMs);
  Limits.connectMs = static_cast<int>(Timeouts.DbConnectMs);
  return Limits;
}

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
  SetNoStore(Responce);
  return HTTPSendTextResponce(Log, Request, Responce, 404, Page.c_str(), "text/html") == 0;
}

platform::XmlNode GetXslParamList(platform::XmlDocument& Doc) {
  platform::XmlNode Root = Doc.DocumentElement();
  // A walk of the root's children: an XPath query would set up its whole context every call.
  if (const platform::XmlNode Found = Root.FirstChildElement("SWebXMLParamList")) {
    return Found;
  }
  platform::XmlNode List = Doc.CreateElement("SWebXMLParamList");
  Root.AppendText("\n ");
  Root.AppendChild(List);
  Root.AppendText("\n");
  List.AppendText("\n ");
  return List;
}

platform::XmlNode AddXslParam(platform::XmlDocument& Doc, const std::string& Name,
                              const std::string& Value) {
  platform::XmlNode List = GetXslParamList(Doc);
  platform::XmlNode Param = Doc.CreateElement("SWebXMLParam_" + Name);
  const platform::XmlNode Text = Param.AppendText(Value);
  List.AppendText(" ");
  List.AppendChild(Param);
  List.AppendText("\n ");
  return Text;
}

bool ProcessTestResultAndStore(platform::XmlDocument& ActDoc,
                               const platform::XmlDocument& ResultDoc,
                               const platform::XmlDocument& TestDoc, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer) {
  return ProcessTestResult(ActDoc, ResultDoc, TestDoc, PersonId, TestId, TestContentVer, true);
}

bool ProcessTestResultAndStore(platform::XmlDocument& ActDoc,
                               const platform::XmlDocument& ResultDoc,
                               const platform::XmlDocument& TestDoc, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer,
                               std::string& Fault) {
  QuizaActRepeatType Repeat;
  Repeat.WindowSeconds = QuizaServRepeatedRunSeconds;
  return ProcessTestResult(ActDoc, ResultDoc, TestDoc, PersonId, TestId, TestContentVer, true,
                           Fault, &Repeat);
}

bool QuizaWebServAppProcess(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                            HTTPOutResponceClass* Responce, bool& Handled) {
  const HTTPHeaderLineRequestClass& Line = *Request->GetHead().GetLine();
  FieldsType Fields;
  std::string Path;
  // A static file does not depend on its query; an application page whose query the field
  // parser refuses is answered as if it had no fields.
  if (Line.HasQuery()) {
    try {
      HTTPInStreamWrapByDataClass Stream(Line.GetQuery(), Line.GetQueryLength());
      if (ParseQueryFields(Fields.Query, &Stream) != 0) {
        Fields.Query.clear();
      }
    } catch (...) {
      Fields.Query.clear();  // a malformed escape
    }
  }
  try {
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

  // An attempt whose employee id (or the administration password) has failed lately waits for
  // its turn before its code is checked, outside the lock: the other clients are served
  // meanwhile. A browser that signed in before goes in its device's own lane.
  using Throttle = QuizaServSignInThrottleClass;
  const char* Refusal = SignInRefusal(Path);
  const std::string Client = ClientAddress(Request);
  AttemptType Signing;
  if (Refusal != nullptr) {
    Signing = Attempt(Path, Refusal, Fields, Client, Request);
  }
  const auto OnPageThread = [&](const std::function<void()>& Job, bool NeedsDatabase = true) {
    return QuizaWebServPageThread().Run(
        Job, std::chrono::milliseconds(HTTPWebServGetTimeouts().AppLockMs),
        HTTPWebServStopRequested, NeedsDatabase);
  };
  if (!Signing.Cookie.empty()) {
    if (!QuizaServDeviceCookie().HasKey()) {
      // The key of a restarted server comes from the database, read on the page thread.
      QuizaWebServPageThreadClass::OutcomeType Loaded =
          QuizaWebServPageThreadClass::OutcomeType::Busy;
      try {
        Loaded = OnPageThread([] {
          if (platform::db::Connection* Db = MainConnection()) {
            QuizaServDeviceCookie().LoadKey(*Db);
          }
        });
      } catch (...) {
        // No key: the cookie is not known, and the attempt goes in its address's lane.
      }
      if (Loaded == QuizaWebServPageThreadClass::OutcomeType::Stopping) {
        Handled = true;
        return true;
      }
    }
    const std::string Device = QuizaServDeviceCookie().Check(
        Signing.PersonId, Signing.Cookie, QuizaServDeviceCookieClass::Clock::now());
    if (!Device.empty()) {
      Signing.Key = Throttle::DeviceKey(Device);
      Signing.Lane.clear();
      Signing.KnownDevice = true;
    }
  }
  TurnType Turn(Signing.Key, Signing.Lane);
  QuizaPersonAccessType Checked = QuizaPersonAccessType::Failed;
  bool WasChecked = false;
  std::string SetCookie;
  if (!Signing.Key.empty()) {
    Fields.SignInChecked = [&](QuizaPersonAccessType Outcome) {
      WasChecked = true;
      Checked = Outcome;
      switch (Outcome) {
        case QuizaPersonAccessType::Passed:
          Turn.Passed();
          if (!Signing.PersonId.empty() && !Signing.KnownDevice) {
            SetCookie = QuizaServDeviceCookie().SetCookieField(
                Signing.PersonId, QuizaServDeviceCookieClass::Clock::now());
          }
          break;
        case QuizaPersonAccessType::Refused:
          Turn.Failed();
          break;
        case QuizaPersonAccessType::UnknownPerson:  // counted on the address below
        case QuizaPersonAccessType::Failed:         // the database failed: nothing was learnt
          Turn.Release();
          break;
      }
    };
  }

  ReplyType Reply;
  bool Go = true;
  if (!Signing.Key.empty()) {
    switch (
        QuizaServSignInThrottle().AwaitTurn(Signing.Key, Signing.Lane, HTTPWebServStopRequested)) {
      case Throttle::WaitResult::Turn:
        Turn.Take();
        break;
      case Throttle::WaitResult::Busy:
        Go = false;
        Reply = Error(QuizaReasonServerBusy);  // never told as a wrong code: it was not checked
        break;
      case Throttle::WaitResult::Woken:
        // The server stops: the connection is being closed, nothing is done for it.
        Handled = true;
        return true;
    }
  }
  if (Go) {
    try {
      const std::function<void()> Page = [&] {
        // The device cookies' key is made on the first sign-in that may need it, before the page
        // (whose database failures tell its reply).
        if (!Signing.PersonId.empty() && !QuizaServDeviceCookie().HasKey()) {
          if (platform::db::Connection* Db = MainConnection()) {
            QuizaServDeviceCookie().LoadKey(*Db);
          }
        }
        Reply = RunRoute(Log, Route, Fields);
      };
      switch (OnPageThread(Page, RouteNeedsDatabase(Path))) {
        case QuizaWebServPageThreadClass::OutcomeType::Stopping:
          // The connection is being closed: nothing is done or stored for it.
          Handled = true;
          return true;
        case QuizaWebServPageThreadClass::OutcomeType::Busy:
          Reply = Error(QuizaReasonServerBusy);
          break;
        case QuizaWebServPageThreadClass::OutcomeType::Done:
          break;
      }
    } catch (...) {
      // Nothing was sent; the connection thread ends the connection.
      Handled = true;
      return true;
    }
  }
  Turn.Release();
  if (WasChecked && Checked == QuizaPersonAccessType::UnknownPerson) {
    // An id that names no employee is counted on the address, and its refusal is told at the
    // address's turn, one connection of the address at a time: trying one id after another goes
    // no faster than guessing one's code, however many connections ask.
    const std::string Address = Throttle::AddressKey(Client);
    switch (QuizaServSignInThrottle().AwaitTurn(Address, std::string(), HTTPWebServStopRequested)) {
      case Throttle::WaitResult::Turn:
        QuizaServSignInThrottle().Failed(Address, std::string(), Throttle::Clock::now());
        break;
      case Throttle::WaitResult::Busy:
        Checked = QuizaPersonAccessType::Failed;  // not told: no refusal row either
        Reply = Error(QuizaReasonServerBusy);
        break;
      case Throttle::WaitResult::Woken:
        Handled = true;
        return true;
    }
  }
  if (WasChecked && (Checked == QuizaPersonAccessType::Refused ||
                     Checked == QuizaPersonAccessType::UnknownPerson)) {
    LogRefusedSignIn(Client, Path, Refusal);
  }
  if (!SetCookie.empty()) {
    HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Set-Cookie", SetCookie.c_str());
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
