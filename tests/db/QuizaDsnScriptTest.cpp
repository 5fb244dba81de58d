#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

extern char** environ;

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

// Runs scripts/quiza-dsn.sh with these arguments; its exit status.
int RunDsnScript(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(QUIZA_SOURCE_DIR) + "/scripts/quiza-dsn.sh");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++n;
  return n;
}

}  // namespace

TEST(QuizaDsnScript, WritesAWorkingDataSourceAndKeepsTheRestOfTheFile) {
  TestDatabase db(DbEngine::SQLite);  // points ODBCINI at the process's own user ini file
  const char* iniEnv = std::getenv("ODBCINI");
  ASSERT_NE(iniEnv, nullptr);
  const std::string ini = iniEnv;
  ASSERT_EQ(chmod(ini.c_str(), 0644), 0);
  const std::string file = db.folder() + "/base.db";

  // A second run replaces the section instead of adding one more.
  ASSERT_EQ(RunDsnScript({"--name", "QUIZA_SCRIPT_A", db.folder() + "/other.db"}), 0);
  ASSERT_EQ(RunDsnScript({"--name", "QUIZA_SCRIPT_A", file}), 0);
  const std::string text = ReadFile(ini);
  EXPECT_EQ(CountOf(text, "[QUIZA_SCRIPT_A]"), 1) << text;
  EXPECT_EQ(CountOf(text, "other.db"), 0) << text;
  EXPECT_EQ(CountOf(text, "[" + db.dataSource() + "]"), 1) << text;
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  Connection c;
  c.Open({"QUIZA_SCRIPT_A", "", ""});
  EXPECT_EQ(Query(c, "select * from QZ_A_Ver").Open().RecordCount(), 1u);
  c.Close();
  Connection other;
  other.Open(db.params());  // the test's own data source is still there

  // A missing file is an error, not a new empty database.
  const std::string missing = db.folder() + "/missing.db";
  ASSERT_EQ(RunDsnScript({"--name", "QUIZA_SCRIPT_M", missing}), 0);
  EXPECT_THROW(c.Open({"QUIZA_SCRIPT_M", "", ""}), DbError);
  EXPECT_FALSE(std::filesystem::exists(missing));

  // Names the ini file cannot hold are refused and change nothing.
  const std::string before = ReadFile(ini);
  for (const char* name : {"BAD;NAME", "BAD]NAME", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunDsnScript({"--name", name, file}), 2);
  }
  EXPECT_EQ(ReadFile(ini), before);
}
