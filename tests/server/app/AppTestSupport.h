#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "platform/db/Connection.h"
#include "tests/platform/db/TestDatabase.h"
#include "tests/server/app/ExamRun.h"

namespace apptest {

inline constexpr const char* PersonId = "P000000001";
inline constexpr const char* AuthCode = "AC0DE123";
inline constexpr const char* CalcTestId = "6578F2A13C9D4E7B";
inline constexpr const char* AdminPassword = "Secret Pw";

// The application server on a loopback port: a working folder with the stylesheets and a copy
// of the sample test base, a fresh database (one employee with an access code) connected as the
// program's main connection, the application dispatcher in the chain and the log masked as the
// window masks it.
class AppServer : public servertest::ServerFixtureBase {
 public:
  explicit AppServer(quiza_test::DbEngine Engine);
  // The same over a database of the test's own cluster (quiza_test::TestCluster), by data source.
  explicit AppServer(const std::string& DataSource);
  ~AppServer();

  // Shortens the server's time-outs (the one setting) and sets the database ones on the main
  // connection, as the program does at start-up.
  void SetTimeouts(const HTTPWebServTimeoutsType& Timeouts);
  const HTTPWebServTimeoutsType& Timeouts() const { return Timeouts_; }
  // The stop command, as the window's "Stop" runs it.
  void Stop() { StopServer(); }

  std::filesystem::path WorkDir() const { return Work_.Path(); }
  std::filesystem::path ExamFile() const;
  // Runs a statement on the test database through a connection of its own.
  void Execute(const std::string& Sql);
  long Count(const std::string& Sql);
  // Employees "P000000100" on, each with the code "C" and its number (CodeOf); their ids.
  std::vector<std::string> AddEmployees(int Count);
  // "/Person?PersonId=...&PersonAuthCode=..." and the like.
  static std::string SignIn();

  std::unique_ptr<quiza_test::TestDatabase> Db;

 private:
  void Prepare();
  std::string DataSource_;
};

// Another program holding the database: on PostgreSQL the tables locked against every reader
// and writer, on SQLite the file's write lock (WAL readers go on). Held until Release or the end.
class DatabaseLock {
 public:
  DatabaseLock(const std::string& DataSource, const std::vector<std::string>& Tables);
  void Release() { Connection_.Close(); }

 private:
  platform::db::Connection Connection_;
};

// The access code AddEmployees gives the employee Id.
std::string CodeOf(const std::string& Id);

// A GET of the path; the reply up to the close.
servertest::HttpReply Get(std::uint16_t Port, const std::string& Target,
                          const std::string& Extra = "");
// A url-encoded POST of the body.
servertest::HttpReply Post(std::uint16_t Port, const std::string& Target, const std::string& Body);

// One request from another loopback address (127.0.0.2 and the like); the answer up to the
// close, or what came within the limit.
servertest::HttpReply ExchangeFrom(const char* Source, std::uint16_t Port,
                                   const std::string& Request,
                                   std::chrono::seconds Limit = std::chrono::seconds(60));
// The texts of a GET of the target and of a url-encoded POST of the body, with further fields.
std::string GetRequest(const std::string& Target);
std::string PostRequest(const std::string& Body, const std::string& Target = "/Person_TestResult",
                        const std::string& Extra = "");

}  // namespace apptest
