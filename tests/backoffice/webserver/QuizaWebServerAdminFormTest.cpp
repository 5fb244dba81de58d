// The web-server control window against the application server on a loopback port: status and
// reload with the right password, the server's refusals, and what the window does by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../BackOfficeTestSupport.h"
#include "AppTestSupport.h"
#include "backoffice/webserver/QuizaServerAdminCookie.h"
#include "backoffice/webserver/QuizaWebServerAdminFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"

namespace {

// Removes every '\r' so memo text and pages built with CRLF line ends compare equal to
// expectations written with '\n' alone.
std::string WithoutCr(std::string Text) {
  std::erase(Text, '\r');
  return Text;
}

// Runs each test once per database engine; every run starts its own application server and points
// the global SetupHeader at that server's loopback port.
class WebAdmin : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  // App() comes first so the Qt application exists before any widget, and the config folder is set
  // before any request so the cookie file lands in this test's temporary folder.
  void SetUp() override {
    backoffice_test::App();
    // The user's configuration folder, where the administration cookies are kept: the test's own.
    ::setenv("XDG_CONFIG_HOME", (Config.Path() / "config").c_str(), 1);
    Server = std::make_unique<apptest::AppServer>(GetParam());
    SetupHeader.WebServerAddr = "127.0.0.1";
    SetupHeader.WebServerPort = std::to_string(Server->Port());
    // The window is built last so that at creation it sees the address and port just set.
    Form = new TQuizaWebServerAdminForm();
  }
  void TearDown() override {
    // The window goes before the server, and the variable is unset so later suites in the process
    // stop writing into this run's folder.
    delete Form;
    Server.reset();
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // Sends and waits for the window to be idle again.
  void Send(const std::string& Path) {
    Form->SendServerAdminRequest(Path);
    // The cancel button is hidden whenever no request is pending, so its hiding marks the end of
    // the request; 60000 ms bounds the wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
  }
  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(Server->Port()) + Path;
  }
  std::string Memo() const { return WithoutCr(Form->LogMemo->toPlainText().toStdString()); }
  std::string Status() const { return Form->MainStatusBar->currentMessage().toStdString(); }
  // Builds the page a refusal should show: the server's own error page for this path and reason,
  // converted from windows-1251 to UTF-8 as the window displays it, with CRs removed.
  std::string RefusalPage(const char* Path, const char* Reason) const {
    return WithoutCr(platform::Cp1251ToUtf8(MakeAppErrorPage(Path, Reason)));
  }

  servertest::TempFolder Config;
  std::unique_ptr<apptest::AppServer> Server;
  TQuizaWebServerAdminForm* Form = nullptr;
};

// Before any request the status bar reads "..." and no error is shown; once a request ends, the
// status is the full URL followed by the processed text, and AdminRequestUrl is empty again.
TEST_P(WebAdmin, StatusAndReloadShowTheServersAnswer) {
  EXPECT_EQ(Status(), "...");
  EXPECT_TRUE(Form->ServerAdminErrorLabel->text().isEmpty());
  Send("/Admin_status.txt");
  EXPECT_EQ(Memo().rfind("\nServer status:\n----------------\n\nServer Date and Time:", 0), 0u)
      << Memo();
  EXPECT_NE(Memo().find("Tests in TestBase:3\n"), std::string::npos);
  EXPECT_EQ(Status(), Url("/Admin_status.txt") + " Запрос обработан");
  EXPECT_TRUE(Form->AdminRequestUrl.empty());
  EXPECT_TRUE(Form->ServerStatusButton->isEnabled());
  EXPECT_TRUE(Form->ServerRestartButton->isEnabled());

  // The reload reads the server's settings file; it keeps the password.
  QuizaSetupHeaderClass Settings;
  Settings.TestBasePath = "TestBase";
  Settings.WebAdminPassword = apptest::AdminPassword;
  // Written under SetupFileName in the server's work folder, with the test base path and the test
  // password, before the reload asks the server to read it.
  ASSERT_TRUE(Settings.SaveToFile((Server->WorkDir() / SetupFileName).string()));
  Send("/Admin_reload.txt");
  EXPECT_EQ(Memo().rfind("\nServer reloaded:\n----------------\n\n", 0), 0u) << Memo();
  EXPECT_EQ(Status(), Url("/Admin_reload.txt") + " Запрос обработан");
}

