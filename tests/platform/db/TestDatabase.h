#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"

namespace quiza_test {

enum class DbEngine { SQLite, PostgreSQL };

// For value-parameterised tests: INSTANTIATE_TEST_SUITE_P(Db, X, quiza_test::AllDbEngines(),
// quiza_test::DbEngineParamName).
inline auto AllDbEngines() {
  return ::testing::Values(DbEngine::SQLite, DbEngine::PostgreSQL);
}
std::string DbEngineName(DbEngine engine);
struct DbEngineParamName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return DbEngineName(info.param);
  }
};

// A fresh database with the schema for one test, reached through a data source of a user ini
// file of its own (ODBCINI is pointed at it). The data source's name, "QUIZA_T" and a number, is
// new within the process: the driver manager caches what it read of a data source for a while.
// SQLite: a copy of the built empty database file in a temporary folder. PostgreSQL: a new database
// made from the template that scripts/services.d created; without that server the constructor
// throws, so the test fails.
class TestDatabase {
 public:
  explicit TestDatabase(DbEngine engine);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  DbEngine engine() const { return engine_; }
  const std::string& dataSource() const { return dataSource_; }
  platform::db::ConnectionParams params() const { return {dataSource_, "", ""}; }
  // A temporary folder that goes with the database.
  const std::string& folder() const { return folder_; }
  // Adds a further data source to the ini file: SQLite with the options of scripts/quiza-dsn.sh.
  // Use a name that no earlier test of the process used.
  void AddSqliteDataSource(const std::string& name, const std::string& file);
  // A data source with exactly these ini lines ("Key=Value" lines, each ending in a line feed).
  void AddDataSource(const std::string& name, const std::string& body) {
    WriteDataSource(name, body);
  }
  // PostgreSQL: a data source for another database of the test server.
  void AddPostgresDataSource(const std::string& name, const std::string& database);
  // Opens a connection to this database.
  std::unique_ptr<platform::db::Connection> Connect() const;

 private:
  void WriteDataSource(const std::string& name, const std::string& body);

  DbEngine engine_;
  std::string dataSource_;
  std::string folder_;
  std::string iniFile_;
  std::string adminSource_;
  std::string pgDatabase_;
  std::string pgServer_;
};

// A test run on each engine, with a fresh database (db_) and a connection to it (c_).
class ConnectedDatabaseTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    c_ = db_->Connect();
  }
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<platform::db::Connection> c_;
};

// The user ini file every data source of the process goes into, and the drivers kept loaded (see
// TestDatabase.cpp).
const std::string& ProcessIniFile();
void KeepDriversLoaded();

}  // namespace quiza_test
