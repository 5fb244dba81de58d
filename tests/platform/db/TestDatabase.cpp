#include "tests/platform/db/TestDatabase.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/db/Query.h"

namespace quiza_test {

namespace fs = std::filesystem;

namespace {

std::atomic<int> dataSourceCounter{0};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string MakeTempFolder() {
  std::string base = Env("QUIZA_TEST_TMP");
  if (base.empty())
    base = fs::temp_directory_path().string();
  std::string pattern = base + "/db-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed in " + base);
  return pattern;
}

std::string SqliteTemplate() {
  std::string t = Env("QUIZA_TEST_SQLITE_TEMPLATE");
  if (t.empty())
    t = std::string(QUIZA_WORKDIR) + "/update/base/base.db";
  return t;
}

std::string SqliteBody(const std::string& file) {
  return "Driver=SQLite3\nDatabase=" + file +
         "\nTimeout=10000\nNoCreat=1\nJournalMode=WAL\nFKSupport=1\nSyncPragma=NORMAL\n";
}

}  // namespace

std::string DbEngineName(DbEngine engine) {
  return engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL";
}

// The user ini file of the process. The driver manager keeps the path of the first one it read,
// so every test of a process writes its data sources into this one file.
const std::string& ProcessIniFile() {
  static const std::string file = [] {
    const std::string folder = MakeTempFolder();
    const std::string path = folder + "/odbc.ini";
    std::ofstream(path).close();
    setenv("ODBCINI", path.c_str(), 1);
    return path;
  }();
  return file;
}

// The driver manager unloads a driver when its last connection closes. Kept loaded, the
// drivers' own allocations stay attributed to them in the leak report, where the suppressions
// below find them.
void KeepDriversLoaded() {
  static const bool done = [] {
    for (const char* lib : {"libodbcinst.so.2", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                            "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "libpq.so.5"})
      dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
  }();
  (void)done;
}

TestDatabase::TestDatabase(DbEngine engine) : engine_(engine) {
  KeepDriversLoaded();
  const int number = dataSourceCounter++;
  dataSource_ = "QUIZA_T" + std::to_string(number);
  adminSource_ = "QUIZA_A" + std::to_string(number);
  iniFile_ = ProcessIniFile();
  folder_ = MakeTempFolder();
  if (engine == DbEngine::SQLite) {
    const std::string file = folder_ + "/base.db";
    fs::copy_file(SqliteTemplate(), file);
    WriteDataSource(dataSource_, SqliteBody(file));
    return;
  }
  const std::string host = Env("QUIZA_TEST_PG_HOST");
  const std::string port = Env("QUIZA_TEST_PG_PORT");
  const std::string user = Env("QUIZA_TEST_PG_USER");
  const std::string templ = Env("QUIZA_TEST_PG_TEMPLATE");
  if (host.empty() || port.empty() || user.empty() || templ.empty())
    throw std::runtime_error(
        "No PostgreSQL test server: run the tests through ./test.sh or source "
        "scripts/db-test-env.sh first");
  std::random_device rd;
  pgDatabase_ = "quiza_t_" + std::to_string(getpid()) + "_" + std::to_string(number) + "_" +
                std::to_string(rd() % 1000000);
  pgServer_ = "Driver=PostgreSQL Unicode\nServername=" + host + "\nPort=" + port +
              "\nUsername=" + user + "\n";
  WriteDataSource(adminSource_, pgServer_ + "Database=postgres\n");
  platform::db::Connection admin;
  admin.Open({adminSource_, "", ""});
  admin.ExecuteDirect("CREATE DATABASE " + pgDatabase_ + " TEMPLATE " + templ);
  WriteDataSource(dataSource_, pgServer_ + "Database=" + pgDatabase_ + "\n");
}

TestDatabase::~TestDatabase() {
  if (!pgDatabase_.empty()) {
    try {
      platform::db::Connection admin;
      admin.Open({adminSource_, "", ""});
      admin.ExecuteDirect("DROP DATABASE IF EXISTS " + pgDatabase_ + " WITH (FORCE)");
    } catch (const std::exception&) {
      // The cluster is thrown away after the run anyway.
    }
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void TestDatabase::WriteDataSource(const std::string& name, const std::string& body) {
  std::ofstream out(iniFile_, std::ios::app);
  out << "[" << name << "]\n" << body << "\n";
  if (!out)
    throw std::runtime_error("Cannot write the data source " + name);
}

void TestDatabase::AddSqliteDataSource(const std::string& name, const std::string& file) {
  WriteDataSource(name, SqliteBody(file));
}

void TestDatabase::AddPostgresDataSource(const std::string& name, const std::string& database) {
  WriteDataSource(name, pgServer_ + "Database=" + database + "\n");
}

std::unique_ptr<platform::db::Connection> TestDatabase::Connect() const {
  auto c = std::make_unique<platform::db::Connection>();
  c->Open(params());
  return c;
}

}  // namespace quiza_test

// The PostgreSQL driver keeps a few bytes of a failed connection for good, and the driver manager
// never frees its cache of ini entries; neither is ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\nleak:libodbcinst.so\nleak:libodbc.so\nleak:libpq.so\n"
         "leak:libsqlite3odbc.so\n";
}