TEST_P(WebAdmin, RefusalsAreShownAsTheServerAnswers) {
  // Each path goes through three cases in turn, and the right password is put back after each one.
  for (const char* Path : {"/Admin_status.txt", "/Admin_reload.txt"}) {
    // A wrong password: the body goes out when sent, the server checks its own setting.
    SetupHeader.WebAdminPassword = "Secret Px";
    Form->SendServerAdminRequest(Path);
    // It is restored before the wait and the refusal still comes, so the body was fixed by the
    // send call itself.
    SetupHeader.WebAdminPassword = apptest::AdminPassword;
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
    EXPECT_EQ(Memo(), RefusalPage(Path, QuizaReasonAdminPasswordRefused));

    // Administration switched off on the server: every password is refused.
    Form->SendServerAdminRequest(Path);
    // SetupHeader is the one settings record the in-process server also reads, so clearing it
    // after the send leaves the request carrying the right password while the server has none.
    SetupHeader.WebAdminPassword.clear();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
    EXPECT_EQ(Memo(), RefusalPage(Path, QuizaReasonAdminPasswordRefused));

    // No password in the back office's settings: nothing is sent.
    backoffice_test::MessageRecorder Recorder;
    Form->LogMemo->setPlainText("old");
    Form->SendServerAdminRequest(Path);
    // With no password no request starts: the cancel button is already hidden with no wait, and
    // the memo's "old" text is cleared.
    EXPECT_TRUE(Form->RequestCancelButton->isHidden());
    EXPECT_TRUE(Form->LogMemo->toPlainText().isEmpty());
    EXPECT_EQ(Status(), QuizaNoWebAdminPasswordText);
    EXPECT_EQ(Form->ServerAdminErrorLabel->text().toStdString(), QuizaNoWebAdminPasswordText);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Text, QuizaNoWebAdminPasswordText);
    SetupHeader.WebAdminPassword = apptest::AdminPassword;
  }
}

TEST_P(WebAdmin, APasswordWithBlanksAroundItIsThePasswordWithoutThem) {
  // One settings record for both sides, as when the back office and the server read one file
  // whose password was written with blanks around it.
  SetupHeader.WebAdminPassword = "  Secret Pw \t";
  // The button click takes the same path as SendServerAdminRequest, and the leading blanks and the
  // trailing blank and tab are dropped on both sides, so the passwords match.
  QTest::mouseClick(Form->ServerStatusButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
  EXPECT_EQ(Memo().rfind("\nServer status:\n", 0), 0u) << Memo();
  EXPECT_EQ(Status(), Url("/Admin_status.txt") + " Запрос обработан");
}

// The password as the settings dialog takes it: one with characters that windows-1251 lacks is
// refused with a box naming them, and the dialog stays open; a Cyrillic one is taken, and the
// server, reading the same record, accepts what the back office sends.
TEST_P(WebAdmin, TheSettingsDialogTakesOnlyAPasswordTheServerCanReceive) {
  TQuizaSetupForm Dialog;
  Dialog.SetupToForm(SetupHeader);
  Dialog.show();
  // Typed key by key; QTest's own key clicks take only Latin letters.
  const auto TypePassword = [&Dialog](const char* Text) {
    Dialog.WebAdminPasswordEdit->clear();
    Dialog.WebAdminPasswordEdit->setFocus();
    for (const QChar Character : QString::fromUtf8(Text)) {
      QKeyEvent Press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(Character));
      QKeyEvent Release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(Character));
      QCoreApplication::sendEvent(Dialog.WebAdminPasswordEdit, &Press);
      QCoreApplication::sendEvent(Dialog.WebAdminPasswordEdit, &Release);
    }
  };
  // Only "✓" and "ł" lack a windows-1251 code, so the refusal names just those two, in the order
  // typed.
  TypePassword("Пароль ✓ł1");
  {
    backoffice_test::MessageRecorder Recorder;
    QTest::mouseClick(Dialog.SaveButton, Qt::LeftButton);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_NE(Recorder.Messages()[0].Text.find("не может принять: ✓ł\n"), std::string::npos)
        << Recorder.Messages()[0].Text;
  }
  EXPECT_TRUE(Dialog.isVisible());
  // Besides staying open, the dialog switches to the tab holding the password field.
  EXPECT_EQ(Dialog.SetupPageControl->currentWidget(), Dialog.WebAdminTabSheet);

  TypePassword(" Пароль Ёж №1 ");
  QTest::mouseClick(Dialog.SaveButton, Qt::LeftButton);
  // Saving accepts and closes the dialog, and FormToSetup then stores the password with its outer
  // blanks dropped.
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  Dialog.FormToSetup(SetupHeader);
  EXPECT_EQ(SetupHeader.WebAdminPassword, "Пароль Ёж №1");
  // The server reads the same SetupHeader, so the status request now passes with the Cyrillic
  // password.
  QTest::mouseClick(Form->ServerStatusButton, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
  EXPECT_EQ(Memo().rfind("\nServer status:\n", 0), 0u) << Memo();
}

