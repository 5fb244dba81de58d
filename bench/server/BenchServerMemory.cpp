// The web server's peak memory under peers that send too much: the real QuizaServ (window off
// screen, its log on) in a folder of its own over an SQLite copy of the empty database, once
// under 40 concurrent 16 MiB url-encoded posts to "/Person_TestResult" without a sign-in and 20
// more to the static "/quiza.js", once under 20,000 keep-alive requests with 56 KB heads, and
// once under 300 posts of the largest form the server reads, with wrong codes, from 300 client
// addresses (127.0.x.y) at once while the database does not answer: another program holds it
// locked, so every page waits out its database limit and the posts queue for their pages.
// Each load runs against a fresh server; the figure is the process's VmHWM afterwards. Last, test
// pages from keep-alive clients for half a minute: the steady memory is the highest resident
// figure of the second half, once the log has filled to its budget. Between them, requests begun
// and never finished: the memory under 2,000 posts announcing 256 KiB that send one byte, and after
// they close; the same for a crowd of 2,000 large forms begun (200 KiB of 256 KiB sent), and then
// one of 129 KiB on the server that served it; and the time a test page takes from an address whose
// 256 connections each sent one byte, and from a new address while 2,000 such connections are held.
// Beside the crowds, what a form of 5 or 48 KiB sent whole at once costs the server's request
// reader, against the same form read as one still coming ("forms" runs that alone). Then 20,000
// idle connections from 200 addresses, the memory while they are held ("idle" runs that alone).
// Run it from a release build: a sanitizer's own memory would swamp the figures.
//
//   bench_server_memory [steady|begun|forms|idle]
//
// Nothing of the machine changes: the data source lives in an ini file of the bench's own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/QuizaSetupHeader.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPLimits.h"
#include "platform/db/Connection.h"
#include "server/core/HTTPWebServStreamSocket.h"

namespace fs = std::filesystem;

namespace {

constexpr double GoalMB = 300.0;

// A connection from the loopback address From (host order; 0: the kernel's choice).
int Connect(std::uint16_t Port, std::uint32_t From = 0) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (From != 0) {
    sockaddr_in Local{};
    Local.sin_family = AF_INET;
    Local.sin_addr.s_addr = htonl(From);
    if (::bind(Socket, reinterpret_cast<sockaddr*>(&Local), sizeof(Local)) != 0) {
      ::close(Socket);
      return -1;
    }
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(Port);
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) {
    ::close(Socket);
    return -1;
  }
  timeval Limit{120, 0};
  ::setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof(Limit));
  ::setsockopt(Socket, SOL_SOCKET, SO_SNDTIMEO, &Limit, sizeof(Limit));
  return Socket;
}

bool SendAll(int Socket, const char* Data, std::size_t Size) {
  while (Size > 0) {
    const ssize_t Sent = ::send(Socket, Data, Size, MSG_NOSIGNAL);
    if (Sent <= 0) {
      return false;
    }
    Data += Sent;
    Size -= static_cast<std::size_t>(Sent);
  }
  return true;
}

// Reads one reply framed by its "Content-length"; false when the connection ended first. Reply,
// when given, receives it.
bool ReadReply(int Socket, std::string& Pending, std::string* Reply = nullptr) {
  for (;;) {
    const std::size_t HeadEnd = Pending.find("\r\n\r\n");
    if (HeadEnd != std::string::npos) {
      const std::size_t Field = Pending.find("Content-length: ");
      const std::size_t Length =
          Field < HeadEnd ? std::strtoul(Pending.c_str() + Field + 16, nullptr, 10) : 0;
      if (Pending.size() >= HeadEnd + 4 + Length) {
        if (Reply != nullptr) {
          *Reply = Pending.substr(0, HeadEnd + 4 + Length);
        }
        Pending.erase(0, HeadEnd + 4 + Length);
        return true;
      }
    }
    char Piece[65536];
    const ssize_t Got = ::recv(Socket, Piece, sizeof(Piece), 0);
    if (Got <= 0) {
      return false;
    }
    Pending.append(Piece, static_cast<std::size_t>(Got));
  }
}

