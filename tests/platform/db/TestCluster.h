#pragma once

#include <string>
#include <vector>

namespace quiza_test {

// A PostgreSQL cluster of one test's own, on a Unix socket in a temporary folder, so that the
// test may restart, stop or freeze it without disturbing the tests that share the run's
// cluster. Its data sources go into the process's ini file like TestDatabase's.
class TestCluster {
 public:
  TestCluster();
  ~TestCluster();
  TestCluster(const TestCluster&) = delete;
  TestCluster& operator=(const TestCluster&) = delete;

  // A new database with the schema, reached through a new data source; returns the data
  // source's name.
  std::string CreateDatabase();
  // pg_ctl restart (fast shutdown: every open session is ended), stop and start.
  void Restart();
  void Stop();
  void Start();
  // Stops every process of the cluster (SIGSTOP): connections stay open and nothing answers.
  // Thaw (SIGCONT) goes on; the destructor thaws too.
  void Freeze();
  void Thaw();

 private:
  // Runs a command of the cluster in its folder, with the file (or nothing) on standard input;
  // throws with the command's output when it fails.
  void Run(const std::vector<std::string>& args, const std::string& input = "") const;
  void Signal(int signal) const;

  std::string folder_;
  std::string bin_;
  std::string port_;
  std::string user_;
  bool asPostgres_ = false;
  bool frozen_ = false;
};

}  // namespace quiza_test