TEST_P(WebAdmin, NoServerAndStopEndTheRequest) {
  // A port where nothing listens.
  QTcpServer Probe;
  // Port 0 makes the system pick a free port; closing the listener leaves a port with no listener
  // behind it.
  ASSERT_TRUE(Probe.listen(QHostAddress::LocalHost, 0));
  const quint16 Closed = Probe.serverPort();
  Probe.close();
  SetupHeader.WebServerPort = std::to_string(Closed);
  Send("/Admin_status.txt");
  // A refused connection ends the request with the URL and the error text in the status bar, the
  // same text in the error label, and an empty memo.
  EXPECT_EQ(Status(),
            "http://127.0.0.1:" + std::to_string(Closed) + "/Admin_status.txt Ошибка запроса");
  EXPECT_TRUE(Form->AdminRequestUrl.empty());
  EXPECT_EQ(Form->ServerAdminErrorLabel->text().toStdString(), "Ошибка запроса");
  EXPECT_TRUE(Form->LogMemo->toPlainText().isEmpty());

  // A server that accepts and never answers: "Стоп".
  QTcpServer Silent;
  ASSERT_TRUE(Silent.listen(QHostAddress::LocalHost, 0));
  SetupHeader.WebServerPort = std::to_string(Silent.serverPort());
  Form->SendServerAdminRequest("/Admin_status.txt");
  const std::string Url =
      "http://127.0.0.1:" + std::to_string(Silent.serverPort()) + "/Admin_status.txt";
  // While the request is pending, AdminRequestUrl holds the full URL, the cancel button is shown
  // and the status button is disabled.
  EXPECT_EQ(Form->AdminRequestUrl, Url);
  EXPECT_FALSE(Form->RequestCancelButton->isHidden());
  EXPECT_FALSE(Form->ServerStatusButton->isEnabled());
  // The window stays responsive while the request waits.
  ASSERT_TRUE(QTest::qWaitFor([&Silent] { return Silent.hasPendingConnections(); }, 60000));
  Form->RequestCancelButton->click();
  EXPECT_EQ(Status(), Url + " Запрос отменен");
  EXPECT_TRUE(Form->AdminRequestUrl.empty());
  EXPECT_TRUE(Form->ServerStatusButton->isEnabled());
  EXPECT_TRUE(Form->ServerRestartButton->isEnabled());
  // After 50 ms the status still reads cancelled, so nothing from the aborted request overwrites
  // it.
  QTest::qWait(50);
  EXPECT_EQ(Status(), Url + " Запрос отменен");
}

// The server's administration cookie is kept in a private file of the user and sent back with
// every request: while 20 addresses send wrong passwords on the server's own delays, every press
// of "Статус" is answered within 2 s.
TEST_P(WebAdmin, TheAdministrationCookieIsKeptPrivateAndAnswersDuringAFlood) {
  // The first successful request is what earns the cookie that is checked below.
  Send("/Admin_status.txt");
  ASSERT_EQ(Memo().rfind("\nServer status:\n", 0), 0u) << Memo();
  const std::string File = QuizaServerAdminCookieStore::FilePath();
  EXPECT_EQ(File.rfind((Config.Path() / "config").string() + "/", 0), 0u) << File;
  struct stat Info {};
  ASSERT_EQ(::stat(File.c_str(), &Info), 0);
  // Only the owner may read and write the file: mode 0600 with all group and other bits clear.
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  EXPECT_EQ(
      QuizaServerAdminCookieStore::Load("127.0.0.1", Server->Port()).rfind("QuizaAdminDevice=", 0),
      0u);

  // Empty settings leave the throttle on its default delays.
  QuizaServSignInThrottle().SetSettings({});  // as the server ships
  std::atomic<bool> Flooding = true;
  std::atomic<int> Refused = 0;
  std::vector<std::thread> Flood;
  // Twenty threads, each posting from its own 127.0.9.N address, send wrong passwords until
  // Flooding turns false; each 404 reply counts as one refusal.
  for (int I = 0; I < 20; ++I) {
    Flood.emplace_back([&, I] {
      const std::string From = "127.0.9." + std::to_string(I + 1);
      while (Flooding) {
        const servertest::HttpReply Reply =
            apptest::ExchangeFrom(From.c_str(), Server->Port(),
                                  apptest::PostRequest("AdminPassword=wrong", "/Admin_status.txt"));
        Refused += Reply.Code == 404;
      }
    });
  }
  // Waits up to 1000 × 10 ms = 10 s for two refusals, so the flood is under way before any press
  // is timed.
  for (int I = 0; I < 1000 && Refused < 2; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int Try = 0; Try < 4; ++Try) {
    // The memo is cleared before each press so the check sees only that press's answer.
    Form->LogMemo->clear();
    const auto Pressed = std::chrono::steady_clock::now();
    QTest::mouseClick(Form->ServerStatusButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->RequestCancelButton->isHidden(); }, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - Pressed, std::chrono::seconds(2)) << Try;
    EXPECT_EQ(Memo().rfind("\nServer status:\n", 0), 0u) << Memo();
  }
  // The flag goes false first; WakeAll then lets threads waiting in the throttle's delays return
  // and see it, so join does not sit out those delays.
  Flooding = false;
  QuizaServSignInThrottle().WakeAll();
  for (std::thread& T : Flood) {
    T.join();
  }
  // At least two refusals show the flood really reached the server.
  EXPECT_GE(Refused, 2);
}

