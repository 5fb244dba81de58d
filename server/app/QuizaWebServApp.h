#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/db/Connection.h"

#include "http/HTTPField.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPInfoLog.h"
#include "http/HTTPOutResponce.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

// The application pages of the web server: the employee's page, a test for a signed-in
// employee, the submission of a run, the review of a stored act, the anonymous test page and the
// two administration requests. Every other request goes on to the archive and file processors.
// The server keeps no sign-in between requests: every employee request carries its employee id
// and access code.

// The one lock of the application pages: their database work, the test library lists and the
// employee-page module are used only under it. A reply is built under the lock and written to
// the client after it, so that a slow client holds up nobody else. The pages are made on the
// page thread (QuizaWebServPageThread), which takes this lock for each; a page waits for its turn
// a bounded time (HTTPWebServTimeoutsType::AppLockMs), and gives up its turn when the server
// stops. A page gives the lock up while it waits for the database server: the anonymous test page
// and the administration, which need no database, may run meanwhile (they keep no pointer into
// what a database page holds, and a reload makes the employee-page module again only at its next
// use).
extern std::timed_mutex QuizaWebServProcLock;

// The application paths, compared exactly and with case.
inline constexpr const char* QuizaPathPerson = "/Person";
inline constexpr const char* QuizaPathPersonTest = "/Person_Test";
inline constexpr const char* QuizaPathPersonTestResult = "/Person_TestResult";
inline constexpr const char* QuizaPathPersonTestAct = "/Person_TestAct";
inline constexpr const char* QuizaPathTest = "/Test";
inline constexpr const char* QuizaPathAdminStatus = "/Admin_status.txt";
inline constexpr const char* QuizaPathAdminReload = "/Admin_reload.txt";

// Reasons of the application error page.
inline constexpr const char* QuizaReasonTestNotFound =
    "Не известный или не заполненый идентификатор теста";
inline constexpr const char* QuizaReasonSignInRefused =
    "Не верный код сотрудника и/или код доступа";
inline constexpr const char* QuizaReasonResultMissing = "Не указаны обязательные реквизиты запроса";
inline constexpr const char* QuizaReasonBadActNumber = "Не верный код попытки прохождения теста";
inline constexpr const char* QuizaReasonActNotFound = "Не найдена информация о прохождении теста";
inline constexpr const char* QuizaReasonNoDomDocument = "Ошибка работы с XML объектом";
inline constexpr const char* QuizaReasonTestFileNotLoaded = "Ошибка загрузки XML файла";
inline constexpr const char* QuizaReasonPersonInfoFailed =
    "Ошибка заполнения данных сотрудника или код сотрудника не указан";
inline constexpr const char* QuizaReasonScoringFailed = "Ошибка обработки данных теста";
inline constexpr const char* QuizaReasonActViewFailed =
    "Ошибка загрузки данных о прохождении теста";
inline constexpr const char* QuizaReasonTransformFailed = "Ошибка преобразования XML->XSL";
// The run was stored, but its result page could not be made: the employee must not take the test
// again for it.
inline constexpr const char* QuizaReasonStoredPageFailed =
    "Результат теста сохранен, но страница результата не построена: ошибка преобразования "
    "XML->XSL";
// A posted "TestResult" that is not well-formed XML.
inline constexpr const char* QuizaReasonResultNotXml = "Ошибка разбора результата теста";
inline constexpr const char* QuizaReasonNoAdminPassword =
    "Не указан пароль доступа для функции администрирования";
inline constexpr const char* QuizaReasonAdminPasswordRefused =
    "Пароль доступа не совпадает или на сервере отключена функция администрирования";
inline constexpr const char* QuizaReasonAdminFailed = "Ошибка обработки запроса администрирования";
// A database failure that remained after the connection was reopened: never told as a refused
// sign-in or a missing act.
inline constexpr const char* QuizaReasonDatabaseFailed = "Ошибка обращения к базе данных";
// The page did not get its turn within the wait for the application lock, or its sign-in not
// within its wait for a check. A posted run told so, or told the database failed before it was
// stored, is answered "503" with "Retry-After" and the page below instead: the test page keeps
// its answers and sends them again.
inline constexpr const char* QuizaReasonServerBusy = "Сервер занят, повторите запрос позже";
// The reply page of a run that was not stored, for a browser that does not run the page's script.
inline constexpr const char* QuizaRunNotStoredTitle = "Ответы не сохранены";
inline constexpr const char* QuizaRunNotStoredText =
    "Сервер сейчас занят, и ответы теста не сохранены. Они есть на этой странице: не закрывайте "
    "ее.";
// The same page when the posted form cannot go back as it came (a browser would send other bytes).
inline constexpr const char* QuizaRunNotCarriedText =
    "Сервер сейчас занят, и ответы теста не сохранены. Отправить их снова с этой страницы "
    "нельзя: пройдите тест еще раз позже.";
