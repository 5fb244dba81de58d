/*
 * Builds a private PostgreSQL cluster for one test and drives it through command-line tools. The
 * constructor picks installed server binaries, makes a temporary folder, runs initdb with trust
 * logins and starts a server that listens only on a Unix socket in that folder. Every tool goes
 * through Run, which spawns it in the folder (under runuser as the postgres account when the tests
 * run as root) and logs its output to commands.log. CreateDatabase and AddTcpDataSource append
 * sections to the process's ini file, and frozen_ lets the destructor thaw a frozen server before
 * its immediate stop.
 */
#include "tests/platform/db/TestCluster.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/platform/db/TestDatabase.h"

extern char** environ;

namespace quiza_test {

namespace fs = std::filesystem;

namespace {

// Shared by every cluster in the process, so database names never repeat: quiza_own_0, quiza_own_1
// and so on.
std::atomic<int> databaseCounter{0};

// Takes the last bin folder in path order among those under /usr/lib/postgresql that hold initdb,
// and throws when there is none.
std::string PostgresBin() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql")) {
    if (fs::exists(entry.path() / "bin" / "initdb"))
      found.push_back(entry.path() / "bin");
  }
  if (found.empty())
    throw std::runtime_error("PostgreSQL is not installed");
  std::sort(found.begin(), found.end());
  return found.back().string();
}

std::string FreePortNumber() {
  // The port only names the socket file; nothing listens on TCP.
  static std::atomic<int> next{0};
  // Process 12345 gets 32345 on its first call and 32346 on its second, so two clusters of one
  // process get different socket names.
  return std::to_string(20000 + (getpid() % 20000) + next++);
}

}  // namespace

TestCluster::TestCluster() : bin_(PostgresBin()), port_(FreePortNumber()) {
  KeepDriversLoaded();
  std::string pattern = fs::temp_directory_path().string() + "/quiza-pgown-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  // Others need read and search access so that the postgres account, which does not own the folder
  // until the chown below, can reach it.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  // PostgreSQL's server tools refuse to run as root, so a root test run hands the folder and every
  // later command to the postgres account.
  asPostgres_ = getuid() == 0;
  user_ = asPostgres_ ? "postgres" : "";
  if (asPostgres_)
    Run({"chown", "postgres:postgres", folder_});
  // Trust lets any local role sign in without a password, and --no-sync skips initdb's flushes to
  // disk.
  std::vector<std::string> init = {bin_ + "/initdb",   "-D",       folder_ + "/data",
                                   "--auth=trust",     "-E",       "UTF8",
                                   "--locale=C.UTF-8", "--no-sync"};
  if (!user_.empty()) {
    init.push_back("-U");
    init.push_back(user_);
  }
  Run(init);
  Start();
}

TestCluster::~TestCluster() {
  // A stopped server would not act on the shutdown until continued, so it is thawed first.
  if (frozen_)
    Thaw();
  try {
    // Immediate stop is fastest, and a failure only means the server is already down.
    Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
  } catch (const std::exception&) {
    // Already stopped.
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void TestCluster::Run(const std::vector<std::string>& args, const std::string& input) const {
  std::vector<std::string> full;
  // chown is left out because it must run as root to hand the folder over.
  if (asPostgres_ && args.front() != "chown")
    full = {"runuser", "-u", "postgres", "--"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The commands run as the postgres account when the tests run as root: they start in the
  // cluster's folder, which that account may enter, and read what they need on standard input
  // (opened here, before the account changes), since the source tree may be private to its owner.
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                   O_RDONLY, 0);
  const std::string log = folder_ + "/commands.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  // Standard error shares standard output's log, so a failure report holds both streams.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error("cannot start " + full.front());
  int status = 0;
  waitpid(pid, &status, 0);
  // A command killed by a signal fails as well as one with a nonzero exit; the thrown text is the
  // whole log, including earlier commands' output, since the log is only appended to.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    throw std::runtime_error(args.front() + " failed:\n" + text);
  }
}

void TestCluster::Start() {
  // An empty listen_addresses turns TCP off; -w -t 60 waits up to sixty seconds for the server to
  // accept connections before pg_ctl returns.
  Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60",
       "-o",
       "-c listen_addresses='' -c unix_socket_directories='" + folder_ + "' -p " + port_ +
           " -c fsync=off",
       "start"});
}

void TestCluster::Stop() {
  Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"});
}

void TestCluster::Restart(Shutdown mode) {
  Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m",
       mode == Shutdown::Fast ? "fast" : "immediate", "-w", "-t", "60", "restart"});
}