// Only the server's administration cookie is kept, and nothing that could break the request.
TEST(WebAdminCookie, OnlyTheAdministrationCookieIsKept) {
  // This test has no fixture, so it sets up its own configuration folder.
  servertest::TempFolder Config;
  ::setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
  EXPECT_EQ(QuizaServerAdminCookieStore::Load("127.0.0.1", 8080), "");
  // Only the QuizaAdminDevice cookie is accepted, and a value holding a line break or a blank is
  // refused.
  EXPECT_FALSE(QuizaServerAdminCookieStore::Save("127.0.0.1", 8080, "Other=1; HttpOnly"));
  EXPECT_FALSE(QuizaServerAdminCookieStore::Save("127.0.0.1", 8080, "QuizaAdminDevice=a\r\nX: y"));
  EXPECT_FALSE(QuizaServerAdminCookieStore::Save("127.0.0.1", 8080, "QuizaAdminDevice=a b"));
  // Attributes after ';' are dropped. A later save for the same host and port replaces the earlier
  // one, and a different port is a separate entry.
  EXPECT_TRUE(
      QuizaServerAdminCookieStore::Save("127.0.0.1", 8080, "QuizaAdminDevice=1.AB.CD; Path=/"));
  EXPECT_TRUE(QuizaServerAdminCookieStore::Save("127.0.0.2", 80, "QuizaAdminDevice=2.EF.01"));
  EXPECT_TRUE(QuizaServerAdminCookieStore::Save("127.0.0.1", 8080, "QuizaAdminDevice=3.AB.CD"));
  EXPECT_EQ(QuizaServerAdminCookieStore::Load("127.0.0.1", 8080), "QuizaAdminDevice=3.AB.CD");
  EXPECT_EQ(QuizaServerAdminCookieStore::Load("127.0.0.2", 80), "QuizaAdminDevice=2.EF.01");
  EXPECT_EQ(QuizaServerAdminCookieStore::Load("127.0.0.2", 8080), "");
  // The request text carries the stored cookie as a Cookie header line of its own.
  EXPECT_NE(MakeServerAdminRequestText("127.0.0.1", 8080, "/Admin_status.txt", "AdminPassword=x",
                                       "QuizaAdminDevice=3.AB.CD")
                .find("\r\nCookie: QuizaAdminDevice=3.AB.CD\r\n"),
            std::string::npos);
  ::unsetenv("XDG_CONFIG_HOME");
}

// Instantiates the fixture once per database engine, with names taken from the engine.
INSTANTIATE_TEST_SUITE_P(Db, WebAdmin, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());

// A listener that records one request (head and announced body) and answers with the given
// bytes, then closes.
class RecordingServer {
 public:
  // Listens on a free loopback port and collects the request until the head ends. The body size
  // comes from Content-Length, whose label is 16 characters long, and the answer is sent once
  // HeadEnd + 4 + body bytes have arrived. For example, a head ending at index 100 with a 23-byte
  // body needs 127 bytes.
  explicit RecordingServer(QByteArray Answer) : Answer_(std::move(Answer)) {
    Listener.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&Listener, &QTcpServer::newConnection, [this] {
      QTcpSocket* Peer = Listener.nextPendingConnection();
      QObject::connect(Peer, &QTcpSocket::readyRead, [this, Peer] {
        Request += Peer->readAll();
        const qsizetype HeadEnd = Request.indexOf("\r\n\r\n");
        if (HeadEnd < 0 || Answered) {
          return;
        }
        const qsizetype Length = Request.indexOf("Content-Length: ");
        const qsizetype BodySize =
            Length < 0 ? 0
                       : Request.mid(Length + 16, Request.indexOf("\r\n", Length) - Length - 16)
                             .toLongLong();
        if (Request.size() >= HeadEnd + 4 + BodySize) {
          Answered = true;
          Peer->write(Answer_);
          Peer->disconnectFromHost();
        }
      });
    });
  }
  quint16 Port() const { return Listener.serverPort(); }
  QTcpServer Listener;
  QByteArray Request;
  // Set on the single answer, so later readyRead calls for the same connection write nothing more.
  bool Answered = false;

 private:
  QByteArray Answer_;
};