inline constexpr const char* QuizaRunSendAgainText =
    "Чтобы отправить их снова, нажмите «Отправить еще раз» через";
inline constexpr const char* QuizaRunSendAgainNote =
    "с. Если сервер все еще занят, эта страница откроется снова; ответы, отправленные несколько "
    "раз, сохраняются один раз.";
inline constexpr const char* QuizaRunSendAgainButton = "Отправить еще раз";

// How long after its act a run posted again counts as the same run.
inline constexpr long long QuizaServRepeatedRunSeconds = 10 * 60;

// The longest a statement of a page waits for a lock another session holds (the back office's
// long work, another server's store), however long the server's database wait is: the pages
// take turns, and a wait on the turn is every employee's wait. A run that meets the lock is
// answered "503" at once, and the test page sends it again a second later.
inline constexpr std::uint32_t QuizaServPageLockWaitMs = 100;

// The waits of the server's database connection (HTTPWebServTimeoutsType's database fields, the
// lock wait at most QuizaServPageLockWaitMs), set on the main connection at start-up.
platform::db::SessionLimits QuizaServSessionLimits();

// Reads (or makes) the device cookies' key on the main connection: at start-up, so that the
// administration, which needs no database, knows its cookie from the first request, and on the
// page thread when a sign-in needs it. A failure is a line of the server's log.
void QuizaServLoadDeviceCookieKey();

// The processor operation of the application pages. Returns false for a malformed query or a
// refused path (any request); true with Handled clear for a request that is not an application
// path; true with Handled set when a page, a text or the error page went out, or when a route
// raised (nothing is sent then); false when sending failed.
bool QuizaWebServAppProcess(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                            HTTPOutResponceClass* Responce, bool& Handled);

// A transform's output (UTF-8) as the page is sent: in windows-1251, with libxslt's META tag (the
// first one only) replaced by the windows-1251 one.
std::string MakeXslHtmlPage(const std::string& Html);
// Sends a transform's output (UTF-8) as the page (MakeXslHtmlPage), as "text/html". True when all
// went out.
bool SendXslHtml(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
                 const std::string& Html);
// Sends a text (UTF-8) in windows-1251 as "text/plain; charset=windows-1251".
bool SendPlainText(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                   HTTPOutResponceClass* Responce, const std::string& Text);
// Sends the application error page with status 404, or 503 with "Retry-After" (a busy server or
// a failed database); the connection closes after it.
bool SendAppErrorPage(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                      HTTPOutResponceClass* Responce, const std::string& Reason, int Status = 404);
// The bytes of the error page for the request's URI (as received) and the reason (UTF-8), headed
// with its status.
std::string MakeAppErrorPage(const std::string& URI, const std::string& Reason, int Status = 404);
// The bytes of the reply page of a run that was not stored: the posted run's fields (the bytes
// that came, windows-1251) in a form that sends them again as they came, the seconds to wait
// first, and the reason (UTF-8).
std::string MakeRunNotStoredPage(const HTTPQueryFieldListClass& Form, const std::string& Reason,
                                 int RetrySeconds);
// The seconds a client waits before it sends again what was answered "503" for the reason: after
// a failed database one (a lock another session holds is met at once, and the run is stored as
// soon after the lock as may be), after a busy server its wait for a page's turn (1 s to 10 s).
int QuizaServRetryAfterSeconds(const std::string& Reason);

// The META tag libxslt writes into an HTML page, and the one the server sends in its place.
inline constexpr const char* QuizaXsltMetaTag =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">";
inline constexpr const char* QuizaServMetaTag =
    "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";

// The element "SWebXMLParamList" under the document's root (created when missing), and one
// parameter "SWebXMLParam_" + Name added to it; returns the parameter's text node.
platform::XmlNode GetXslParamList(platform::XmlDocument& Doc);
platform::XmlNode AddXslParam(platform::XmlDocument& Doc, const std::string& Name,
                              const std::string& Value);

// Scores the run for the signed-in employee and stores it as an act; the act document comes
// back in ActDoc.
bool ProcessTestResultAndStore(platform::XmlDocument& ActDoc,
                               const platform::XmlDocument& ResultDoc,
                               const platform::XmlDocument& TestDoc, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer);
// The same; Fault names what is wrong with a refused run (empty for other failures). The same run
// posted again within QuizaServRepeatedRunSeconds of its act (a reloaded result page) stores
// nothing: the act document is that act's.
bool ProcessTestResultAndStore(platform::XmlDocument& ActDoc,
                               const platform::XmlDocument& ResultDoc,
                               const platform::XmlDocument& TestDoc, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer,
                               std::string& Fault);
