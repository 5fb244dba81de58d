// The server program started as a process: the start-up failures and their exit codes, and a
// termination signal closing a running server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "ServerTestSupport.h"
#include "core/QuizaSetupHeader.h"
#include "http/HTTPText.h"
#include "platform/db/Query.h"
#include "platform/net/Socket.h"
#include "platform/net/TcpListener.h"
#include "tests/UnusedTcpPort.h"
#include "tests/platform/db/TestCluster.h"
#include "tests/platform/db/TestDatabase.h"
#include "tests/platform/ui/DisplayTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Environment changes for the program: a value sets the variable, none removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The program in a working folder of its own, output to a file; off screen unless the test
// gives the display variables itself.
class ServerProcess {
 public:
  // Starts the program and returns at once: the child sends its standard output and error to
  // out.txt in Work, moves into Work, applies the environment changes and runs QuizaServ with the
  // data source. The default changes only set QT_QPA_PLATFORM to offscreen. Out_ is set before the
  // fork, so both processes name the same file.
  ServerProcess(const fs::path& Work, const std::string& DataSource,
                const EnvironmentChanges& Display = {{"QT_QPA_PLATFORM", "offscreen"}})
      : Out_(Work / "out.txt") {
    Pid_ = ::fork();
    // A failed fork leaves -1, which kill() would take for every process there is.
    if (Pid_ < 0) {
      throw std::runtime_error("cannot start the server process");
    }
    // The child leaves only through exec or _exit, so it never goes back into the test runner. Its
    // own exit codes are 99 when it cannot enter Work and 98 when exec fails, which keeps them
    // apart from the 1 that the start-up failures below expect.
    if (Pid_ == 0) {
      // O_TRUNC matters when a test starts several servers one after another in the same folder:
      // each server's file begins empty, so Output() shows only that server's text.
      const int Fd = ::open(Out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(Fd, 1);
      ::dup2(Fd, 2);
      // The settings file is written into Work by WriteSettings, and a path without a folder is
      // taken from the current one, so the child must run inside Work.
      if (::chdir(Work.c_str()) != 0) {
        ::_exit(99);
      }
      // The changes are applied in order. A set value overwrites any inherited one, and a null one
      // unsets the variable, so a test can remove DISPLAY or WAYLAND_DISPLAY that the test runner
      // itself has.
      for (const auto& [Name, Value] : Display) {
        if (Value) {
          ::setenv(Name.c_str(), Value->c_str(), 1);
        } else {
          ::unsetenv(Name.c_str());
        }
      }
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // The program lies in QUIZA_WORKDIR, not in Work. Only the process image changes: the
      // working folder and the environment set above stay.
      const std::string Program = std::string(QUIZA_WORKDIR) + "/QuizaServ";
      ::execl(Program.c_str(), Program.c_str(), "-DSN", DataSource.c_str(), "-DBprompt", "hide",
              static_cast<char*>(nullptr));
      ::_exit(98);
    }
  }
  // Kills and reaps only a child that Wait has not already reaped. A test that stops at a failed
  // ASSERT before its Wait therefore leaves no server running and no zombie. A reaped pid may
  // already belong to another process, so it is never signalled.
  ~ServerProcess() {
    if (Pid_ > 0 && !Ended_) {
      ::kill(Pid_, SIGKILL);
      ::waitpid(Pid_, nullptr, 0);
    }
  }
  // The exit code, or -1 when the process did not end in time.
  int Wait(std::chrono::seconds Within = std::chrono::seconds(60)) {
    // Polls rather than blocking, so that a server that never ends makes the test fail after
    // Within instead of hanging it.
    const auto Until = std::chrono::steady_clock::now() + Within;
    while (std::chrono::steady_clock::now() < Until) {
      int Status = 0;
      // With WNOHANG the call returns 0 while the child runs. It returns Pid_ once the child has
      // ended, and that call also reaps it.
      if (::waitpid(Pid_, &Status, WNOHANG) == Pid_) {
        Ended_ = true;
        // Follows the shell's rule for a process ended by a signal. For example, SIGTERM is 15 on
        // Linux, so the result is 143, and the second-termination test expects exactly 128 +
        // SIGTERM.
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The process is still running at this point; the destructor kills it later.
    return -1;
  }
  // Rereads the whole file on each call, so while the server runs it gives the output written so
  // far. The tests use it as the message of a failed check.
  std::string Output() const {
    std::ifstream In(Out_);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }
  pid_t Pid() const { return Pid_; }

 private:
  // out.txt in the working folder given to the constructor.
  fs::path Out_;
  // -1 until the fork succeeds. In the child it is 0, and there the destructor is never reached.
  pid_t Pid_ = -1;
  // Set once Wait has reaped the child.
  bool Ended_ = false;
};

// Nothing holds the port between this call and the server's bind. Two calls can therefore return
// the same port before either server listens, which the display test guards against by drawing
// again.
std::uint16_t FreePort() {
  return quiza_test::UnusedTcpPort();
}

// True once the port accepts a connection; false when it still does not after a minute.
bool WaitListening(std::uint16_t Port) {
  // Retries every 50 ms for up to 60 seconds. Any exception from the connect counts as "not
  // listening yet".
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < Until) {
    try {
      platform::SocketConnect("127.0.0.1", Port);
      return true;
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return false;
}

// The port is a string so that tests can store malformed ports exactly as typed; every other
// setting keeps the class's default. A failing ASSERT here ends only this function, and the
// calling test goes on.
void WriteSettings(const fs::path& Work, const std::string& Port) {
  QuizaSetupHeaderClass Settings;
  Settings.WebServerPort = Port;
  ASSERT_TRUE(Settings.SaveToFile((Work / SetupFileName).string()));
}

// A working folder of its own under Work for the I-th of a test's servers, which then start side
// by side: most of a start is waiting (a sanitized program loading, a display that never
// answers), and the waits overlap instead of adding up.
fs::path OwnFolder(const fs::path& Work, std::size_t I) {
  // create_directories does nothing for a folder that already exists. The tests call this twice
  // for the same I (once for the settings, once for the process) and get the same folder both
  // times.
  const fs::path Folder = Work / ("server-" + std::to_string(I));
  fs::create_directories(Folder);
  return Folder;
}

// Each test gets a fresh temporary folder and an SQLite database, whose data source is passed to
// the program as -DSN.
class ServerStartup : public ::testing::Test {
 protected:
  servertest::TempFolder Work;
  quiza_test::TestDatabase Db{quiza_test::DbEngine::SQLite};
};

// "<QuizaSetup" is a start tag that is never finished, so the settings file cannot be loaded. The
// program must exit with 1 and print the load error, naming the file.
TEST_F(ServerStartup, AnUnreadableSettingsFileEndsTheStart) {
  std::ofstream(Work.Path() / SetupFileName) << "<QuizaSetup";
  ServerProcess Server(Work.Path(), Db.dataSource());
  EXPECT_EQ(Server.Wait(), 1);
  EXPECT_NE(
      Server.Output().find("ZolvTest - Сервер\nОшибка загрузки файла настроек\nquiza.ini.xml\n"
                           "\nЗапуск сервера невозможен\n"
                           "Выполните настройку средствами АРМ анализа и управления\n"),
      std::string::npos)
      << Server.Output();
}

// All eight servers are started before any of them is waited on, each in its own folder, so that
// their start-up waits overlap.
TEST_F(ServerStartup, APortThatIsNoPortNumberEndsTheStart) {
  // Stored as written; the message shows it trimmed.
  const std::vector<std::string> Ports = {"80a",    "-1",     "65536",  "0",
                                          "+18412", " 0x50 ", "065536", "000"};
  // Each ServerProcess stays where it was made, so its destructor runs once for its own child.
  std::vector<std::unique_ptr<ServerProcess>> Servers;
  for (std::size_t I = 0; I < Ports.size(); ++I) {
    WriteSettings(OwnFolder(Work.Path(), I), Ports[I]);
    Servers.push_back(std::make_unique<ServerProcess>(OwnFolder(Work.Path(), I), Db.dataSource()));
  }
  for (std::size_t I = 0; I < Ports.size(); ++I) {
    const std::string& Port = Ports[I];
    ServerProcess& Server = *Servers[I];
    EXPECT_EQ(Server.Wait(), 1) << Port;
    // Cuts the blanks from both ends. For example, " 0x50 " gives a first non-blank at 1 and a
    // last at 4, so the substring is 1..4, "0x50", which is what the message shows in brackets.
    const std::string Trimmed = Port.substr(
        Port.find_first_not_of(' '), Port.find_last_not_of(' ') - Port.find_first_not_of(' ') + 1);
    EXPECT_NE(Server.Output().find("ZolvTest - Сервер\nОшибка обработки файла настроек\n"
                                   "quiza.ini.xml\n\nНеверный параметр номера порта сервера:\n[" +
                                   Trimmed + "]\n"),
              std::string::npos)
        << Port << "\n"
        << Server.Output();
  }
}

// Each server gets a real free port, so only the variable under test can end the start. "0" and
// "20001" lie just outside the range of 1 to 20000 that the message states; "+5" and "0x10" test
// the format.
TEST_F(ServerStartup, AConnectionsPerAddressThatIsNoCountEndsTheStart) {
  const std::vector<const char*> Values = {"many", "0", "20001", "+5", "0x10"};
  std::vector<std::unique_ptr<ServerProcess>> Servers;
  for (std::size_t I = 0; I < Values.size(); ++I) {
    // FreePort is drawn per server; a wrong value must end the start before any port is bound.
    WriteSettings(OwnFolder(Work.Path(), I), std::to_string(FreePort()));
    Servers.push_back(std::make_unique<ServerProcess>(
        OwnFolder(Work.Path(), I), Db.dataSource(),
        EnvironmentChanges{{"QT_QPA_PLATFORM", "offscreen"},
                           {"QUIZA_CONNECTIONS_PER_ADDRESS", Values[I]}}));
  }
  for (std::size_t I = 0; I < Values.size(); ++I) {
    const char* Value = Values[I];
    ServerProcess& Server = *Servers[I];
    EXPECT_EQ(Server.Wait(), 1) << Value;
    EXPECT_NE(
        Server.Output().find(std::string("ZolvTest - Сервер\nНеверное число соединений с "
                                         "одного адреса QUIZA_CONNECTIONS_PER_ADDRESS:\n[") +
                             Value + "]\nДопустимо от 1 до 20000\n\nЗапуск сервера невозможен\n"),
        std::string::npos)
        << Server.Output();
  }
}

TEST_F(ServerStartup, ATrustedProxyThatIsNoAddressEndsTheStart) {
  struct Case {
    const char* Value;
    const char* Bad;  // the piece the message names
  };
  const Case Cases[] = {{"balancer", "balancer"},       {"10.0.0.5, 10.0.0.300", "10.0.0.300"},
                        {"10.0.0.0/33", "10.0.0.0/33"}, {"10.0.0.1,,10.0.0.2", ""},
                        {"fd00::/129", "fd00::/129"},   {"10.0.0.0/+8", "10.0.0.0/+8"}};
  std::vector<std::unique_ptr<ServerProcess>> Servers;
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    WriteSettings(OwnFolder(Work.Path(), I), std::to_string(FreePort()));
    Servers.push_back(std::make_unique<ServerProcess>(
        OwnFolder(Work.Path(), I), Db.dataSource(),
        EnvironmentChanges{{"QT_QPA_PLATFORM", "offscreen"},
                           {"QUIZA_TRUSTED_PROXIES", Cases[I].Value}}));
  }
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    ServerProcess& Server = *Servers[I];
    EXPECT_EQ(Server.Wait(), 1) << Cases[I].Value;
    EXPECT_NE(Server.Output().find(std::string("ZolvTest - Сервер\nНеверный адрес доверенного "
                                               "балансировщика QUIZA_TRUSTED_PROXIES:\n[") +
                                   Cases[I].Bad + "]\n"),
              std::string::npos)
        << Server.Output();
  }
}

// "4097" is one above the 4096 MB bound, and "99999999999" is larger than a 32-bit int can hold.
TEST_F(ServerStartup, ALogMemoryThatIsNoCountEndsTheStart) {
  // The settings' rule for numbers: decimal digits only, no sign and no hexadecimal.
  const std::vector<const char*> Values = {"lots", "0",   "4097", "+5",         "-5",
                                           "0x10", "$10", "5 0",  "99999999999"};
  std::vector<std::unique_ptr<ServerProcess>> Servers;
  for (std::size_t I = 0; I < Values.size(); ++I) {
    WriteSettings(OwnFolder(Work.Path(), I), std::to_string(FreePort()));
    Servers.push_back(std::make_unique<ServerProcess>(
        OwnFolder(Work.Path(), I), Db.dataSource(),
        EnvironmentChanges{{"QT_QPA_PLATFORM", "offscreen"}, {"QUIZA_LOG_MEMORY_MB", Values[I]}}));
  }
  for (std::size_t I = 0; I < Values.size(); ++I) {
    const char* Value = Values[I];
    ServerProcess& Server = *Servers[I];
    EXPECT_EQ(Server.Wait(), 1) << Value;
    EXPECT_NE(
        Server.Output().find(std::string("ZolvTest - Сервер\nНеверный объём памяти журнала "
                                         "QUIZA_LOG_MEMORY_MB:\n[") +
                             Value + "]\nДопустимо от 1 до 4096 МБ\n\nЗапуск сервера невозможен\n"),
        std::string::npos)
        << Server.Output();
  }
}

// Taken listens on a port the system chose (port 0) and keeps it for the whole test, so the
// server's own bind fails. The system's error text must appear in the output.
TEST_F(ServerStartup, APortInUseEndsTheStartWithTheSystemsText) {
  platform::TcpListener Taken;
  Taken.Open("", 0);
  WriteSettings(Work.Path(), std::to_string(Taken.Port()));
  ServerProcess Server(Work.Path(), Db.dataSource());
  EXPECT_EQ(Server.Wait(), 1);
  EXPECT_NE(Server.Output().find("Address already in use"), std::string::npos) << Server.Output();
}

// Only the exit code is checked; the program gets a data source name that names nothing.
TEST_F(ServerStartup, AMissingDataSourceEndsTheStart) {
  WriteSettings(Work.Path(), std::to_string(FreePort()));
  ServerProcess Server(Work.Path(), "QUIZA_NO_SUCH_SOURCE");
  EXPECT_EQ(Server.Wait(), 1);
}

// Waiting until the port listens makes sure the signal reaches a server that has finished
// starting, not one that is still loading.
TEST_F(ServerStartup, TerminationSignalClosesTheServerWithCodeZero) {
  const std::uint16_t Port = FreePort();
  WriteSettings(Work.Path(), std::to_string(Port));
  ServerProcess Server(Work.Path(), Db.dataSource());
  ASSERT_TRUE(WaitListening(Port)) << Server.Output();
  ::kill(Server.Pid(), SIGTERM);
  EXPECT_EQ(Server.Wait(), 0) << Server.Output();
}

// Counts of the environment as the settings write numbers, blanks around them and leading zeros
// taken.
TEST_F(ServerStartup, DigitCountsOfTheEnvironmentAreTaken) {
  // " 064 " must be taken as 64 and "0100" as 100. If either were refused, the program would exit
  // with 1 and never listen, so the ASSERT below fails.
  const std::uint16_t Port = FreePort();
  WriteSettings(Work.Path(), std::to_string(Port));
  ServerProcess Server(Work.Path(), Db.dataSource(),
                       {{"QT_QPA_PLATFORM", "offscreen"},
                        {"QUIZA_LOG_MEMORY_MB", " 064 "},
                        {"QUIZA_CONNECTIONS_PER_ADDRESS", "0100"}});
  ASSERT_TRUE(WaitListening(Port)) << Server.Output();
  ::kill(Server.Pid(), SIGTERM);
  EXPECT_EQ(Server.Wait(), 0) << Server.Output();
}

// The three shapes reuse Work.Path(). Each iteration's server is ended and reaped before the next
// one rewrites the settings.
TEST_F(ServerStartup, APortWithBlanksOrLeadingZerosIsThePortServed) {
  // The file holds the port as it was typed: "<WebServerPort> N </WebServerPort>"; leading zeros
  // count for nothing, however many there are.
  for (const std::string Shape : {" N ", "0N", "000000N"}) {
    const std::uint16_t Port = FreePort();
    std::string Text = Shape;
    // For example, with port 18412 the shape "000000N" becomes "00000018412", which must still be
    // served on 18412.
    Text.replace(Text.find('N'), 1, std::to_string(Port));
    WriteSettings(Work.Path(), Text);
    ServerProcess Server(Work.Path(), Db.dataSource());
    ASSERT_TRUE(WaitListening(Port)) << Text << "\n" << Server.Output();
    ::kill(Server.Pid(), SIGTERM);
    EXPECT_EQ(Server.Wait(), 0) << Text << "\n" << Server.Output();
  }
}

// In both cases no display can be opened, yet the server must listen, end with 0 on SIGTERM and
// say on its output that it runs off screen.
TEST_F(ServerStartup, ADisplayThatCannotBeOpenedRunsTheServerOffScreen) {
  // The DISPLAY of a closed session, and a Wayland display this Qt cannot use.
  const std::vector<EnvironmentChanges> Displays = {{{"QT_QPA_PLATFORM", std::nullopt},
                                                     {"DISPLAY", quiza_test::UnusedDisplayName()},
                                                     {"WAYLAND_DISPLAY", std::nullopt}},
                                                    {{"QT_QPA_PLATFORM", std::nullopt},
                                                     {"DISPLAY", std::nullopt},
                                                     {"WAYLAND_DISPLAY", "wayland-9"}}};
  // Each display gets its own port and server, one after another in the same folder.
  for (const EnvironmentChanges& Display : Displays) {
    const std::uint16_t Port = FreePort();
    WriteSettings(Work.Path(), std::to_string(Port));
    ServerProcess Server(Work.Path(), Db.dataSource(), Display);
    ASSERT_TRUE(WaitListening(Port)) << Server.Output();
    ::kill(Server.Pid(), SIGTERM);
    EXPECT_EQ(Server.Wait(), 0) << Server.Output();
    EXPECT_NE(Server.Output().find(": Running off screen: no display for the window ("),
              std::string::npos)
        << Server.Output();
  }
}

// Displays that never answer and platforms that cannot start here: the server runs, on X where
// X passed the check, off screen otherwise, and answers HTTP.
TEST_F(ServerStartup, ADisplayThatNeverAnswersOrCannotStartStillServes) {
  // The sheets and the test folder as installed, for a test page the server makes.
  const fs::path Ready = QUIZA_WORKDIR;
  // Copies the three stylesheets and the TestBase folder from QUIZA_WORKDIR into the case's
  // folder, so the server there can build the /Test page checked below. It returns the folder so
  // that it can wrap OwnFolder directly.
  const auto Installed = [&Ready](const fs::path& Folder) {
    for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
      fs::copy_file(Ready / Sheet, Folder / Sheet);
    }
    fs::copy(Ready / "TestBase", Folder / "TestBase", fs::copy_options::recursive);
    return Folder;
  };
  // A real Xvfb server. An empty Display name means it did not start, and the test stops there.
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const quiza_test::SilentXDisplay SilentX;
  ASSERT_FALSE(SilentX.Display.empty());
  // The socket lies in Work. XDG_RUNTIME_DIR is set to Work below, so the Wayland name
  // "wayland-silent" resolves to this socket.
  const quiza_test::SilentSocket SilentWayland(Work.Path() / "wayland-silent");
  ASSERT_TRUE(SilentWayland.Listening());
  // QT_XCB_GL_INTEGRATION=none is set in every case. The three display variables are set or
  // removed as each case asks.
  const auto Display = [&](const std::optional<std::string>& Platform,
                           const std::optional<std::string>& XDisplay,
                           const std::optional<std::string>& Wayland) {
    return EnvironmentChanges{{"QT_QPA_PLATFORM", Platform},
                              {"DISPLAY", XDisplay},
                              {"WAYLAND_DISPLAY", Wayland},
                              {"XDG_RUNTIME_DIR", Work.Path().string()},
                              {"QT_XCB_GL_INTEGRATION", "none"}};
  };
  const std::vector<std::pair<std::string, EnvironmentChanges>> Cases = {
      {"silent Wayland beside X", Display(std::nullopt, X.Display, "wayland-silent")},
      {"silent Wayland, then X", Display("wayland;xcb", X.Display, "wayland-silent")},
      {"silent X", Display(std::nullopt, SilentX.Display, std::nullopt)},
      {"eglfs", Display("eglfs", std::nullopt, std::nullopt)},
      {"linuxfb", Display("linuxfb", std::nullopt, std::nullopt)},
      {"minimalegl", Display("minimalegl", std::nullopt, std::nullopt)},
  };
  std::vector<std::uint16_t> Ports;
  std::vector<std::unique_ptr<ServerProcess>> Servers;
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    const fs::path Folder = Installed(OwnFolder(Work.Path(), I));
    // Another case's server may not have bound its port yet.
    std::uint16_t Port = FreePort();
    // Draws again while the port is already given to an earlier case, because that case's server
    // may not have bound it yet.
    while (std::find(Ports.begin(), Ports.end(), Port) != Ports.end()) {
      Port = FreePort();
    }
    Ports.push_back(Port);
    WriteSettings(Folder, std::to_string(Ports.back()));
    Servers.push_back(std::make_unique<ServerProcess>(Folder, Db.dataSource(), Cases[I].second));
  }
  // Cases are checked in start order. A failed ASSERT ends the test, and the destructors then kill
  // the servers that are still running.
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    const std::string& Name = Cases[I].first;
    const std::uint16_t Port = Ports[I];
    ServerProcess& Server = *Servers[I];
    ASSERT_TRUE(WaitListening(Port)) << Name << "\n" << Server.Output();
    // The anonymous test page needs the installed stylesheets and tests. A 200 shows that the
    // server serves pages, not only that it accepts connections.
    EXPECT_EQ(apptest::Get(Port, std::string("/Test?TestId=") + apptest::ExamTestId).Code, 200)
        << Name << "\n"
        << Server.Output();
    ::kill(Server.Pid(), SIGTERM);
    EXPECT_EQ(Server.Wait(), 0) << Name << "\n" << Server.Output();
  }
}