TEST(WebAdminRequest, RequestsGoOutAsHttp10WithTheBodyAsBuilt) {
  backoffice_test::App();
  // SetupHeader is global, so defaults are restored first to drop whatever earlier tests left in
  // it.
  SetupHeader.SetDefaults();
  SetupHeader.WebAdminPassword = "Secret Pw";
  struct Case {
    const char* Name;
    QByteArray Answer;
    std::string Memo;
    std::string Status;
  };
  // A body with no Content-Length is read up to the close. A 404 page is shown as it stands and
  // still counts as processed. An empty reply counts as a request error.
  const std::vector<Case> Cases = {
      {"plain answer",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=windows-1251\r\n\r\nline 1\nline 2",
       "line 1\nline 2", "Запрос обработан"},
      {"refusal page", "HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnone", "none",
       "Запрос обработан"},
      {"no HTTP answer", "", "", "Ошибка запроса"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    RecordingServer Server(C.Answer);
    ASSERT_TRUE(Server.Listener.isListening());
    SetupHeader.WebServerPort = std::to_string(Server.Port());
    TQuizaWebServerAdminForm Form;
    QTest::mouseClick(Form.ServerStatusButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&Form] { return Form.RequestCancelButton->isHidden(); }, 60000));
    const std::string Port = std::to_string(Server.Port());
    // Expects HTTP/1.0 with the Host port, a form content type, and Content-Length 23, the length
    // of "AdminPassword=Secret+Pw", where the blank became '+'.
    EXPECT_EQ(Server.Request.toStdString(),
              "POST /Admin_status.txt HTTP/1.0\r\n"
              "Host: 127.0.0.1:" +
                  Port +
                  "\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: 23\r\n\r\n"
                  "AdminPassword=Secret+Pw");
    EXPECT_EQ(WithoutCr(Form.LogMemo->toPlainText().toStdString()), C.Memo);
    EXPECT_EQ(Form.MainStatusBar->currentMessage().toStdString(),
              "http://127.0.0.1:" + Port + "/Admin_status.txt " + C.Status);
  }
  // Defaults again so later tests do not inherit this port and password.
  SetupHeader.SetDefaults();
}

TEST(WebAdminRequest, BodyAndServerPart) {
  // A blank becomes '+' and '&' becomes %26, while letters and digits stay as they are.
  EXPECT_EQ(MakeServerAdminRequestBody("Ab9 x&y"), "AdminPassword=Ab9+x%26y");
  // Even '-', '_', '.' and '~' are percent-encoded, in lowercase hex.
  EXPECT_EQ(MakeServerAdminRequestBody("a-b_c.d~"), "AdminPassword=a%2db%5fc%2ed%7e");
  // Cyrillic goes out as windows-1251 bytes.
  EXPECT_EQ(MakeServerAdminRequestBody("Пп"), "AdminPassword=%cf%ef");
  // Port 80 is left out of the server part, while any other port is kept.
  EXPECT_EQ(MakeServerAdminServerPart("127.0.0.1", 80), "http://127.0.0.1");
  EXPECT_EQ(MakeServerAdminServerPart("srv", 8080), "http://srv:8080");
}

TEST(WebAdminRequest, EmptySettingsAtCreation) {
  backoffice_test::App();
  SetupHeader.SetDefaults();
  // A password of blanks only counts as none, so the window reports it at creation and no request
  // is running.
  SetupHeader.WebAdminPassword = "   ";
  TQuizaWebServerAdminForm Form;
  EXPECT_EQ(Form.MainStatusBar->currentMessage().toStdString(), QuizaNoWebAdminPasswordText);
  EXPECT_EQ(Form.ServerAdminErrorLabel->text().toStdString(), QuizaNoWebAdminPasswordText);
  EXPECT_TRUE(Form.RequestCancelButton->isHidden());
  SetupHeader.SetDefaults();
}

}  // namespace
