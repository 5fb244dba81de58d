/*
 * Builds an application-server fixture and the raw HTTP helpers its tests use. Each constructor
 * first settles the data source, either a fresh TestDatabase or a given one, and then calls
 * Prepare. Prepare fills the work folder, resets the global setup, connects the main connection,
 * seeds one employee, zeroes the sign-in delay, hooks the dispatcher and the masked log sink, and
 * starts the server. The destructor undoes that global state in a fixed order. Execute and Count
 * open a connection of their own for each call, and DatabaseLock holds one open to keep a lock.
 */
#include "AppTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "engine/QuizaServDataModule.h"
#include "platform/db/Query.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServKnownAddress.h"
#include "server/app/QuizaServLogMask.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"

namespace fs = std::filesystem;

namespace apptest {

// Db is created first because the data source string is read from it.
AppServer::AppServer(quiza_test::DbEngine Engine) {
  Db = std::make_unique<quiza_test::TestDatabase>(Engine);
  DataSource_ = Db->dataSource();
  Prepare();
}

// Db stays null here, so the fixture neither creates nor drops this database.
AppServer::AppServer(const std::string& DataSource) : DataSource_(DataSource) {
  Prepare();
}

void AppServer::SetTimeouts(const HTTPWebServTimeoutsType& Timeouts) {
  Timeouts_ = Timeouts;
  HTTPWebServSetTimeouts(Timeouts_);
  // The main connection's limits are applied again once the new time-outs are in place.
  SetQuizaMainConnectionLimits(QuizaServSessionLimits());
}

void AppServer::Prepare() {
  const fs::path Ready = QUIZA_WORKDIR;
  for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
    // copy_file fails with an exception if the sheet already exists, so Prepare expects a fresh
    // work folder.
    fs::copy_file(Ready / Sheet, WorkDir() / Sheet);
  }
  // The sample base is copied so that tests may change or delete its files without touching the
  // ready folder.
  fs::copy(Ready / "TestBase", WorkDir() / "TestBase", fs::copy_options::recursive);

  SetupHeader.SetDefaults();
  // Defaults come first, because SetDefaults would overwrite the admin password set after it.
  SetupHeader.WebAdminPassword = AdminPassword;
  SetTestBasePath("TestBase");
  ScanTestBase();
  FreePersonInfoModule();
  SetQuizaMainConnectionLimits(QuizaServSessionLimits());
  // On failure this only records it, and the setup goes on.
  EXPECT_TRUE(ConnectDatabase(0, DataSource_, "", ""));
  {
    // The inner scope closes this connection before Execute opens its own connection below.
    platform::db::Connection Own;
    Own.Open({DataSource_, "", ""});
    auto* Connection = &Own;
    platform::db::Query Insert(*Connection,
                               "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                               "Person_BDate) values ('P000000001', 'T-1', ?, ?)");
    Insert.SetParams({"Иванов Иван", platform::db::DateTime{1975, 3, 9}});
    Insert.Execute();
  }
  // This code row pairs with the person above; PersonId and AuthCode in the header hold the same
  // two values, and SignIn builds its query from them.
  Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, PersonAuth_Password) "
      "values ('P000000001', 'AC0DE123', 'secret-hash')");

  // Refused sign-ins are answered without delay unless a test asks for one.
  QuizaServSignInThrottleClass::SettingsType Quick;
  // Both the first and the largest delay are zero, so no refused sign-in waits.
  Quick.FirstDelay = Quick.MaxDelay = std::chrono::milliseconds(0);
  QuizaServSignInThrottle().SetSettings(Quick);
  // A server starting on this database reads its own device cookies' key and known addresses.
  QuizaServDeviceCookie().Forget();
  QuizaServKnownAddress().Forget();
  QuizaServLoadDeviceCookieKey();
  // The dispatcher and the log sink are set before StartServer, so even the first request reaches
  // the application and is masked.
  Chain_->SetDispatcher(QuizaWebServAppProcess);
  SetHTTPWebServLogSink(std::make_shared<QuizaServLogMaskSinkClass>(Sink_));
  StartServer();
}

AppServer::~AppServer() {
  // Waiters in the sign-in throttle are woken before the stop, so a held request is not left
  // asleep while the server shuts down.
  QuizaServSignInThrottle().WakeAll();
  StopServer();
  QuizaServSignInThrottle().SetSettings({});
  // The known addresses' writer lets go of this database before it goes.
  QuizaServKnownAddress().Forget();
  QuizaServKnownAddress().SetSettings({});
  FreePersonInfoModule();
  delete QuizaServDataModule;  // the program never frees it; a test does
  QuizaServDataModule = nullptr;
  FreeQuizaMainDataModule();
  SetupHeader.SetDefaults();
}

// With ExamTestId "6578F3B27A10C5D2" the name is "Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml".
fs::path AppServer::ExamFile() const {
  return WorkDir() / "TestBase" / "Охрана труда" /
         (std::string("Test_") + ExamTestId + "_" + ExamTestId + ".xml");
}