void TestCluster::Signal(int signal) const {
  // The first field of postmaster.pid is the postmaster's process id; a missing or empty file
  // leaves 0 and nothing is signalled.
  std::ifstream in(folder_ + "/data/postmaster.pid");
  int postmaster = 0;
  in >> postmaster;
  if (postmaster <= 0)
    return;
  ::kill(postmaster, signal);
  // Only direct children of the postmaster are found; entries of /proc that are not processes have
  // no stat file, so getline fails and they are skipped.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // "pid (name) state ppid ...": the name may hold spaces, the last ")" ends it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == postmaster)
      ::kill(std::stoi(entry.path().filename().string()), signal);
  }
}

void TestCluster::Freeze() {
  Signal(SIGSTOP);
  frozen_ = true;
}

void TestCluster::Thaw() {
  Signal(SIGCONT);
  frozen_ = false;
}

std::vector<std::string> TestCluster::Psql() const {
  // ON_ERROR_STOP makes psql exit nonzero on the first failing statement, so Run throws for a
  // broken command or schema file.
  std::vector<std::string> psql = {bin_ + "/psql", "-X",    "-q", "-v", "ON_ERROR_STOP=1",
                                   "-h",           folder_, "-p", port_};
  if (!user_.empty()) {
    psql.push_back("-U");
    psql.push_back(user_);
  }
  return psql;
}

void TestCluster::AddRoleWithoutPassword(const std::string& role) {
  auto create = Psql();
  create.insert(create.end(), {"-d", "postgres", "-c", "CREATE ROLE " + role + " LOGIN SUPERUSER"});
  Run(create);
}

void TestCluster::AddPasswordRole(const std::string& role, const std::string& password) {
  auto create = Psql();
  create.insert(create.end(),
                {"-d", "postgres", "-c",
                 "CREATE ROLE " + role + " LOGIN SUPERUSER PASSWORD '" + password + "'"});
  Run(create);
  // The first matching line decides: this role's comes before the trust lines.
  const std::string hba = folder_ + "/data/pg_hba.conf";
  std::ifstream in(hba);
  const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The new line goes first, so for a role named reader the file starts with "local all reader
  // scram-sha-256" followed by the original trust lines.
  std::ofstream(hba, std::ios::trunc) << "local all " << role << " scram-sha-256\n" << old;
  Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "reload"});
  // The reload is read by the server asynchronously: wait until a login without the password
  // is refused.
  for (int attempt = 0; attempt < 600; ++attempt) {
    std::vector<std::string> probe = {bin_ + "/psql", "-X",  "-w",      "-h", folder_,
                                      "-p",           port_, "-U",      role, "-d",
                                      "postgres",     "-c",  "SELECT 1"};
    try {
      Run(probe);
    } catch (const std::runtime_error&) {
      return;
    }
    ::usleep(50 * 1000);
  }
  throw std::runtime_error("pg_hba.conf was not reloaded");
}

std::string TestCluster::CreateDatabase(std::string* database) {
  const std::string name = "quiza_own_" + std::to_string(databaseCounter++);
  if (database != nullptr)
    *database = name;
  const std::vector<std::string> psql = Psql();
  auto create = psql;
  create.insert(create.end(), {"-d", "postgres", "-c", "CREATE DATABASE " + name});
  Run(create);
  auto schema = psql;
  schema.insert(schema.end(), {"-d", name});
  // The schema file is opened as psql's standard input by Run, before any change of account.
  Run(schema, std::string(QUIZA_SOURCE_DIR) + "/db/quiza-postgresql.sql");
  // The process id in the name keeps data sources of separate test processes apart in the ini
  // files.
  const std::string source = "QUIZA_OWN" + std::to_string(getpid()) + "_" + name;
  std::ofstream out(ProcessIniFile(), std::ios::app);
  out << "[" << source << "]\nDriver=PostgreSQL Unicode\nServername=" << folder_
      << "\nPort=" << port_ << "\nDatabase=" << name << "\n"
      << (user_.empty() ? std::string() : "Username=" + user_ + "\n") << "\n";
  return source;
}

}  // namespace quiza_test

namespace quiza_test {

std::string TestCluster::AddTcpDataSource(const std::string& database, const std::string& host,
                                          std::uint16_t port) {
  // The port is part of the name, so two proxies in front of one database get two data sources.
  const std::string source =
      "QUIZA_TCP" + std::to_string(getpid()) + "_" + database + "_" + std::to_string(port);
  std::ofstream out(ProcessIniFile(), std::ios::app);
  out << "[" << source << "]\nDriver=PostgreSQL Unicode\nServername=" << host << "\nPort=" << port
      << "\nDatabase=" << database << "\n"
      << (user_.empty() ? std::string() : "Username=" + user_ + "\n") << "\n";
  return source;
}

}  // namespace quiza_test