std::uint16_t FreePort() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
  socklen_t Size = sizeof(Address);
  ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size);
  ::close(Socket);
  return ntohs(Address.sin_port);
}

class Server {
 public:
  Server(const fs::path& Folder, std::uint16_t Port) : Port_(Port) {
    const std::string Program = (fs::path(QUIZA_WORKDIR) / "QuizaServ").string();
    const std::string Odbc = "ODBCINI=" + (Folder / "odbc.ini").string();
    std::vector<std::string> Env = {"QT_QPA_PLATFORM=offscreen", Odbc};
    for (const char* Keep :
         {"PATH", "HOME", "ODBCSYSINI", "QUIZA_LOG_MEMORY_MB", "MALLOC_ARENA_MAX"}) {
      if (const char* Value = std::getenv(Keep)) {
        Env.push_back(std::string(Keep) + "=" + Value);
      }
    }
    std::vector<char*> Envp;
    for (std::string& E : Env) {
      Envp.push_back(E.data());
    }
    Envp.push_back(nullptr);
    std::string Arg0 = Program;
    std::string Dsn = "-DSN";
    std::string Name = "QUIZA_MEMORY";
    char* Argv[] = {Arg0.data(), Dsn.data(), Name.data(), nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addchdir_np(&Actions, Folder.c_str());
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, (Folder / "server.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&Pid_, Program.c_str(), &Actions, nullptr, Argv, Envp.data()) != 0) {
      Pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&Actions);
    for (int I = 0; I < 600 && Pid_ != 0; ++I) {
      const int Socket = Connect(Port_);
      if (Socket >= 0) {
        ::close(Socket);
        Listening_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Server() {
    if (Pid_ != 0) {
      ::kill(Pid_, SIGTERM);
      ::waitpid(Pid_, nullptr, 0);
    }
  }
  bool Listening() const { return Listening_; }
  // The process's peak resident memory so far, in MB.
  // The process's resident memory now, in MB.
  double ResidentMB() const { return StatusMB("VmRSS:"); }
  double PeakMB() const { return StatusMB("VmHWM:"); }
  long Threads() const { return static_cast<long>(StatusMB("Threads:") * 1024.0 + 0.5); }
  // After connections closed: waits until the server's threads are back to Threads (each ends two
  // seconds after its last connection, later on a loaded machine, and holds its stack until it
  // ends), 60 s at most; the seconds waited.
  double SettleThreads(long Threads) const {
    const auto Start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    while (this->Threads() > Threads &&
           std::chrono::steady_clock::now() - Start < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The trim after threads ended comes at most once a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  // The part of the resident memory that is the process's own data (not mapped files).
  double AnonymousMB() const { return StatusMB("RssAnon:"); }

 private:
  double StatusMB(const char* Field) const {
    std::ifstream Status("/proc/" + std::to_string(Pid_) + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
      if (Line.rfind(Field, 0) == 0) {
        return std::strtod(Line.c_str() + std::strlen(Field), nullptr) / 1024.0;
      }
    }
    return -1;
  }

  std::uint16_t Port_;
  pid_t Pid_ = 0;
  bool Listening_ = false;
};

// One url-encoded post announcing Length bytes, sent until the server stops taking them.
void Post(std::uint16_t Port, const std::string& Target, std::size_t Length) {
  const int Socket = Connect(Port);
  if (Socket < 0) {
    return;
  }
  const std::string Head = "POST " + Target +
                           " HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                           "Content-length: " +
                           std::to_string(Length) + "\r\n\r\nTestResult=";
  std::size_t Left = Length - 11;
  bool Ok = SendAll(Socket, Head.data(), Head.size());
  const std::string Piece(65536, 'a');
  while (Ok && Left > 0) {
    const std::size_t Count = std::min(Left, Piece.size());
    Ok = SendAll(Socket, Piece.data(), Count);
    Left -= Count;
  }
  std::string Pending;
  ReadReply(Socket, Pending);
  ::close(Socket);
}

// The replies of the waiting posts, by what they told.
struct TallyType {
  std::atomic<int> Busy = 0;  // "Сервер занят, повторите запрос позже"
  std::atomic<int> DatabaseFailed = 0;  // "Ошибка обращения к базе данных"
  std::atomic<int> Other = 0;           // anything else, or no reply
};

// One post of a whole form of Length bytes with a wrong code, from the address From; the reply
// is awaited and tallied.
void WrongCodeForm(std::uint16_t Port, std::uint32_t From, std::size_t Length, TallyType& Tally) {
  const int Socket = Connect(Port, From);
  if (Socket < 0) {
    ++Tally.Other;
    return;
  }
  std::string Body =
      "TestId=6578F3B27A10C5D2&TestContentVer=6578F3B27A10C5D2"
      "&PersonId=P000000001&PersonAuthCode=WRONGCODE&TestResult=";
  Body.resize(Length, 'r');
  const std::string Request =
      "POST /Person_TestResult HTTP/1.0\r\n"
      "Content-type: application/x-www-form-urlencoded\r\n"
      "Content-length: " +
      std::to_string(Body.size()) + "\r\n\r\n" + Body;
  std::string Pending;
  std::string Reply;
  if (SendAll(Socket, Request.data(), Request.size())) {
    ReadReply(Socket, Pending, &Reply);
  }
  ::close(Socket);
  // The reasons as the server sends them, in windows-1251.
  if (Reply.find("\xD1\xE5\xF0\xE2\xE5\xF0 \xE7\xE0\xED\xFF\xF2") != std::string::npos) {
    ++Tally.Busy;
  } else if (Reply.find("\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xE1\xF0\xE0\xF9\xE5\xED\xE8\xFF") !=
             std::string::npos) {
    ++Tally.DatabaseFailed;
  } else {
    ++Tally.Other;
  }
}

void HugeHeads(std::uint16_t Port, int Requests) {
  std::string Fields;
  for (int I = 0; I < 7; ++I) {
    Fields += "X-Filler-" + std::to_string(I) + ": " + std::string(8000, 'h') + "\r\n";
  }
  const std::string Request =
      "GET /quiza.js HTTP/1.0\r\nConnection: keep-alive\r\n" + Fields + "\r\n";
  int Socket = -1;
  std::string Pending;
  for (int I = 0; I < Requests; ++I) {
    if (Socket < 0) {
      Socket = Connect(Port);
      Pending.clear();
    }
    if (Socket < 0 || !SendAll(Socket, Request.data(), Request.size()) ||
        !ReadReply(Socket, Pending)) {
      if (Socket >= 0) {
        ::close(Socket);
      }
      Socket = -1;
    }
  }
  if (Socket >= 0) {
    ::close(Socket);
  }
}

// Journal: the SQLite journal mode of the copy; "DELETE" lets a writer's lock stop readers too.
void Prepare(const fs::path& Folder, std::uint16_t Port, const char* Journal = "WAL") {
  const fs::path Ready = QUIZA_WORKDIR;
  fs::create_directories(Folder);
  fs::copy_file(Ready / "update" / "base" / "base.db", Folder / "base.db");
  std::ofstream(Folder / "odbc.ini")
      << "[QUIZA_MEMORY]\nDriver=SQLite3\nDatabase=" << (Folder / "base.db").string()
      << "\nTimeout=10000\nNoCreat=1\nJournalMode=" << Journal << "\n";
  for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
    fs::copy_file(Ready / Sheet, Folder / Sheet);
  }
  fs::copy(Ready / "DocumentRoot", Folder / "DocumentRoot", fs::copy_options::recursive);
  fs::copy(Ready / "TestBase", Folder / "TestBase", fs::copy_options::recursive);
  QuizaSetupHeaderClass Setup;
  Setup.WebServerPort = std::to_string(Port);
  Setup.SaveToFile((Folder / "quiza.ini.xml").string());
}

// Pages one keep-alive client asks for until Stop, from the address From; counted in Done.
void KeepAlivePages(std::uint16_t Port, std::uint32_t From, const std::atomic<bool>& Stop,
                    std::atomic<long>& Done) {
  const std::string Request =
      "GET /Test?TestId=6578F3B27A10C5D2 HTTP/1.0\r\nConnection: keep-alive\r\n"
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64) bench_server_memory\r\n"
      "Accept: text/html,application/xhtml+xml\r\nAccept-Language: ru-RU,ru;q=0.9\r\n\r\n";
  int Socket = -1;
  std::string Pending;
  while (!Stop) {
    if (Socket < 0) {
      Socket = Connect(Port, From);
      Pending.clear();
      if (Socket < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
    }
    if (!SendAll(Socket, Request.data(), Request.size()) || !ReadReply(Socket, Pending)) {
      ::close(Socket);
      Socket = -1;
      continue;
    }
    ++Done;
  }
  if (Socket >= 0) {
    ::close(Socket);
  }
}

// Connections from From, each having sent Sent and nothing more; -1 for one that failed.
std::vector<int> OpenSending(std::uint16_t Port, const std::function<std::uint32_t(int)>& From,
                             int Count, const std::string& Sent) {
  std::vector<int> Sockets;
  for (int I = 0; I < Count; ++I) {
    const int Socket = Connect(Port, From(I));
    if (Socket >= 0 && !SendAll(Socket, Sent.data(), Sent.size())) {
      ::close(Socket);
      Sockets.push_back(-1);
      continue;
    }
    Sockets.push_back(Socket);
  }
  return Sockets;
}

void CloseAll(std::vector<int>& Sockets) {
  for (const int Socket : Sockets) {
    if (Socket >= 0) {
      ::close(Socket);
    }
  }
  Sockets.clear();
}

// The time a test page takes from a new connection from From to its reply, in ms; the reply's
// status code in Code (0: none came).
double TimedTestPage(std::uint16_t Port, std::uint32_t From, int& Code) {
  const auto Start = std::chrono::steady_clock::now();
  Code = 0;
  const int Socket = Connect(Port, From);
  if (Socket >= 0) {
    const std::string Request = "GET /Test?TestId=6578F3B27A10C5D2 HTTP/1.0\r\n\r\n";
    std::string Pending;
    std::string Reply;
    if (SendAll(Socket, Request.data(), Request.size()) && ReadReply(Socket, Pending, &Reply) &&
        Reply.size() > 12) {
      Code = std::atoi(Reply.c_str() + 9);
    }
    ::close(Socket);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
      .count();
}

// Loopback addresses 127.B.x.y, a different one for every Per connections.
std::function<std::uint32_t(int)> Addresses(std::uint32_t B, int Per) {
  return [B, Per](int I) {
    const auto N = static_cast<std::uint32_t>(I / Per);
    return (127u << 24) | (B << 16) | ((1 + N / 250) << 8) | (1 + N % 250);
  };
}

// Requests begun and never finished, against one fresh server: 2,000 posts to
// "/Person_TestResult" announcing 256 KiB and sending one byte of it (from 400 addresses, each
// holding fewer than the connections kept for such addresses), the memory while they wait and
// after they closed; then a test page from the address of 256 connections that each sent one
// byte, and from a new address while 48 addresses hold 2,000 such connections.
// The server's own request reader behind a stream that tells no bytes as there: a form then
// takes the way of one still coming, into a mapping of its own.
class UntoldStream : public HTTPInStreamClass {
 public:
  explicit UntoldStream(HTTPInStreamClass& Source) : Source_(Source) {}
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    return Source_.Read(Buffer, Count);
  }

 private:
  HTTPInStreamClass& Source_;
};

// The median time the server's request reader takes for a head and a url-encoded form of Length
// bytes sent whole at once over one loopback connection, as a browser posts a run; Untold: read
// as a form still coming. -1 when a form was not read.
double FormReadMicros(std::uint32_t Length, bool Untold) {
  const int Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Size = sizeof(Address);
  if (::bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 ||
      ::listen(Listener, 1) != 0 ||
      ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
    ::close(Listener);
    return -1;
  }
  const int Client = Connect(ntohs(Address.sin_port));
  const int Accepted = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(Listener);
  double Median = -1;
  if (Client >= 0 && Accepted >= 0) {
    HTTPWebServStreamSocketClass Stream(Accepted, 5000);
    UntoldStream Hidden(*Stream.GetInStream());
    const std::string Request =
        "POST /Person_TestResult HTTP/1.1\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: " +
        std::to_string(Length) + "\r\n\r\nTestId=" + std::string(Length - 7, 'a');
    constexpr int Forms = 400;
    std::vector<double> Micros;
    for (int I = 0; I < Forms; ++I) {
      if (!SendAll(Client, Request.data(), Request.size())) {
        break;
      }
      const auto Start = std::chrono::steady_clock::now();
      HTTPInRequestClass Reader(Untold ? static_cast<HTTPInStreamClass*>(&Hidden)
                                       : Stream.GetInStream());
      const int Result = Reader.ReadHead();
      const auto End = std::chrono::steady_clock::now();
      if (Result != 0 || Reader.GetFormFields().size() != 1) {
        break;
      }
      Micros.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
    }
    if (Micros.size() == Forms) {
      std::nth_element(Micros.begin(), Micros.begin() + Forms / 2, Micros.end());
      Median = Micros[Forms / 2];
    }
  }
  for (const int Socket : {Client, Accepted}) {
    if (Socket >= 0) {
      ::close(Socket);
    }
  }
  return Median;
}

// What a form costs the honest path: read as it came, whole at once, and as one still coming.
bool FormReadCosts() {
  bool Read = true;
  for (const std::uint32_t Length : {std::uint32_t{5 * 1024}, std::uint32_t{48 * 1024}}) {
    const double Whole = FormReadMicros(Length, false);
    const double Coming = FormReadMicros(Length, true);
    std::printf(
        "form read, %u KiB sent whole at once (the honest path): %.1f us per form; the same read "
        "as a form still coming, in a mapping of its own: %.1f us\n",
        Length / 1024, Whole, Coming);
    Read = Read && Whole >= 0 && Coming >= 0;
  }
  return Read;
}

bool BegunRequests(const fs::path& Folder) {
  const std::uint16_t Port = FreePort();
  Prepare(Folder, Port);
  Server Process(Folder, Port);
  if (!Process.Listening()) {
    std::fprintf(stderr, "bench_server_memory: the server did not start (see %s)\n",
                 (Folder / "server.err").c_str());
    return false;
  }
  int Code = 0;
  TimedTestPage(Port, 0, Code);  // the page's files parsed and cached, as in service
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double Before = Process.ResidentMB();
  const double AnonBefore = Process.AnonymousMB();
  const long ThreadsBefore = Process.Threads();

  constexpr int Posts = 2000;
  const std::string Head =
      "POST /Person_TestResult HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
      "Content-length: " +
      std::to_string(HTTPMaxFormBodyLength) + "\r\n\r\nT";
  std::vector<int> Forms = OpenSending(Port, Addresses(1, 5), Posts, Head);
  const long Opened = std::count_if(Forms.begin(), Forms.end(), [](int S) { return S >= 0; });
  double Waiting = 0;
  double AnonWaiting = 0;
  for (int I = 0; I < 10; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Waiting = std::max(Waiting, Process.ResidentMB());
    AnonWaiting = std::max(AnonWaiting, Process.AnonymousMB());
  }
  CloseAll(Forms);
  const double Settled = Process.SettleThreads(ThreadsBefore);
  const double After = Process.ResidentMB();
  const double AnonAfter = Process.AnonymousMB();
  std::printf(
      "server memory, %d posts announcing %u KiB that sent one byte (%ld connected): %.0f MB "
      "more while they waited (goal: under 100 MB), %.0f MB more after they closed and their "
      "threads ended (%.1f s; %.0f MB before); of it the process's own data: %.0f MB more, then "
      "%.0f MB (%.0f MB before)\n",
      Posts, HTTPMaxFormBodyLength / 1024, Opened, Waiting - Before, After - Before, Settled,
      Before, AnonWaiting - AnonBefore, AnonAfter - AnonBefore, AnonBefore);

  // A crowd of large forms begun: 2,000 posts each sending 200 KiB of the 256 KiB it announces,
  // then, on the server that has served them, 2,000 of 129 KiB and 2,000 of 48 KiB sending all
  // but a byte. Each form's bytes wait in a mapping of their own: what they held goes back once
  // they close.
  struct CrowdType {
    std::uint32_t Announced;
    std::uint32_t Sent;
  };
  bool CrowdsHeld = true;
  for (const CrowdType Crowd :
       {CrowdType{HTTPMaxFormBodyLength, 200 * 1024}, CrowdType{129 * 1024, 129 * 1024 - 1},
        CrowdType{48 * 1024, 48 * 1024 - 1}}) {
    const double CrowdBefore = Process.ResidentMB();
    const std::string FormHead =
        "POST /Person_TestResult HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: " +
        std::to_string(Crowd.Announced) + "\r\n\r\nTestId=" + std::string(Crowd.Sent - 7, 'a');
    std::vector<int> Large = OpenSending(Port, Addresses(5, 5), Posts, FormHead);
    const long Held = std::count_if(Large.begin(), Large.end(), [](int S) { return S >= 0; });
    double Peak = 0;
    for (int I = 0; I < 10; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Peak = std::max(Peak, Process.ResidentMB());
    }
    CloseAll(Large);
    const double CrowdSettled = Process.SettleThreads(ThreadsBefore);
    const double Closed = Process.ResidentMB();
    std::printf(
        "server memory, form crowd of %d posts sending %u KiB of %u KiB (%ld connected): %.0f MB "
        "before, %.0f MB while held, %.0f MB after closing and their threads ended (%.1f s), "
        "%.0f MB more than before (goal: under 50 MB)\n",
        Posts, Crowd.Sent / 1024, Crowd.Announced / 1024, Held, CrowdBefore, Peak, Closed,
        CrowdSettled, Closed - CrowdBefore);
    CrowdsHeld = CrowdsHeld && Held == Posts;
  }

  std::vector<int> Same = OpenSending(Port, Addresses(2, 256), 256, "G");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int SameCode = 0;
  const double SameMs = TimedTestPage(Port, Addresses(2, 256)(0), SameCode);
  CloseAll(Same);
  std::vector<int> Crowd = OpenSending(Port, Addresses(3, 42), 2000, "G");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int NewCode = 0;
  const double NewMs = TimedTestPage(Port, Addresses(4, 1)(0), NewCode);
  CloseAll(Crowd);
  std::printf(
      "test page from the address of 256 connections of one byte: %.0f ms (status %d); from a "
      "new address while 48 addresses hold 2000 such connections: %.0f ms (status %d) (goal: "
      "under 2000 ms)\n",
      SameMs, SameCode, NewMs, NewCode);
  return Opened == Posts && CrowdsHeld && SameCode == 200 && NewCode == 200;
}

// 20,000 idle connections, from 200 loopback addresses of 100 each (within the limit of one
// address), that have sent nothing: the server's memory while they are held, and a test page
// from a new address among them. True when all were held and the page was answered.
bool IdleConnections(const fs::path& Folder) {
  const std::uint16_t Port = FreePort();
  Prepare(Folder, Port);
  Server Process(Folder, Port);
  if (!Process.Listening()) {
    std::fprintf(stderr, "bench_server_memory: the server did not start (see %s)\n",
                 (Folder / "server.err").c_str());
    return false;
  }
  int Code = 0;
  TimedTestPage(Port, 0, Code);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double Before = Process.ResidentMB();
  constexpr int Count = 20000;
  std::vector<int> Idle = OpenSending(Port, Addresses(7, 100), Count, "");
  const long Opened = std::count_if(Idle.begin(), Idle.end(), [](int S) { return S >= 0; });
  double Held = 0;
  for (int I = 0; I < 5; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Held = std::max(Held, Process.ResidentMB());
  }
  int PageCode = 0;
  const double PageMs = TimedTestPage(Port, Addresses(8, 1)(0), PageCode);
  CloseAll(Idle);
  std::printf(
      "20,000 idle connections: %.0f MB (%.0f MB before them, %ld connected; goal: under %.0f "
      "MB); a test page from a new address beside them: %.0f ms (status %d)\n",
      Held, Before, Opened, GoalMB, PageMs, PageCode);
  return Opened == Count && Held < GoalMB && PageCode == 200;
}

template <typename Load>
double PeakUnder(const fs::path& Folder, Load&& Run, const char* Journal = "WAL") {
  const std::uint16_t Port = FreePort();
  Prepare(Folder, Port, Journal);
  Server Process(Folder, Port);
  if (!Process.Listening()) {
    std::fprintf(stderr, "bench_server_memory: the server did not start (see %s)\n",
                 (Folder / "server.err").c_str());
    return -1;
  }
  Run(Port);
  return Process.PeakMB();
}

}  // namespace

int main(int argc, char** argv) {
  char Template[] = "/tmp/quiza-bench-memory.XXXXXX";
  const fs::path Dir = ::mkdtemp(Template);
  // "steady": the steady memory alone; "begun": the requests begun and never finished alone;
  // "idle": the idle connections alone.
  const std::string Only = argc > 1 ? argv[1] : "";
  const bool SteadyOnly = Only == "steady";
  // Both ends of 2,000 connections at once, and the server's own.
  rlimit Files{};
  ::getrlimit(RLIMIT_NOFILE, &Files);
  Files.rlim_cur = Files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &Files);
  if (Only == "forms") {
    fs::remove_all(Dir);
    return FormReadCosts() ? 0 : 1;
  }
  if (Only == "idle") {
    const bool Done = IdleConnections(Dir / "idle");
    fs::remove_all(Dir);
    return Done ? 0 : 1;
  }
  if (Only == "begun") {
    const bool Done = FormReadCosts() && BegunRequests(Dir / "begun");
    fs::remove_all(Dir);
    return Done ? 0 : 1;
  }
  double Posts = 1;
  double Heads = 1;
  double Waiting = 1;
  bool Begun = true;
  if (!SteadyOnly) {
    Posts = PeakUnder(Dir / "posts", [](std::uint16_t Port) {
      std::vector<std::thread> Peers;
      for (int I = 0; I < 40; ++I) {
        Peers.emplace_back(Post, Port, "/Person_TestResult", std::size_t{16} << 20);
      }
      for (int I = 0; I < 20; ++I) {
        Peers.emplace_back(Post, Port, "/quiza.js", std::size_t{16} << 20);
      }
      for (std::thread& Peer : Peers) {
        Peer.join();
      }
    });
    std::printf(
        "server peak memory, 40 posts of 16 MiB to /Person_TestResult and 20 to /quiza.js: "
        "%.0f MB (goal: under %.0f MB)\n",
        Posts, GoalMB);

    Heads = PeakUnder(Dir / "heads", [](std::uint16_t Port) {
      std::vector<std::thread> Peers;
      for (int I = 0; I < 8; ++I) {
        Peers.emplace_back(HugeHeads, Port, 2500);
      }
      for (std::thread& Peer : Peers) {
        Peer.join();
      }
    });
    std::printf(
        "server peak memory, 20000 keep-alive requests with 56 KB heads: %.0f MB "
        "(goal: under %.0f MB)\n",
        Heads, GoalMB);

    constexpr int Clients = 300;
    TallyType Tally;
    Waiting = PeakUnder(
        Dir / "waiting",
        [&](std::uint16_t Port) {
          // The database as the server uses it, locked by another program for the whole load.
          ::setenv("ODBCINI", (Dir / "waiting" / "odbc.ini").c_str(), 1);
          platform::db::Connection Holder;
          Holder.Open({"QUIZA_MEMORY", "", ""});
          Holder.ExecuteDirect("BEGIN EXCLUSIVE");
          std::vector<std::thread> Peers;
          for (int I = 0; I < Clients; ++I) {
            const std::uint32_t From = (127u << 24) |
                                       (static_cast<std::uint32_t>(1 + I / 250) << 8) |
                                       static_cast<std::uint32_t>(1 + I % 250);
            Peers.emplace_back(WrongCodeForm, Port, From, HTTPMaxFormBodyLength, std::ref(Tally));
          }
          for (std::thread& Peer : Peers) {
            Peer.join();
          }
          Holder.Close();
        },
        "DELETE");
    std::printf(
        "server peak memory, %d posts of %u KiB forms with wrong codes from %d addresses while "
        "the database does not answer: %.0f MB (goal: under %.0f MB); replies: %d busy, "
        "%d database failed, %d other\n",
        Clients, HTTPMaxFormBodyLength / 1024, Clients, Waiting, GoalMB, Tally.Busy.load(),
        Tally.DatabaseFailed.load(), Tally.Other.load());

    Begun = FormReadCosts() && BegunRequests(Dir / "begun") && IdleConnections(Dir / "idle");
  }

  // Test pages from keep-alive clients for a while, the log window on: the log fills up to its
  // budget within seconds at this rate, and what the server holds after that is what it holds
  // after weeks.
  constexpr int Seconds = 30;
  constexpr int PageClients = 16;
  double Steady = -1;
  double Idle = -1;
  long Pages = 0;
  {
    const fs::path Folder = Dir / "steady";
    const std::uint16_t Port = FreePort();
    Prepare(Folder, Port);
    Server Process(Folder, Port);
    if (Process.Listening()) {
      Idle = Process.ResidentMB();
      std::atomic<bool> Stop{false};
      std::atomic<long> Done{0};
      std::vector<std::thread> Peers;
      for (int I = 0; I < PageClients; ++I) {
        const std::uint32_t From = (127u << 24) | (3u << 8) | static_cast<std::uint32_t>(1 + I);
        Peers.emplace_back(KeepAlivePages, Port, From, std::cref(Stop), std::ref(Done));
      }
      for (int Second = 1; Second <= Seconds; ++Second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The second half is the steady state; its highest figure counts.
        if (Second > Seconds / 2) {
          Steady = std::max(Steady, Process.ResidentMB());
        }
      }
      Stop = true;
      for (std::thread& Peer : Peers) {
        Peer.join();
      }
      Pages = Done.load();
    }
  }
  std::printf(
      "steady memory under load: %.0f MB (goal: under 100 MB); %.0f MB idle, %ld test pages "
      "in %d s (%.0f pages/s) from %d keep-alive clients, the log window on\n",
      Steady, Idle, Pages, Seconds, static_cast<double>(Pages) / Seconds, PageClients);

  fs::remove_all(Dir);
  return Posts > 0 && Heads > 0 && Waiting > 0 && Begun && Steady > 0 ? 0 : 1;
}
