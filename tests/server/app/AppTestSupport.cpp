#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "engine/QuizaServDataModule.h"
#include "platform/db/Query.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServLogMask.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"

namespace fs = std::filesystem;

namespace apptest {

std::string ExamResult(const std::string& TestContentVer, int Duration) {
  return std::string("<TestResult TestId=\"") + ExamTestId + "\" TestContentVer=\"" +
         TestContentVer + "\" Duration=\"" + std::to_string(Duration) +
         "\"><StepsResults>"
         "<StepResult StepId=\"1\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/></StepResult>"
         "<StepResult StepId=\"2\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "<StepResult StepId=\"3\" Duration=\"2\"><StepResultAnswer AnswerId=\"\"/></StepResult>"
         "<StepResult StepId=\"4\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/>"
         "<StepResultAnswer AnswerId=\"3\"/></StepResult>"
         "<StepResult StepId=\"5\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "</StepsResults></TestResult>";
}

AppServer::AppServer(quiza_test::DbEngine Engine) {
  Db = std::make_unique<quiza_test::TestDatabase>(Engine);
  DataSource_ = Db->dataSource();
  Prepare();
}

AppServer::AppServer(const std::string& DataSource) : DataSource_(DataSource) {
  Prepare();
}

void AppServer::SetTimeouts(const HTTPWebServTimeoutsType& Timeouts) {
  Timeouts_ = Timeouts;
  HTTPWebServSetTimeouts(Timeouts_);
  SetQuizaMainConnectionLimits(QuizaServSessionLimits());
}

void AppServer::Prepare() {
  const fs::path Ready = QUIZA_WORKDIR;
  for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
    fs::copy_file(Ready / Sheet, WorkDir() / Sheet);
  }
  fs::copy(Ready / "TestBase", WorkDir() / "TestBase", fs::copy_options::recursive);

  SetupHeader.SetDefaults();
  SetupHeader.WebAdminPassword = AdminPassword;
  SetTestBasePath("TestBase");
  ScanTestBase();
  FreePersonInfoModule();
  SetQuizaMainConnectionLimits(QuizaServSessionLimits());
  EXPECT_TRUE(ConnectDatabase(0, DataSource_, "", ""));
  {
    platform::db::Connection Own;
    Own.Open({DataSource_, "", ""});
    auto* Connection = &Own;
    platform::db::Query Insert(*Connection,
                               "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                               "Person_BDate) values ('P000000001', 'T-1', ?, ?)");
    Insert.SetParams({"Иванов Иван", platform::db::DateTime{1975, 3, 9}});
    Insert.Execute();
  }
  Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, PersonAuth_Password) "
      "values ('P000000001', 'AC0DE123', 'secret-hash')");

  // Refused sign-ins are answered without delay unless a test asks for one.
  QuizaServSignInThrottleClass::SettingsType Quick;
  Quick.FirstDelay = Quick.MaxDelay = std::chrono::milliseconds(0);
  QuizaServSignInThrottle().SetSettings(Quick);
  // A server starting on this database reads its own device cookies' key.
  QuizaServDeviceCookie().Forget();
  Chain_->SetDispatcher(QuizaWebServAppProcess);
  SetHTTPWebServLogSink(std::make_shared<QuizaServLogMaskSinkClass>(Sink_));
  StartServer();
}

AppServer::~AppServer() {
  QuizaServSignInThrottle().WakeAll();
  StopServer();
  QuizaServSignInThrottle().SetSettings({});
  FreePersonInfoModule();
  delete QuizaServDataModule;  // the program never frees it; a test does
  QuizaServDataModule = nullptr;
  FreeQuizaMainDataModule();
  SetupHeader.SetDefaults();
}

fs::path AppServer::ExamFile() const {
  return WorkDir() / "TestBase" / "Охрана труда" /
         (std::string("Test_") + ExamTestId + "_" + ExamTestId + ".xml");
}

void AppServer::Execute(const std::string& Sql) {
  platform::db::Connection Connection;
  Connection.Open({DataSource_, "", ""});
  platform::db::Query(Connection, Sql).Execute();
}

long AppServer::Count(const std::string& Sql) {
  platform::db::Connection Connection;
  Connection.Open({DataSource_, "", ""});
  platform::db::Dataset Rows = platform::db::Query(Connection, Sql).Open();
  Rows.First();
  return static_cast<long>(Rows.Get(std::size_t{0}).AsInteger());
}

std::string AppServer::SignIn() {
  return std::string("PersonId=") + PersonId + "&PersonAuthCode=" + AuthCode;
}

DatabaseLock::DatabaseLock(const std::string& DataSource, const std::vector<std::string>& Tables) {
  Connection_.Open({DataSource, "", ""});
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

}  // namespace apptest
