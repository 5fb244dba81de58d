#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quiza_test {

// A PostgreSQL cluster of one test's own, on a Unix socket in a temporary folder, so that the
// test may restart, stop or freeze it without disturbing the tests that share the run's
// cluster. Its data sources go into the process's ini file like TestDatabase's.
class TestCluster {
 public:
  // How the server ends its sessions: fast ends them in order; immediate kills every process at
  // once, as after a crash of one backend (or the OOM killer), and the server recovers on start.
  enum class Shutdown { Fast, Immediate };

  TestCluster();
  ~TestCluster();
  TestCluster(const TestCluster&) = delete;
  TestCluster& operator=(const TestCluster&) = delete;

  // A new database with the schema, reached through a new data source; returns the data
  // source's name, and the database's name through `database` when given.
  std::string CreateDatabase(std::string* database = nullptr);
  // A further data source for the database, reached over TCP at this host and port (a proxy in
  // front of the cluster's socket); returns its name.
  std::string AddTcpDataSource(const std::string& database, const std::string& host,
                               std::uint16_t port);
  // The cluster's Unix socket.
  std::string socketPath() const { return folder_ + "/.s.PGSQL." + port_; }
  // A superuser role that signs in with this password only (scram-sha-256 on the socket), while
  // every other role keeps trust.
  void AddPasswordRole(const std::string& role, const std::string& password);
  // A superuser role with no password, signing in by the cluster's trust.
  void AddRoleWithoutPassword(const std::string& role);
  // Where a client finds the cluster: the socket's folder and the port that names the socket.
  const std::string& folder() const { return folder_; }
  const std::string& port() const { return port_; }
  // pg_ctl restart (every open session is ended), stop and start.
  void Restart(Shutdown mode = Shutdown::Fast);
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
  std::vector<std::string> Psql() const;
  void Signal(int signal) const;

  std::string folder_;
  std::string bin_;
  std::string port_;
  std::string user_;
  bool asPostgres_ = false;
  bool frozen_ = false;
};

}  // namespace quiza_test