void AppServer::Execute(const std::string& Sql) {
  platform::db::Connection Connection;
  Connection.Open({DataSource_, "", ""});
  platform::db::Query(Connection, Sql).Execute();
}

// Count 3 gives the ids P000000100, P000000101 and P000000102 with the codes C100, C101 and C102,
// each set stored by one multi-row insert; Count must be at least one, since each insert needs a
// row.
std::vector<std::string> AppServer::AddEmployees(int Count) {
  std::vector<std::string> Ids;
  std::string People;
  std::string Codes;
  for (int I = 0; I < Count; ++I) {
    const std::string Id = "P000000" + std::to_string(100 + I);
    const std::string Comma = I == 0 ? "" : ", ";
    People += Comma + "('" + Id + "', 'E')";
    Codes += Comma + "('" + Id + "', '" + CodeOf(Id) + "')";
    Ids.push_back(Id);
  }
  Execute("insert into QZ_Person (Person_Id, Person_FullName) values " + People);
  Execute("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values " + Codes);
  return Ids;
}

std::string CodeOf(const std::string& Id) {
  // Dropping the first seven characters ("P000000") leaves the number, so "P000000100" gives
  // "C100".
  return "C" + Id.substr(7);
}

long AppServer::Count(const std::string& Sql) {
  platform::db::Connection Connection;
  Connection.Open({DataSource_, "", ""});
  platform::db::Dataset Rows = platform::db::Query(Connection, Sql).Open();
  Rows.First();
  // This reads the first column of the first row as an integer, as a "select count(*) ..." gives
  // it.
  return static_cast<long>(Rows.Get(std::size_t{0}).AsInteger());
}

std::string AppServer::SignIn() {
  return std::string("PersonId=") + PersonId + "&PersonAuthCode=" + AuthCode;
}

DatabaseLock::DatabaseLock(const std::string& DataSource, const std::vector<std::string>& Tables) {
  Connection_.Open({DataSource, "", ""});
  // On SQLite one exclusive transaction locks the whole file and Tables is ignored; elsewhere each
  // named table is locked inside a transaction until the connection closes.
  if (Connection_.engine() == platform::db::Engine::SQLite) {
    Connection_.ExecuteDirect("BEGIN EXCLUSIVE");
    return;
  }
  Connection_.BeginTransaction();
  for (const std::string& Table : Tables) {
    Connection_.ExecuteDirect("LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE");
  }
}

servertest::HttpReply Get(std::uint16_t Port, const std::string& Target, const std::string& Extra) {
  // HTTP/1.0 makes the server close after its reply; Extra goes just before the blank line, so
  // each field it holds must end in "\r\n".
  return servertest::ParseReply(servertest::Exchange(
      Port, "GET " + Target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + Extra + "\r\n"));
}

servertest::HttpReply Post(std::uint16_t Port, const std::string& Target, const std::string& Body) {
  return servertest::ParseReply(servertest::Exchange(
      Port, "POST " + Target +
                " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(Body.size()) + "\r\n\r\n" + Body));
}

// One request from another loopback address (127.0.0.2 and the like); the answer up to the
// close, or what came within the limit.
servertest::HttpReply ExchangeFrom(const char* Source, std::uint16_t Port,
                                   const std::string& Request, std::chrono::seconds Limit) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(Socket, 0);
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  ::inet_pton(AF_INET, Source, &Local.sin_addr);
  sockaddr_in Server{};
  Server.sin_family = AF_INET;
  Server.sin_port = htons(Port);
  ::inet_pton(AF_INET, "127.0.0.1", &Server.sin_addr);
  std::string Raw;
  // Source is bound with port zero, so the system picks the local port; if bind, connect or a full
  // send fails, nothing is read and an empty text is parsed.
  if (::bind(Socket, reinterpret_cast<sockaddr*>(&Local), sizeof Local) == 0 &&
      ::connect(Socket, reinterpret_cast<sockaddr*>(&Server), sizeof Server) == 0 &&
      ::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(Request.size())) {
    const auto Until = std::chrono::steady_clock::now() + Limit;
    pollfd Wait{Socket, POLLIN, 0};
    char Buffer[4096];
    // Poll waits at most 100 ms at a time so the time limit is checked; zero revents means the
    // wait timed out, and recv returning zero (the server closed) or an error ends the read.
    while (std::chrono::steady_clock::now() < Until && ::poll(&Wait, 1, 100) >= 0) {
      if (Wait.revents == 0) {
        continue;
      }
      const ssize_t Got = ::recv(Socket, Buffer, sizeof Buffer, 0);
      if (Got <= 0) {
        break;
      }
      Raw.append(Buffer, static_cast<std::size_t>(Got));
    }
  }
  ::close(Socket);
  return servertest::ParseReply(Raw);
}

std::string GetRequest(const std::string& Target) {
  return "GET " + Target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string PostRequest(const std::string& Body, const std::string& Target,
                        const std::string& Extra) {
  // Extra comes before Content-Type, and each of its fields must end in "\r\n".
  return "POST " + Target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + Extra +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(Body.size()) + "\r\n\r\n" + Body;
}

}  // namespace apptest