// A display lost between the check and the start (its X server killed, or stopped so that it
// reads nothing), or one that hangs up on the start's first connection: the server answers HTTP
// within the check's limits, off screen when the display is lost, and says why on standard
// error. The check makes two connections (its own and Qt's in a child); the start's is the third.
TEST_F(ServerStartup, ADisplayLostBetweenTheCheckAndTheStartStillServes) {
  using Action = quiza_test::FlakyXDisplay::Action;
  // X is stopped with SIGSTOP in the "frozen" case and Doomed is killed in the "killed" case, so
  // each case needs its own X server.
  const quiza_test::XServer X;
  ASSERT_FALSE(X.Display.empty()) << "Xvfb did not start";
  const quiza_test::XServer Doomed;
  ASSERT_FALSE(Doomed.Display.empty()) << "Xvfb did not start";
  const pid_t Frozen = X.Process();
  const pid_t Killed = Doomed.Process();
  // Plan is given the number of each connection through the flaky display, counted from 0, so 2 is
  // the start's own connection after the check's two. Real is the display the connections go on
  // to.
  const struct {
    const char* Name;
    const std::string* Real;
    std::function<Action(int)> Plan;
    const char* Said;  // on standard error, or null for nothing said
  } Cases[] = {
      {"hung up on at the start", &X.Display,
       [](int N) { return N == 2 ? Action::HangUp : Action::Forward; }, nullptr},
      {"killed", &Doomed.Display,
       [Killed](int N) {
         // Once the start connects, the real X server is killed. Its connection is still
         // forwarded, and finds the display gone.
         if (N >= 2) {
           ::kill(Killed, SIGKILL);
         }
         return Action::Forward;
       },
       "Running off screen: the display was lost after the start-up check"},
      {"frozen", &X.Display,
       [Frozen](int N) {
         // The check's two connections pass. The start's connection finds the real X server
         // stopped and is held.
         if (N < 2) {
           return Action::Forward;
         }
         ::kill(Frozen, SIGSTOP);
         return Action::Hold;
       },
       "Running off screen: the display stopped answering after the start-up check"},
  };
  // Each case gets a fresh flaky display in front of its real one, and a fresh port and server in
  // the same folder.
  for (const auto& C : Cases) {
    const quiza_test::FlakyXDisplay Flaky(*C.Real, C.Plan);
    ASSERT_FALSE(Flaky.Display.empty());
    const std::uint16_t Port = FreePort();
    WriteSettings(Work.Path(), std::to_string(Port));
    ServerProcess Server(Work.Path(), Db.dataSource(),
                         {{"QT_QPA_PLATFORM", std::nullopt},
                          {"DISPLAY", Flaky.Display},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"QT_XCB_GL_INTEGRATION", "none"}});
    // A start held by the display would never listen.
    ASSERT_TRUE(WaitListening(Port)) << C.Name << "\n" << Server.Output();
    // Any HTTP status counts here; the check is only that the server answers at all.
    EXPECT_GT(apptest::Get(Port, "/").Code, 0) << C.Name;
    ::kill(Server.Pid(), SIGTERM);
    EXPECT_EQ(Server.Wait(), 0) << C.Name << "\n" << Server.Output();
    const std::string Output = Server.Output();
    // After each case the frozen X server is resumed with SIGCONT, so the next case finds it
    // answering again.
    if (C.Said != nullptr) {
      EXPECT_NE(Output.find(std::string(": ") + C.Said + "\n"), std::string::npos) << C.Name << "\n"
                                                                                   << Output;
    } else {
      EXPECT_EQ(Output.find("Running off screen"), std::string::npos) << C.Name << "\n" << Output;
    }
    ::kill(Frozen, SIGCONT);
  }
}

