#include "server/app/QuizaWebServApp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestDocCache.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "core/QuizaXslCache.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestResult.h"
#include "http/HTTPField.h"
#include "http/HTTPMethod.h"
#include "http/HTTPStatus.h"
#include "http/HTTPStream.h"
#include "http/HTTPText.h"
#include "http/HTTPURIPath.h"
#include "platform/base/FreedMemory.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaPersonPagePieces.h"
#include "server/app/QuizaPublicTestPages.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServKnownAddress.h"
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
  enum class KindType { Html, PlainText, ErrorPage, Pieces, Kept };
  KindType Kind = KindType::ErrorPage;
  // The page, the text or the reason (UTF-8); the page of pieces, once made, as it is sent.
  std::string Text;
  bool Stored = false;  // an act was stored: whatever failed after, it is told as such
  // An employee's page of many acts, made after the lock on the connection's thread (and let go
  // once made: its place with it).
  std::shared_ptr<QuizaPersonPagePiecesClass> Pieces;
  // A page kept as it is sent (the anonymous test page), shared with the other requests for it.
  std::shared_ptr<const std::string> KeptPage;
};

ReplyType MakeReply(ReplyType::KindType Kind, std::string Text) {
  ReplyType Made;
  Made.Kind = Kind;
  Made.Text = std::move(Text);
  return Made;
}
ReplyType Html(std::string Text) {
  return MakeReply(ReplyType::KindType::Html, std::move(Text));
}
ReplyType Plain(std::string Text) {
  return MakeReply(ReplyType::KindType::PlainText, std::move(Text));
}
ReplyType Error(const char* Reason) {
  return MakeReply(ReplyType::KindType::ErrorPage, Reason);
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
  // His acts are read first with a limit of one more than a piece: a page of no more is made of
  // them at once, in the queries of any page. A page of more is counted by the key of his acts
  // and read in pieces after this page job, each under the lock, so that the other pages go on
  // between them.
  std::optional<platform::db::Dataset> Few;
  if (!ReadPersonActsUpTo(PersonId, QuizaPersonPagePieceActs(), Few)) {
    return Error(QuizaReasonPersonInfoFailed);
  }
  if (Few) {
    if (!BuildPersonInfoXml(Doc, PersonId, *Few)) {
      return Error(QuizaReasonPersonInfoFailed);
    }
    return TransformForPerson(Doc, "qzpsn2html.xsl", PersonId, PersonAuthCode);
  }
  QuizaPersonActsReaderClass Acts;
  const QuizaPersonActsReaderClass::BeginType Bounds = Acts.Begin(PersonId);
  if (Bounds == QuizaPersonActsReaderClass::BeginType::Failed) {
    return Error(QuizaReasonPersonInfoFailed);
  }
  if (Bounds == QuizaPersonActsReaderClass::BeginType::Unbounded ||
      Acts.Count() <= static_cast<long long>(QuizaPersonPagePieceActs())) {
    // Numbers the reader cannot bound (they are read as they always were), or acts deleted
    // since the first read.
    if (!BuildPersonInfoXml(Doc, PersonId)) {
      return Error(QuizaReasonPersonInfoFailed);
    }
    return TransformForPerson(Doc, "qzpsn2html.xsl", PersonId, PersonAuthCode);
  }
  // While the pages of many acts take every place, another such page is told so before anything
  // more is read.
  if (!QuizaPersonPagePiecesClass::PlaceFree()) {
    return Error(QuizaReasonServerBusy);
  }
  if (!BuildPersonInfoXml(Doc, PersonId, false)) {
    return Error(QuizaReasonPersonInfoFailed);
  }
  // The stylesheet as it is now: a reload meanwhile leaves this page its own.
  std::shared_ptr<const platform::XslStylesheet> Sheet = GetCompiledStylesheet("qzpsn2html.xsl");
  if (!Sheet) {
    return Error(QuizaReasonTransformFailed);
  }
  AddXslParam(Doc, "PersonId", PersonId);
  AddXslParam(Doc, "PersonAuthCode", PersonAuthCode);
  ReplyType Page = MakeReply(ReplyType::KindType::Pieces, "");
  Page.Pieces = QuizaPersonPagePiecesClass::Begin(std::move(Doc), std::move(Acts), std::move(Sheet),
                                                  PersonId, PersonAuthCode);
  if (!Page.Pieces) {
    // As many such pages as are made at once are being made.
    return Error(QuizaReasonServerBusy);
  }
  return Page;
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

// The test in the version an act was made of. Scoring and the act view only read it: the kept
// parse serves them without a copy. Without one, Refusal is the error page that says why.
std::shared_ptr<const platform::XmlDocument> ParsedTestVersion(const std::string& TestId,
                                                               const std::string& TestContentVer,
                                                               ReplyType& Refusal) {
  std::string Path;
  if (!GetTestVersionFilePath(Path, TestId, TestContentVer)) {
    Refusal = Error(QuizaReasonTestNotFound);
    return nullptr;
  }
  std::shared_ptr<const platform::XmlDocument> TestDoc = GetParsedTestDocument(Path);
  if (!TestDoc) {
    Refusal = Error(QuizaReasonTestFileNotLoaded);
  }
  return TestDoc;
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
  ReplyType Refusal;
  const std::shared_ptr<const platform::XmlDocument> TestDoc =
      ParsedTestVersion(TestId, TestContentVer, Refusal);
  if (!TestDoc) {
    return Refusal;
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
                         : MakeReply(ReplyType::KindType::ErrorPage,
                                     std::string(QuizaReasonScoringFailed) + ": " + Fault);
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
  ReplyType Refusal;
  const std::shared_ptr<const platform::XmlDocument> TestDoc =
      ParsedTestVersion(TestId, TestContentVer, Refusal);
  if (!TestDoc) {
    return Refusal;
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
  // The same for everyone: made once for the file's version and kept.
  QuizaPublicTestPageFault Fault = QuizaPublicTestPageFault::None;
  std::shared_ptr<const std::string> Page = GetPublicTestPage(Path, Fault);
  if (!Page) {
    return Error(Fault == QuizaPublicTestPageFault::NotLoaded ? QuizaReasonTestFileNotLoaded
                                                              : QuizaReasonTransformFailed);
  }
  ReplyType Reply = MakeReply(ReplyType::KindType::Kept, "");
  Reply.KeptPage = std::move(Page);
  return Reply;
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

// The error page's heading as the status it goes with (a failed database is 503).
constexpr const char* ErrorPageTitle404 = "File not found!";
constexpr const char* ErrorPageTitle503 = "Service Unavailable";
constexpr const char* ErrorPageTitle400 = "Bad Request";
constexpr const char* ErrorPageTemplate =
    "<html>\r\n"
    "<head>\r\n"
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
    "<title>%t</title>\r\n"
    "</head>\r\n"
    "\r\n"
    "<body>\r\n"
    "<h1><b>%c</b> %r</b></h1><br/>\r\n"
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

// The request of an application page.
struct PageRequestType {
  std::string Path;
  RouteFunction Route = nullptr;
  FieldsType Fields;
  // A posted run's form as its bytes came (windows-1251): a run not stored goes back in them.
  HTTPQueryFieldListClass PostedRun;
  std::string Client;  // the client's address
};

enum class ReadOutcomeType {
  Page,            // an application page, its fields read
  NotApplication,  // for the archive and file processors
  Refused,         // a malformed path, or a form that could not be read
  MalformedForm,   // a form whose data is no form (a bad escape, a NUL, a stray "="): the
                   // client's fault, answered as a bad request
  TooLarge         // a form longer than the server reads
};

// Step 1: the route, the query's fields and, for the pages that take one, the form.
ReadOutcomeType ReadPageRequest(HTTPInRequestClass* Request, PageRequestType& Page) {
  const HTTPHeaderLineRequestClass& Line = *Request->GetHead().GetLine();
  // A static file does not depend on its query; an application page whose query the field
  // parser refuses is answered as if it had no fields.
  if (Line.HasQuery()) {
    try {
      HTTPInStreamWrapByDataClass Stream(Line.GetQuery(), Line.GetQueryLength());
      if (ParseQueryFields(Page.Fields.Query, &Stream) != 0) {
        Page.Fields.Query.clear();
      }
    } catch (...) {
      Page.Fields.Query.clear();  // a malformed escape
    }
  }
  try {
    Page.Path = Line.GetDecodedPath();
  } catch (...) {
    return ReadOutcomeType::Refused;  // a malformed escape
  }
  if (!HTTPCheckURIPath(Page.Path)) {
    return ReadOutcomeType::Refused;
  }
  if (!HTTPMethodIsSupported(Line.GetMethod())) {
    return ReadOutcomeType::NotApplication;
  }
  Page.Route = FindRoute(Page.Path);
  if (Page.Route == nullptr) {
    return ReadOutcomeType::NotApplication;
  }
  ConvertFromPageEncoding(Page.Fields.Query);
  if (RouteTakesForm(Page.Path)) {
    // Nothing of a form that is refused is used.
    try {
      const int Result = Request->ReadFormFields();
      if (Result == 102) {
        return ReadOutcomeType::TooLarge;  // nothing of it is read
      }
      if (Result >= 201 && Result <= 203) {
        return ReadOutcomeType::MalformedForm;
      }
      if (Result != 0) {
        return ReadOutcomeType::Refused;  // the body did not come whole
      }
    } catch (...) {
      return ReadOutcomeType::MalformedForm;  // a malformed escape, or an escaped NUL
    }
    Page.Fields.Form = std::move(Request->GetFormFields());
    if (Page.Path == QuizaPathPersonTestResult) {
      Page.PostedRun = Page.Fields.Form;
    }
    ConvertFromPageEncoding(Page.Fields.Form);
  }
  Page.Client = ClientAddress(Request);
  return ReadOutcomeType::Page;
}

// The pages' turns go round the clients' addresses.
QuizaWebServPageThreadClass::OutcomeType OnPageThread(const std::function<void()>& Job,
                                                      const std::string& Client,
                                                      bool NeedsDatabase = true) {
  return QuizaWebServPageThread().Run(Job,
                                      std::chrono::milliseconds(HTTPWebServGetTimeouts().AppLockMs),
                                      HTTPWebServStopRequested, NeedsDatabase, Client);
}

// The turn an attempt holds in one key of the throttle; ended with nothing learnt unless its
// check ended it.
class TurnType {
 public:
  TurnType() = default;
  TurnType(const TurnType&) = delete;
  TurnType& operator=(const TurnType&) = delete;
  ~TurnType() { Release(); }
  void Take(const std::string& Key, const std::string& Lane) {
    Key_ = Key;
    Lane_ = Lane;
    Held_ = true;
  }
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

// Who an attempt signs in as, where it waits for its turns before its check, and what the check
// found.
struct AttemptType {
  // A check that can pass: it waits for its turn and its outcome counts. An attempt that names
  // no employee id, no code or no password can never pass (the anonymous test page posts its
  // run so): it is refused without a query and is no failure.
  bool Counted = false;
  bool Admin = false;
  std::string PersonId;
  std::string Secret;  // the code or the password it carries
  std::string Client;
  std::string Key;
  std::string Lane;
  bool Own = false;          // it proves an earlier right sign-in with the same secret
  bool CookieValid = false;  // its device cookie holds: no new one is set
  // A shared lane of an employee id: the client address's failures across all ids bound it
  // too, so that trying codes on many ids goes no faster than on one.
  bool AddressBound = false;
  TurnType IdTurn;
  TurnType AddressTurn;

  bool Checked = false;
  QuizaPersonAccessType Outcome = QuizaPersonAccessType::Failed;
  // A passed check without a valid cookie gets a new one, made after the page: its signing
  // needs no database and so does not hold up the pages waiting for the page thread.
  bool SetCookie = false;
};

// Step 2: the lane the attempt waits in. An employee's attempt goes in a lane of its own when it
// proves an earlier right sign-in with the code it carries (a valid device cookie, or an address
// known for the id); otherwise in its address's shared lane of the id. The administration's goes
// in its address's lane of the password, or its own with a valid administration cookie. False
// when the server stops meanwhile.
bool PlaceAttempt(const PageRequestType& Page, HTTPInRequestClass* Request, AttemptType& Signing) {
  using Throttle = QuizaServSignInThrottleClass;
  using Cookie = QuizaServDeviceCookieClass;
  const char* Refusal = SignInRefusal(Page.Path);
  if (Refusal == nullptr) {
    return true;
  }
  const HTTPQueryFieldListClass& List =
      RouteTakesForm(Page.Path) ? Page.Fields.Form : Page.Fields.Query;
  const std::string CookieField = HTTPHeaderFieldListGet(Request->GetHead().Fields, "Cookie");
  const Cookie::Clock::time_point Now = Cookie::Clock::now();
  Signing.Client = Page.Client;
  Signing.Lane = Page.Client;
  if (Refusal == QuizaReasonAdminPasswordRefused) {
    Signing.Secret = Page.Fields.Form.Get("AdminPassword");
    if (Signing.Secret.empty()) {
      return true;
    }
    Signing.Counted = true;
    Signing.Admin = true;
    Signing.Key = Throttle::AdminKey();
    // The administration needs no database: its cookie is known with a key read before.
    const std::string Device = QuizaServDeviceCookie().Check(
        Cookie::AdminSubject(), Signing.Secret, Cookie::Find(CookieField, Cookie::AdminName), Now);
    if (!Device.empty()) {
      Signing.Lane = Throttle::DeviceLane(Device);
      Signing.Own = Signing.CookieValid = true;
    }
    return true;
  }
  Signing.PersonId = List.Get("PersonId");
  Signing.Secret = List.Get("PersonAuthCode");
  if (Signing.PersonId.empty() || Signing.Secret.empty()) {
    return true;
  }
  Signing.Counted = true;
  Signing.Key = Throttle::PersonKey(Signing.PersonId);
  Signing.AddressBound = true;
  const std::string Carried = Cookie::Find(CookieField, Cookie::Name(Signing.PersonId));
  // The known addresses matter only to an attempt that would wait in a shared lane.
  const bool WouldWait = QuizaServSignInThrottle().Failing(Signing.Key) ||
                         QuizaServSignInThrottle().Failing(Throttle::AddressKey(Page.Client));
  if ((!Carried.empty() || WouldWait) && !QuizaServDeviceCookie().HasKey()) {
    // A restarted server reads the key from the database at most once a minute; without it the
    // attempt waits in its address's lane.
    QuizaWebServPageThreadClass::OutcomeType Read = QuizaWebServPageThreadClass::OutcomeType::Busy;
    try {
      Read = OnPageThread([&] { QuizaServLoadDeviceCookieKey(); }, Page.Client);
    } catch (...) {
      // Nothing known: the attempt goes in its address's lane.
    }
    if (Read == QuizaWebServPageThreadClass::OutcomeType::Stopping) {
      return false;
    }
  }
  // The id's known addresses, by key and at most once a minute, on this thread: no page waits
  // for them.
  std::string Failure;
  if (WouldWait && QuizaServKnownAddress().Stale(Signing.PersonId) &&
      !QuizaServKnownAddress().Read(Signing.PersonId, Now, &Failure) && !Failure.empty()) {
    AppendLogMessage("Known sign-in addresses not read: " + Failure);
  }
  const std::string Subject = Cookie::PersonSubject(Signing.PersonId);
  if (!Carried.empty()) {
    const std::string Device = QuizaServDeviceCookie().Check(Subject, Signing.Secret, Carried, Now);
    if (!Device.empty()) {
      Signing.Lane = Throttle::DeviceLane(Device);
      Signing.Own = Signing.CookieValid = true;
      Signing.AddressBound = false;
      return true;
    }
  }
  if (WouldWait &&
      QuizaServKnownAddress().Knows(Signing.PersonId, Page.Client,
                                    QuizaServDeviceCookie().Digest(Subject, Signing.Secret), Now)) {
    Signing.Lane = Throttle::KnownAddressLane(Page.Client);
    Signing.Own = true;
    Signing.AddressBound = false;
  }
  return true;
}

enum class TurnOutcomeType { Go, Busy, Stopping };

// Step 3: the attempt waits for its turn in its lane, and an attempt in a shared lane of an
// employee id then for its address's turn. No query runs for an attempt that gets no turn.
TurnOutcomeType AwaitTurns(AttemptType& Signing) {
  using Throttle = QuizaServSignInThrottleClass;
  if (!Signing.Counted) {
    return TurnOutcomeType::Go;
  }
  const auto Await = [](const std::string& Key, const std::string& Lane, bool Own, TurnType& Turn) {
    switch (QuizaServSignInThrottle().AwaitTurn(Key, Lane, Own, HTTPWebServStopRequested)) {
      case Throttle::WaitResult::Turn:
        Turn.Take(Key, Lane);
        return TurnOutcomeType::Go;
      case Throttle::WaitResult::Busy:
        return TurnOutcomeType::Busy;
      case Throttle::WaitResult::Woken:
        break;
    }
    return TurnOutcomeType::Stopping;
  };
  const TurnOutcomeType Id = Await(Signing.Key, Signing.Lane, Signing.Own, Signing.IdTurn);
  if (Id != TurnOutcomeType::Go || !Signing.AddressBound) {
    return Id;
  }
  const TurnOutcomeType Address =
      Await(Throttle::AddressKey(Signing.Client), Signing.PersonId, false, Signing.AddressTurn);
  if (Address != TurnOutcomeType::Go) {
    Signing.IdTurn.Release();  // the id's next attempt need not wait for this one's reply
  }
  return Address;
}

// What the check found ends the attempt's turns at once, so that the attempts waiting behind a
// passed check go meanwhile; the address's turn first, so that the attempt the id's turn goes to
// next finds it free and hands nothing on twice. An id that names no employee is answered and
// counted as a wrong code, so that the replies tell nothing of which ids exist.
void TakeCheck(AttemptType& Signing, QuizaPersonAccessType Outcome) {
  Signing.Checked = true;
  Signing.Outcome = Outcome;
  switch (Outcome) {
    case QuizaPersonAccessType::Passed:
      Signing.AddressTurn.Passed();
      Signing.IdTurn.Passed();
      Signing.SetCookie = !Signing.CookieValid;
      break;
    case QuizaPersonAccessType::Refused:
    case QuizaPersonAccessType::UnknownPerson:
      Signing.AddressTurn.Failed();
      Signing.IdTurn.Failed();
      break;
    case QuizaPersonAccessType::Failed:  // the database failed: nothing was learnt
      Signing.AddressTurn.Release();
      Signing.IdTurn.Release();
      break;
  }
}

// The address of a right sign-in is known for the id from now on: noted in memory, and written
// to the database later by a thread of its own (at most once a day for the same code).
void RememberAddress(const AttemptType& Signing) {
  platform::db::Connection* Db = MainConnection();
  if (Signing.Admin || !Signing.Checked || Signing.Outcome != QuizaPersonAccessType::Passed ||
      Db == nullptr) {
    return;
  }
  const std::string Digest = QuizaServDeviceCookie().Digest(
      QuizaServDeviceCookieClass::PersonSubject(Signing.PersonId), Signing.Secret);
  // The connection's own values: a login typed at the start is not among the kept ones.
  QuizaServKnownAddress().Remember(Db->params(), Db->limits(), Signing.PersonId, Signing.Client,
                                   Digest, QuizaServKnownAddressClass::Clock::now());
}

enum class PageOutcomeType { Made, Stopping, Raised };

// One employee's acts, read for his page in pieces, each a job of the page thread under the lock:
// the other pages' jobs come between them. False when the server stops meanwhile; a failed read
// or a turn that does not come leaves the reply the error page.
bool ReadActsInPieces(ReplyType& Reply, const std::string& Client) {
  using StepType = QuizaPersonActsReaderClass::StepType;
  for (;;) {
    StepType Step = StepType::Failed;
    switch (OnPageThread([&Reply, &Step] { Step = Reply.Pieces->ReadActs(); }, Client)) {
      case QuizaWebServPageThreadClass::OutcomeType::Stopping:
        return false;
      case QuizaWebServPageThreadClass::OutcomeType::Busy:
        Reply = Error(QuizaReasonServerBusy);
        return true;
      case QuizaWebServPageThreadClass::OutcomeType::Done:
        break;
    }
    switch (Step) {
      case StepType::Done:
        return true;
      case StepType::Failed:
        Reply = Error(QuizaReasonPersonInfoFailed);
        return true;
      case StepType::More:
        break;
    }
    QuizaCallPersonPageReadHook();
  }
}

// Step 4: the page, made on the page thread under the lock; a sign-in's check tells its outcome
// as soon as it is known.
PageOutcomeType MakePage(HTTPInfoLogClass* Log, PageRequestType& Page, AttemptType& Signing,
                         ReplyType& Reply) {
  if (Signing.Counted) {
    Page.Fields.SignInChecked = [&Signing](QuizaPersonAccessType Outcome) {
      TakeCheck(Signing, Outcome);
    };
  }
  try {
    const std::function<void()> Job = [&] {
      // The device cookies' key is made on the first sign-in that may need it, before the page
      // (whose database failures tell its reply).
      if (!Signing.PersonId.empty() && !QuizaServDeviceCookie().HasKey()) {
        QuizaServLoadDeviceCookieKey();
      }
      Reply = RunRoute(Log, Page.Route, Page.Fields);
      RememberAddress(Signing);
    };
    switch (OnPageThread(Job, Page.Client, RouteNeedsDatabase(Page.Path))) {
      case QuizaWebServPageThreadClass::OutcomeType::Stopping:
        // The connection is being closed: nothing is done or stored for it.
        return PageOutcomeType::Stopping;
      case QuizaWebServPageThreadClass::OutcomeType::Busy:
        Reply = Error(QuizaReasonServerBusy);
        break;
      case QuizaWebServPageThreadClass::OutcomeType::Done:
        break;
    }
    if (Reply.Kind == ReplyType::KindType::Pieces && !ReadActsInPieces(Reply, Page.Client)) {
      return PageOutcomeType::Stopping;
    }
    if (Reply.Kind == ReplyType::KindType::Pieces) {
      // Here, on the connection's thread, outside the lock and off the page thread: the other
      // pages are made meanwhile. Its place is given back once the page is made: sent, it holds
      // its text alone, as any page, and a client that takes it slowly keeps no one else waiting.
      const QuizaPersonPagePiecesClass::OutcomeType Made =
          Reply.Pieces->Make(Reply.Text, HTTPWebServStopRequested);
      Reply.Pieces.reset();
      switch (Made) {
        case QuizaPersonPagePiecesClass::OutcomeType::Stopping:
          return PageOutcomeType::Stopping;
        case QuizaPersonPagePiecesClass::OutcomeType::Failed:
          Reply = Error(QuizaReasonTransformFailed);
          break;
        case QuizaPersonPagePiecesClass::OutcomeType::Made:
          break;
      }
    }
  } catch (...) {
    return PageOutcomeType::Raised;
  }
  return PageOutcomeType::Made;
}

// Step 5: a refused check is a row of the log, a passed one sets its device cookie.
void AccountAttempt(const PageRequestType& Page, const AttemptType& Signing,
                    HTTPOutResponceClass* Responce) {
  if (Signing.Checked && (Signing.Outcome == QuizaPersonAccessType::Refused ||
                          Signing.Outcome == QuizaPersonAccessType::UnknownPerson)) {
    LogRefusedSignIn(Page.Client, Page.Path, SignInRefusal(Page.Path));
  }
  if (Signing.SetCookie) {
    using Cookie = QuizaServDeviceCookieClass;
    const std::string Field =
        Signing.Admin
            ? QuizaServDeviceCookie().SetCookieField(Cookie::AdminName, Cookie::AdminSubject(),
                                                     Signing.Secret, Cookie::Clock::now())
            : QuizaServDeviceCookie().SetCookieField(Cookie::Name(Signing.PersonId),
                                                     Cookie::PersonSubject(Signing.PersonId),
                                                     Signing.Secret, Cookie::Clock::now());
    if (!Field.empty()) {
      HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Set-Cookie", Field.c_str());
    }
  }
}

// Step 6: the reply. A posted run that the server could not take now (its check got no turn in
// time, or the database was held past the server's wait) is answered "503" with the time to send
// it again: the test page keeps the answers and sends them again by itself; the reply's own page,
// for a browser without the page's script, carries them with a button to send them again. The
// same run sent again is stored once.
bool SendReply(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
               const PageRequestType& Page, const ReplyType& Reply) {
  const bool NotTaken =
      Reply.Kind == ReplyType::KindType::ErrorPage && !Reply.Stored &&
      (Reply.Text == QuizaReasonServerBusy || Reply.Text == QuizaReasonDatabaseFailed);
  if (Page.Path == QuizaPathPersonTestResult && NotTaken) {
    const int Retry = QuizaServRetryAfterSeconds(Reply.Text);
    const std::string Body = MakeRunNotStoredPage(Page.PostedRun, Reply.Text, Retry);
    SetNoStore(Responce);
    HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Retry-After",
                           std::to_string(Retry).c_str());
    return HTTPSendTextResponce(Log, Request, Responce, 503, Body.c_str(), "text/html") == 0;
  }
  switch (Reply.Kind) {
    case ReplyType::KindType::Html:
      return SendXslHtml(Log, Request, Responce, Reply.Text);
    case ReplyType::KindType::Pieces:
      return SendBody(Request, Responce, Reply.Text, "text/html");
    case ReplyType::KindType::Kept:
      return SendBody(Request, Responce, *Reply.KeptPage, "text/html");
    case ReplyType::KindType::PlainText:
      return SendPlainText(Log, Request, Responce, Reply.Text);
    case ReplyType::KindType::ErrorPage:
      break;
  }
  // A busy server or a failed database is no missing page: the client (a browser, a balancer,
  // a script) is told to come again.
  return SendAppErrorPage(Log, Request, Responce, Reply.Text, NotTaken ? 503 : 404);
}

// A page of megabytes (an employee's own page with tens of thousands of acts) leaves the memory
// of its documents free but kept by the allocator, many times the page: it goes back to the system
// once the reply is sent, so that one such page leaves the others no memory behind.
// Giving memory back walks the whole heap: at most once a second, so that clients looping on large
// pages do not make every reply pay for it.
void GiveBackLargePage(ReplyType& Reply) {
  constexpr std::size_t LargePage = 1 << 20;
  constexpr std::chrono::seconds Every(1);
  static std::atomic<std::chrono::steady_clock::rep> Last{0};
  if (Reply.Text.size() < LargePage) {
    return;
  }
  std::string().swap(Reply.Text);
  const auto Now = std::chrono::steady_clock::now().time_since_epoch().count();
  auto Before = Last.load();
  if (Now - Before <
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(Every).count() ||
      !Last.compare_exchange_strong(Before, Now)) {
    return;
  }
  platform::GiveBackFreedMemory();
}

}  // namespace

void QuizaServLoadDeviceCookieKey() {
  platform::db::Connection* Db = MainConnection();
  if (Db != nullptr) {
    // The known addresses are read from the same database, on a connection of their own.
    QuizaServKnownAddress().SetDatabase(Db->params(), Db->limits());
  }
  std::string Failure;
  if (Db != nullptr && !QuizaServDeviceCookie().LoadKey(*Db, &Failure) && !Failure.empty()) {
    AppendLogMessage("Device cookie key not loaded: " + Failure);
  }
}

platform::db::SessionLimits QuizaServSessionLimits() {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  platform::db::SessionLimits Limits;
  Limits.lockWaitMs = static_cast<int>(std::min(Timeouts.DbLockWaitMs, QuizaServPageLockWaitMs));
  Limits.statementMs = static_cast<int>(Timeouts.DbStatementMs);
  Limits.connectMs = static_cast<int>(Timeouts.DbConnectMs);
  return Limits;
}

std::string MakeAppErrorPage(const std::string& URI, const std::string& Reason, int Status) {
  std::string Template = platform::Utf8ToCp1251(ErrorPageTemplate, platform::Unmappable::Question) +
                         std::string(600, ' ') + "\r\n";
  const auto Put = [&Template](const char* Mark, const std::string& Text) {
    Template.replace(Template.find(Mark), 2, Text);
  };
  Put("%t", Status == 503   ? ErrorPageTitle503
            : Status == 400 ? ErrorPageTitle400
                            : ErrorPageTitle404);
  Put("%c", std::to_string(Status));
  Put("%r", HTTPStatusText(Status));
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

// A browser sends a form's values back in the page's encoding with every line break as CR LF,
// and cannot hold a NUL (it reads one as U+FFFD): a value with a NUL or a lone CR or LF would come
// back as another run, so such a form is not carried.
namespace {
bool BrowserSendsBackAsPosted(const std::string& Value) {
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const char C = Value[I];
    if (C == '\0' || (C == '\r' && (I + 1 == Value.size() || Value[I + 1] != '\n')) ||
        (C == '\n' && (I == 0 || Value[I - 1] != '\r'))) {
      return false;
    }
  }
  return true;
}
}  // namespace

std::string MakeRunNotStoredPage(const HTTPQueryFieldListClass& Form, const std::string& Reason,
                                 int RetrySeconds) {
  // The values are the posted windows-1251 bytes between single quotes, where only "&" and "'"
  // need a reference: the page is windows-1251 too, so every other byte reads back as itself, and
  // a run's XML (double quotes and angle brackets) comes back at its own size.
  const auto Quoted = [](const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size());
    for (const char C : Text) {
      if (C == '&') {
        Out += "&amp;";
      } else if (C == '\'') {
        Out += "&#39;";
      } else {
        Out += C;
      }
    }
    return Out;
  };
  const auto Cp1251 = [](const std::string& Text) {
    return platform::Utf8ToCp1251(Text, platform::Unmappable::CharRef);
  };
  std::string Fields;
  std::size_t Posted = 0;
  bool SentBackAsPosted = true;
  for (const char* Name :
       {"TestId", "TestContentVer", "PersonId", "PersonAuthCode", "TestResult"}) {
    const std::string Value = Form.Get(Name);
    if (!Value.empty()) {
      Posted += Value.size();
      SentBackAsPosted = SentBackAsPosted && BrowserSendsBackAsPosted(Value);
      Fields += "<input type=\"hidden\" name=\"" + std::string(Name) + "\" value='" +
                Quoted(Value) + "'>\r\n";
    }
  }
  // A form of references alone would come back five times its size: such a one is not carried.
  const bool Carried = SentBackAsPosted && Fields.size() <= 2 * Posted + 4096;
  std::string Page = Cp1251(
      "<html>\r\n"
      "<head>\r\n"
      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
      "<title>" +
      std::string(QuizaRunNotStoredTitle) +
      "</title>\r\n"
      "</head>\r\n"
      "\r\n"
      "<body>\r\n"
      "<h1>" +
      QuizaRunNotStoredTitle + "</h1>\r\n<p>" +
      (Carried ? QuizaRunNotStoredText : QuizaRunNotCarriedText) + "</p>\r\n");
  if (Carried) {
    Page += Cp1251("<p>" + std::string(QuizaRunSendAgainText) + " " + std::to_string(RetrySeconds) +
                   " " + QuizaRunSendAgainNote +
                   "</p>\r\n"
                   "<form id=\"qz-run-again\" method=\"post\" action=\"" +
                   QuizaPathPersonTestResult + "\">\r\n");
    Page += Fields;
    Page += Cp1251("<button type=\"submit\">" + std::string(QuizaRunSendAgainButton) +
                   "</button>\r\n"
                   "</form>\r\n");
  }
  Page += Cp1251("<p>Дополнительная информация об ошибке: " + HTTPText2HTMLStr(Reason.c_str()) +
                 "</p>\r\n"
                 "</body>\r\n"
                 "</html>\r\n");
  return Page;
}

int QuizaServRetryAfterSeconds(const std::string& Reason) {
  const HTTPWebServTimeoutsType Timeouts = HTTPWebServGetTimeouts();
  const auto Seconds = [](std::uint32_t Ms) { return static_cast<int>((Ms + 999) / 1000); };
  if (Reason == QuizaReasonDatabaseFailed) {
    return 1;
  }
  return std::clamp(Seconds(Timeouts.AppLockMs), 1, 10);
}

std::string MakeXslHtmlPage(const std::string& Html) {
  std::string Page = platform::Utf8ToCp1251(Html, platform::Unmappable::CharRef);
  const std::size_t At = Page.find(QuizaXsltMetaTag);
  if (At != std::string::npos) {
    Page.replace(At, std::strlen(QuizaXsltMetaTag), QuizaServMetaTag);
  }
  return Page;
}

bool SendXslHtml(HTTPInfoLogClass*, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
                 const std::string& Html) {
  return SendBody(Request, Responce, MakeXslHtmlPage(Html), "text/html");
}

bool SendPlainText(HTTPInfoLogClass*, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
                   const std::string& Text) {
  return SendBody(Request, Responce, platform::Utf8ToCp1251(Text, platform::Unmappable::Question),
                  "text/plain; charset=windows-1251");
}

bool SendAppErrorPage(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                      HTTPOutResponceClass* Responce, const std::string& Reason, int Status) {
  const std::string Page = MakeAppErrorPage(Request->GetHead().GetLine()->GetURI(), Reason, Status);
  SetNoStore(Responce);
  if (Status == 503) {
    HTTPHeaderFieldListSet(Responce->GetHead().Fields, "Retry-After",
                           std::to_string(QuizaServRetryAfterSeconds(Reason)).c_str());
  }
  return HTTPSendTextResponce(Log, Request, Responce, Status, Page.c_str(), "text/html") == 0;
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
  PageRequestType Page;
  switch (ReadPageRequest(Request, Page)) {
    case ReadOutcomeType::Refused:
      return false;
    case ReadOutcomeType::MalformedForm:
      Handled = true;
      return SendAppErrorPage(Log, Request, Responce, QuizaReasonResultMissing, 400);
    case ReadOutcomeType::TooLarge: {
      // The client's fault, told as such: a form longer than any the pages take.
      const std::string Body = HTTPStatusText(413) + "\r\n";
      Handled = true;
      return HTTPSendTextResponce(Log, Request, Responce, 413, Body.c_str(), "text/plain") == 0;
    }
    case ReadOutcomeType::NotApplication:
      return true;
    case ReadOutcomeType::Page:
      break;
  }
  // An attempt waits for its turn before its code is checked, outside the lock: the other
  // clients are served meanwhile.
  AttemptType Signing;
  ReplyType Reply;
  if (!PlaceAttempt(Page, Request, Signing)) {
    Handled = true;  // the server stops: the connection is being closed
    return true;
  }
  switch (AwaitTurns(Signing)) {
    case TurnOutcomeType::Stopping:
      Handled = true;
      return true;
    case TurnOutcomeType::Busy:
      Reply = Error(QuizaReasonServerBusy);  // never told as a wrong code: it was not checked
      break;
    case TurnOutcomeType::Go:
      if (MakePage(Log, Page, Signing, Reply) != PageOutcomeType::Made) {
        // Stopping, or a route raised: nothing was sent; the connection thread ends the
        // connection.
        Handled = true;
        return true;
      }
      break;
  }
  AccountAttempt(Page, Signing, Responce);
  const bool Sent = SendReply(Log, Request, Responce, Page, Reply);
  GiveBackLargePage(Reply);
  if (!Sent) {
    return false;
  }
  Handled = true;
  return true;
}