// The server with a page inside a database that does not answer: on SQLite another program
// holds the write lock, on PostgreSQL the whole cluster is stopped (SIGSTOP).
class ServerStuckInDatabase : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  // Installs the stylesheets and tests, writes the settings with a free port and creates the
  // database. For SQLite it is a test database; for PostgreSQL it is a database in a cluster of
  // the test's own, which can later be frozen. The two rows are the employee whose signed-in page
  // StartServer asks for.
  void SetUp() override {
    const fs::path Ready = QUIZA_WORKDIR;
    for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
      fs::copy_file(Ready / Sheet, Work.Path() / Sheet);
    }
    fs::copy(Ready / "TestBase", Work.Path() / "TestBase", fs::copy_options::recursive);
    Port = FreePort();
    WriteSettings(Work.Path(), std::to_string(Port));
    if (GetParam() == quiza_test::DbEngine::SQLite) {
      Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
      Source = Db->dataSource();
    } else {
      Cluster = std::make_unique<quiza_test::TestCluster>();
      Source = Cluster->CreateDatabase();
    }
    platform::db::Connection C;
    C.Open({Source, "", ""});
    platform::db::Query(C,
                        "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) "
                        "values ('P000000001', 'T-1', 'Иванов Иван')")
        .Execute();
    platform::db::Query(C,
                        "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, "
                        "PersonAuth_Password) values ('P000000001', 'AC0DE123', 'x')")
        .Execute();
  }
  // The server is ended first, while the lock or the frozen cluster it may be stuck in still
  // exists; only then are they released.
  void TearDown() override {
    Server.reset();
    Lock.reset();
    Cluster.reset();
  }

  // Returns only once the server listens and has answered a signed-in employee page with 200, so
  // the database worked before it is stuck.
  void StartServer() {
    Server = std::make_unique<ServerProcess>(Work.Path(), Source);
    ASSERT_TRUE(WaitListening(Port)) << Server->Output();
    ASSERT_EQ(apptest::Get(Port, "/Person?" + apptest::AppServer::SignIn()).Code, 200)
        << Server->Output();
  }
  // Freezes the database, then a store and an anonymous test page go to the server.
  void SendPagesIntoTheStuckDatabase() {
    // Cluster is set only for PostgreSQL. SQLite is made to stall instead by another holder of its
    // write lock.
    if (Cluster) {
      Cluster->Freeze();
    } else {
      Lock = std::make_unique<apptest::DatabaseLock>(Source, std::vector<std::string>{});
    }
    // The test's id is also its content version, both in the result body and in the act's version
    // field.
    const std::string Version = apptest::ExamTestId;
    const std::string Body = std::string("TestId=") + apptest::ExamTestId +
                             "&TestContentVer=" + Version +
                             "&TestResult=" + URLEncode(apptest::ExamResult(Version).c_str()) +
                             "&" + apptest::AppServer::SignIn();
    // Each request goes on its own client. The clients are kept in Clients, so their connections
    // stay open while the pages wait in the database.
    for (const std::string& Request :
         {"POST /Person_TestResult HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded"
          "\r\nContent-Length: " +
              std::to_string(Body.size()) + "\r\n\r\n" + Body,
          std::string("GET /Test?TestId=") + apptest::ExamTestId + " HTTP/1.0\r\n\r\n"}) {
      Clients.push_back(std::make_unique<servertest::Client>(Port));
      Clients.back()->Send(Request);
      // The pause lets each request reach the server before the next one, and both before the
      // termination signal.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }

  servertest::TempFolder Work;
  std::uint16_t Port = 0;
  std::unique_ptr<quiza_test::TestDatabase> Db;
  std::unique_ptr<quiza_test::TestCluster> Cluster;
  std::string Source;
  std::unique_ptr<apptest::DatabaseLock> Lock;
  std::vector<std::unique_ptr<servertest::Client>> Clients;
  std::unique_ptr<ServerProcess> Server;
};

// The first SIGTERM alone must close the server with 0, even with two pages stuck in the database.
TEST_P(ServerStuckInDatabase, TerminationEndsTheServerWhateverTheDatabaseDoes) {
  StartServer();
  SendPagesIntoTheStuckDatabase();
  ::kill(Server->Pid(), SIGTERM);
  EXPECT_EQ(Server->Wait(), 0) << Server->Output();
}

TEST_P(ServerStuckInDatabase, ASecondTerminationSignalEndsTheProcessAtOnce) {
  StartServer();
  SendPagesIntoTheStuckDatabase();
  ::kill(Server->Pid(), SIGTERM);
  // Leaves time for the first signal to arrive and start the shutdown, so the second one is a
  // second signal and not merged with the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(Server->Pid(), SIGTERM);
  // The default action of SIGTERM ends the process, so Wait reports 128 + SIGTERM rather than an
  // exit code.
  EXPECT_EQ(Server->Wait(), 128 + SIGTERM) << Server->Output();
}

// Runs both stuck-database tests once for each engine that AllDbEngines lists.
INSTANTIATE_TEST_SUITE_P(Db, ServerStuckInDatabase, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
