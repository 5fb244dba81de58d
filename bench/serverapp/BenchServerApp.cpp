// The application pages under load: concurrent clients fetch "/Person_Test" pages and post runs
// to "/Person_TestResult" (each stored as an act) against the server core on a loopback port.
// Each rate is printed beside its limit, measured in the same run, and as a ratio to it:
// - pages: the same page transform done by libxslt alone in one process with the stylesheet
//   parsed once (the pages run one at a time, so one core is the limit);
// - submissions: plain inserts of the rows the server stored, one transaction per act, with
//   statements prepared once, on one connection of the same database (the acts are read back,
//   deleted and inserted again). The disk's syncs bound both and their rate drifts by half
//   between minutes, so the posts and the plain inserts of what they stored alternate in short
//   rounds, and the ratio is the median of the rounds' ratios.
// On PostgreSQL a page also waits for its sign-in query, inside the same one-at-a-time lock, and
// the query's round trip to the database server is no cost of the transform: there the limit
// is libxslt alone plus the same sign-in query as a prepared statement over libpq (the leanest
// client), one after the other per page, in one process.
// Sign-ins: first sign-ins of many employees (each address new for its id, to be remembered)
// against employees signing in again (known already), in turns on each client; and then
// the honest pages of an employee while a flood of wrong codes from many addresses goes on beside
// 2,000,000 rows of known sign-in addresses. Last, one employee's own page with 50,030 acts: its
// size, its time and the process's memory before, at its highest and after.
//
//   bench_server_app [clients] [seconds] [--dsn NAME [--user NAME] [--password-file FILE]]
//                    [--flood-rows N]   (known-address rows beside the flood; 0: no flood)
//                    [--person-acts N]  (acts of the employee whose own page is measured)
//
// Without --dsn the database is a copy of the empty SQLite database file with a data source in an
// ini file of the bench's own. With --dsn the bench works in that data source (PostgreSQL, for
// example): it adds one employee of its own and removes him and his acts before and after.
// The working folder is made in a temporary folder; nothing else of the machine changes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <odbcinst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "http/HTTPText.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/net/Socket.h"
#include "server/app/QuizaPersonPagePieces.h"
#include "server/app/QuizaServKnownAddress.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"
#include "server/core/HTTPWebServInfoLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/QuizaWebServProc.h"
#include "tests/server/app/ExamRun.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* PersonId = "QZBENCH001";
constexpr const char* AuthCode = "AC0DE123";
constexpr const char* ExamId = "6578F3B27A10C5D2";
constexpr const char* ExamFile = "TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml";

// One request on a fresh connection: the status of its reply, 0 when none came back.
int ExchangeStatus(std::uint16_t Port, const std::string& Request);

// One request on a fresh connection; true when a "200" reply came back whole.
bool Exchange(std::uint16_t Port, const std::string& Request) {
  return ExchangeStatus(Port, Request) == 200;
}

int ExchangeStatus(std::uint16_t Port, const std::string& Request) {
  try {
    platform::SocketHandle Socket = platform::SocketConnect("127.0.0.1", Port);
    std::size_t Sent = 0;
    while (Sent < Request.size()) {
      const long N =
          platform::SocketSend(Socket.Get(), Request.data() + Sent, Request.size() - Sent);
      if (N <= 0) {
        return 0;
      }
      Sent += static_cast<std::size_t>(N);
    }
    std::string Reply;
    char Buffer[16384];
    for (;;) {
      const long N = platform::SocketReceive(Socket.Get(), Buffer, sizeof(Buffer));
      if (N <= 0) {
        break;
      }
      Reply.append(Buffer, static_cast<std::size_t>(N));
    }
    return Reply.rfind("HTTP/1.", 0) == 0 && Reply.size() > 12 ? std::atoi(Reply.c_str() + 9) : 0;
  } catch (...) {
    return 0;
  }
}

// One request from a loopback address of its own (127.x.y.z); true when a "200" reply came.
bool ExchangeFrom(const std::string& Source, std::uint16_t Port, const std::string& Request) {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (Socket < 0) {
    return false;
  }
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  ::inet_pton(AF_INET, Source.c_str(), &Local.sin_addr);
  sockaddr_in Server{};
  Server.sin_family = AF_INET;
  Server.sin_port = htons(Port);
  ::inet_pton(AF_INET, "127.0.0.1", &Server.sin_addr);
  std::string Reply;
  if (::bind(Socket, reinterpret_cast<sockaddr*>(&Local), sizeof Local) == 0 &&
      ::connect(Socket, reinterpret_cast<sockaddr*>(&Server), sizeof Server) == 0 &&
      ::send(Socket, Request.data(), Request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(Request.size())) {
    char Buffer[16384];
    for (;;) {
      const ssize_t Got = ::recv(Socket, Buffer, sizeof Buffer, 0);
      if (Got <= 0) {
        break;
      }
      Reply.append(Buffer, static_cast<std::size_t>(Got));
    }
  }
  ::close(Socket);
  return Reply.rfind("HTTP/1.0 200", 0) == 0;
}

struct RateType {
  double PerSecond = 0;
  long Done = 0;
  long Failed = 0;
};

RateType Load(int Clients, double Seconds, const std::function<std::string()>& MakeRequest,
              std::uint16_t Port, long Most = -1) {
  std::atomic<long> Done{0};
  std::atomic<long> Failed{0};
  const auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
  const auto Start = Clock::now();
  std::vector<std::thread> Threads;
  for (int i = 0; i < Clients; ++i) {
    Threads.emplace_back([&] {
      while (Clock::now() < Until && (Most < 0 || Done + Failed < Most)) {
        (Exchange(Port, MakeRequest()) ? Done : Failed)++;
      }
    });
  }
  for (std::thread& T : Threads) {
    T.join();
  }
  const double Elapsed = std::chrono::duration<double>(Clock::now() - Start).count();
  return {static_cast<double>(Done) / Elapsed, Done, Failed};
}

// One page's transform by libxslt alone: the test file read, transformed and written out.
void TransformPage(const std::string& Xml, xsltStylesheetPtr Sheet) {
  xmlDocPtr Doc = xmlReadMemory(Xml.data(), static_cast<int>(Xml.size()), "test.xml", "UTF-8",
                                XML_PARSE_NOBLANKS | XML_PARSE_NONET);
  xmlDocPtr Out = xsltApplyStylesheet(Sheet, Doc, nullptr);
  xmlChar* Text = nullptr;
  int Length = 0;
  xsltSaveResultToString(&Text, &Length, Out, Sheet);
  xmlFree(Text);
  xmlFreeDoc(Out);
  xmlFreeDoc(Doc);
}

// The page's transform by libxslt alone: the test file with the sign-in parameters, by
// "quiza2html.xsl"; with the stylesheet parsed for each page or once.
double XsltAlone(const std::string& Xml, bool ParseEachTime, double Seconds) {
  xsltStylesheetPtr Cached =
      ParseEachTime ? nullptr : xsltParseStylesheetFile(BAD_CAST "quiza2html.xsl");
  long Count = 0;
  const auto Start = Clock::now();
  const auto Until = Start + std::chrono::duration<double>(Seconds);
  while (Clock::now() < Until) {
    xsltStylesheetPtr Sheet =
        ParseEachTime ? xsltParseStylesheetFile(BAD_CAST "quiza2html.xsl") : Cached;
    TransformPage(Xml, Sheet);
    if (ParseEachTime) {
      xsltFreeStylesheet(Sheet);
    }
    ++Count;
  }
  if (Cached != nullptr) {
    xsltFreeStylesheet(Cached);
  }
  return static_cast<double>(Count) / std::chrono::duration<double>(Clock::now() - Start).count();
}

// The data source's entry of the ODBC ini files; "" when it has none.
std::string DataSourceEntry(const std::string& Dsn, const char* Key) {
  char Text[1024] = "";
  SQLGetPrivateProfileString(Dsn.c_str(), Key, "", Text, sizeof(Text), "odbc.ini");
  return Text;
}

// The page's limit on PostgreSQL: the sign-in query that the server runs for each page, as a
// statement prepared once over libpq, and then the transform by libxslt alone with the
// stylesheet parsed once, one after the other; pages per second, 0 when libpq cannot connect.
double XsltAndSignInAlone(const std::string& Xml, const std::string& Dsn, const std::string& User,
                          const std::string& Password, double Seconds) {
  std::string Login = User.empty() ? DataSourceEntry(Dsn, "Username") : User;
  if (Login.empty()) {
    Login = DataSourceEntry(Dsn, "UID");
  }
  const std::string Host = DataSourceEntry(Dsn, "Servername");
  const std::string Port = DataSourceEntry(Dsn, "Port");
  const std::string Database = DataSourceEntry(Dsn, "Database");
  const char* Keys[] = {"host", "port", "dbname", "user", "password", nullptr};
  const char* Values[] = {Host.c_str(),  Port.c_str(),     Database.c_str(),
                          Login.c_str(), Password.c_str(), nullptr};
  PGconn* Db = PQconnectdbParams(Keys, Values, 0);
  if (PQstatus(Db) != CONNECTION_OK) {
    std::fprintf(stderr, "bench_server_app: libpq does not connect: %s", PQerrorMessage(Db));
    PQfinish(Db);
    return 0;
  }
  PGresult* Prepared = PQprepare(Db, "signin",
                                 "select '1' as Person_AccessGranted\n"
                                 "  from QZ_Person, QZ_PersonAuth\n"
                                 " where QZ_Person.Person_Id = QZ_PersonAuth.Person_Id\n"
                                 "   and QZ_Person.Person_Id = $1\n"
                                 "   and QZ_PersonAuth.PersonAuth_Code = $2",
                                 2, nullptr);
  const bool Ok = PQresultStatus(Prepared) == PGRES_COMMAND_OK;
  PQclear(Prepared);
  if (!Ok) {
    std::fprintf(stderr, "bench_server_app: libpq does not prepare: %s", PQerrorMessage(Db));
    PQfinish(Db);
    return 0;
  }
  xsltStylesheetPtr Sheet = xsltParseStylesheetFile(BAD_CAST "quiza2html.xsl");
  const char* Params[] = {PersonId, AuthCode};
  long Count = 0;
  const auto Start = Clock::now();
  const auto Until = Start + std::chrono::duration<double>(Seconds);
  while (Clock::now() < Until) {
    PGresult* Rows = PQexecPrepared(Db, "signin", 2, Params, nullptr, nullptr, 0);
    if (PQresultStatus(Rows) != PGRES_TUPLES_OK || PQntuples(Rows) != 1) {
      std::fprintf(stderr, "bench_server_app: the sign-in query failed: %s", PQerrorMessage(Db));
      PQclear(Rows);
      break;
    }
    PQclear(Rows);
    TransformPage(Xml, Sheet);
    ++Count;
  }
  const double Elapsed = std::chrono::duration<double>(Clock::now() - Start).count();
  xsltFreeStylesheet(Sheet);
  PQfinish(Db);
  return static_cast<double>(Count) / Elapsed;
}

using platform::db::Query;
using platform::db::Value;

void RemoveBenchRows(platform::db::Connection& Connection) {
  for (const char* Table :
       {"QZ_ActStepAnswer", "QZ_ActStep", "QZ_ActResult", "QZ_Act", "QZ_PersonAuth", "QZ_Person"}) {
    Query Delete(Connection, std::string("delete from ") + Table + " where Person_Id = ?");
    Delete.SetParams({Value(PersonId)});
    Delete.Execute();
  }
}

// The highest act number stored for the bench's employee, 0 before the first.
long LastActId(platform::db::Connection& Connection) {
  Query Last(Connection, "select max(Act_Id) from QZ_Act where Person_Id = ?");
  Last.SetParams({Value(PersonId)});
  platform::db::Dataset Rows = Last.Open();
  Rows.First();
  return Rows.Eof() || Rows.Get(std::size_t{0}).IsNull()
             ? 0
             : static_cast<long>(Rows.Get(std::size_t{0}).AsInteger());
}

// The acts numbered above After that the server stored for the bench's employee, read back,
// deleted and written again by plain inserts, one transaction per act; acts per second.
double PlainInserts(platform::db::Connection& Connection, long After, long& Acts) {
  struct Act {
    std::vector<Value> Head;
    std::vector<std::vector<Value>> Results, Steps, Answers;
  };
  const auto All = [](platform::db::Dataset Rows) {
    std::vector<std::vector<Value>> List;
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      std::vector<Value> Row;
      for (std::size_t f = 0; f < Rows.FieldCount(); ++f) {
        Row.push_back(Rows.Get(f));
      }
      List.push_back(std::move(Row));
    }
    return List;
  };
  const char* const Columns[] = {
      "Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, Test_ContentVer",
      "Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, ActRating_MinValue, "
      "ActRating_MaxValue",
      "Person_Id, Test_Id, Act_Id, TestStep_Id, TestStep_Duration",
      "Person_Id, Test_Id, Act_Id, TestStep_Id, TestStepAnswer_Id"};
  const char* const Tables[] = {"QZ_Act", "QZ_ActResult", "QZ_ActStep", "QZ_ActStepAnswer"};
  std::vector<Act> Rows;
  {
    Query Heads(Connection, std::string("select ") + Columns[0] +
                                " from QZ_Act where Person_Id = ? and Act_Id > ? order by Act_Id");
    Heads.SetParams({Value(PersonId), Value(static_cast<std::int64_t>(After))});
    Query Results(Connection,
                  std::string("select ") + Columns[1] +
                      " from QZ_ActResult where Person_Id = ? and Test_Id = ? and Act_Id = ?");
    Query Steps(Connection,
                std::string("select ") + Columns[2] +
                    " from QZ_ActStep where Person_Id = ? and Test_Id = ? and Act_Id = ?");
    Query Answers(Connection,
                  std::string("select ") + Columns[3] +
                      " from QZ_ActStepAnswer where Person_Id = ? and Test_Id = ? and Act_Id = ?");
    for (const std::vector<Value>& Head : All(Heads.Open())) {
      Act One;
      One.Head = Head;
      for (Query* Part : {&Results, &Steps, &Answers}) {
        Part->SetParams({Value(PersonId), Head[1], Head[2]});
      }
      One.Results = All(Results.Open());
      One.Steps = All(Steps.Open());
      One.Answers = All(Answers.Open());
      Rows.push_back(std::move(One));
    }
  }
  const auto Insert = [&](int t, int Count) {
    std::string Marks = "?";
    for (int i = 1; i < Count; ++i) {
      Marks += ", ?";
    }
    Query Statement(Connection, std::string("insert into ") + Tables[t] + " (" + Columns[t] +
                                    ") values (" + Marks + ")");
    Statement.SetKeepPrepared(true);
    return Statement;
  };
  Query Head = Insert(0, 6);
  Query Result = Insert(1, 7);
  Query Step = Insert(2, 5);
  Query Answer = Insert(3, 5);
  double Rate = 0;
  {
    for (int t = 3; t >= 0; --t) {
      Query Delete(Connection,
                   std::string("delete from ") + Tables[t] + " where Person_Id = ? and Act_Id > ?");
      Delete.SetParams({Value(PersonId), Value(static_cast<std::int64_t>(After))});
      Delete.Execute();
    }
    const auto Start = Clock::now();
    for (const Act& One : Rows) {
      Connection.BeginTransaction();
      Head.SetParams(One.Head);
      Head.Execute();
      for (const auto& Row : One.Results) {
        Result.SetParams(Row);
        Result.Execute();
      }
      for (const auto& Row : One.Steps) {
        Step.SetParams(Row);
        Step.Execute();
      }
      for (const auto& Row : One.Answers) {
        Answer.SetParams(Row);
        Answer.Execute();
      }
      Connection.Commit();
    }
    const double Elapsed = std::chrono::duration<double>(Clock::now() - Start).count();
    if (Elapsed > 0) {
      Rate = static_cast<double>(Rows.size()) / Elapsed;
    }
  }
  Acts = static_cast<long>(Rows.size());
  return Rate;
}

double Ratio(double Value, double Limit) {
  return Limit > 0 ? Value / Limit : 0;
}

// The sign-in bench's employees: "QZS" and seven digits, each with the code "C" and its number.
constexpr int kSignInEmployees = 10000;
std::string SignInId(int N) {
  char Id[16];
  std::snprintf(Id, sizeof Id, "QZS%07d", N);
  return Id;
}
std::string SignInRequest(int N) {
  return "GET /Person?PersonId=" + SignInId(N) + "&PersonAuthCode=C" + std::to_string(N) +
         " HTTP/1.0\r\nHost: bench\r\n\r\n";
}

void RemoveSignInRows(platform::db::Connection& Connection) {
  for (const char* Sql : {"delete from QZ_PersonAuth where Person_Id like 'QZS%'",
                          "delete from QZ_Person where Person_Id like 'QZS%'",
                          "delete from QZ_A_SignIn where Person_Id like 'QZS%'",
                          "delete from QZ_A_SignIn where Person_Id like 'QZX%'"}) {
    Query(Connection, Sql).Execute();
  }
}

void AddSignInEmployees(platform::db::Connection& Connection) {
  std::string People;
  std::string Codes;
  for (int N = 0; N < kSignInEmployees; ++N) {
    const std::string Comma = N == 0 ? "" : ", ";
    People += Comma + "('" + SignInId(N) + "', 'Bench')";
    Codes += Comma + "('" + SignInId(N) + "', 'C" + std::to_string(N) + "')";
  }
  Query(Connection, "insert into QZ_Person (Person_Id, Person_FullName) values " + People)
      .Execute();
  Query(Connection, "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values " + Codes)
      .Execute();
}

// Rows of known sign-in addresses of other ids ("QZX" and a number), made by the database.
void AddKnownAddressRows(platform::db::Connection& Connection, long Rows) {
  const std::string Count = std::to_string(Rows);
  const std::string Last = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
  Query(Connection,
        Connection.engine() == platform::db::Engine::PostgreSQL
            ? "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
              "select 'QZX' || N, '10.0.0.1', 'd', " +
                  Last + " from generate_series(1, " + Count + ") N"
            : "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
              "with recursive S(N) as (select 1 union all select N + 1 from S where N < " +
                  Count + ") select 'QZX' || N, '10.0.0.1', 'd', " + Last + " from S")
      .Execute();
}

// The process's resident memory in MB.
double ResidentMB() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmRSS:", 0) == 0) {
      return std::atof(Line.c_str() + 6) / 1024.0;
    }
  }
  return 0;
}

// One employee's page with many acts of his own: its size, its time, the server's memory before,
// at its highest while it is made, and after it, and the pages of other employees asked for from
// another address meanwhile, one after another.
struct PersonPageType {
  long Acts = 0;
  double PageMB = 0, Seconds = 0, BeforeMB = 0, PeakMB = 0, AfterMB = 0;
  long Others = 0, OthersFailed = 0;
  double OthersMedianMs = 0, OthersLongestMs = 0;
};

void AddPersonActs(platform::db::Connection& Connection, long Acts) {
  const std::string Count = std::to_string(Acts);
  const std::string Columns =
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) ";
  Query(Connection,
        Connection.engine() == platform::db::Engine::PostgreSQL
            ? Columns + "select '" + PersonId + "', '" + ExamId +
                  "', 1000000 + N, timestamp '2026-01-01 10:00:00' + N * interval '1 minute', "
                  "60, '" +
                  ExamId + "' from generate_series(1, " + Count + ") N"
            : Columns +
                  "with recursive S(N) as (select 1 union all select N + 1 from S where N < " +
                  Count + ") select '" + PersonId + "', '" + ExamId +
                  "', 1000000 + N, datetime('2026-01-01 10:00:00', '+' || N || ' minutes'), 60, '" +
                  ExamId + "' from S")
      .Execute();
}

PersonPageType PersonPage(std::uint16_t Port, long Acts) {
  PersonPageType Figures;
  Figures.Acts = Acts;
  std::atomic<bool> Going{true};
  std::atomic<double> Peak{0};
  Figures.BeforeMB = ResidentMB();
  std::thread Watch([&] {
    while (Going) {
      Peak = std::max(Peak.load(), ResidentMB());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::atomic<bool> Asking{true};
  std::vector<double> Others;
  long OthersFailed = 0;
  std::thread Other([&] {
    for (int N = 0; Asking; N = (N + 1) % 100) {
      const auto Asked = Clock::now();
      const bool Answered = ExchangeFrom("127.0.0.2", Port, SignInRequest(N));
      if (!Asking) {
        break;  // answered after the big page: not "meanwhile"
      }
      Others.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Asked).count());
      OthersFailed += Answered ? 0 : 1;
    }
  });
  const auto Start = Clock::now();
  std::string Reply;
  try {
    platform::SocketHandle Socket = platform::SocketConnect("127.0.0.1", Port);
    const std::string Request = std::string("GET /Person?PersonId=") + PersonId +
                                "&PersonAuthCode=" + AuthCode + " HTTP/1.0\r\nHost: bench\r\n\r\n";
    platform::SocketSend(Socket.Get(), Request.data(), Request.size());
    char Buffer[65536];
    for (;;) {
      const long N = platform::SocketReceive(Socket.Get(), Buffer, sizeof(Buffer));
      if (N <= 0) {
        break;
      }
      Reply.append(Buffer, static_cast<std::size_t>(N));
    }
  } catch (...) {
    Reply.clear();
  }
  Figures.Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
  Asking = false;
  Other.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Going = false;
  Watch.join();
  Figures.PeakMB = Peak;
  Figures.AfterMB = ResidentMB();
  Figures.PageMB =
      Reply.rfind("HTTP/1.0 200", 0) == 0 ? static_cast<double>(Reply.size()) / 1e6 : 0;
  if (Figures.PageMB == 0) {
    std::fprintf(stderr, "bench_server_app: the employee's page failed: %s\n",
                 Reply.substr(0, Reply.find("\r\n")).c_str());
  }
  std::sort(Others.begin(), Others.end());
  Figures.Others = static_cast<long>(Others.size());
  Figures.OthersFailed = OthersFailed;
  Figures.OthersMedianMs = Others.empty() ? 0 : Others[Others.size() / 2];
  Figures.OthersLongestMs = Others.empty() ? 0 : Others.back();
  return Figures;
}

void PrintPersonPage(const char* How, const PersonPageType& Person) {
  std::printf(
      "one employee's page, %ld acts, %s: %.1f MB in %.2f s; memory %.0f -> %.0f MB at most -> "
      "%.0f MB after (%.1fx the page at most, %.0f MB kept)\n"
      "  other employees' pages meanwhile: %ld answered (%ld not 200), median %.1f ms, longest "
      "%.1f ms\n",
      Person.Acts, How, Person.PageMB, Person.Seconds, Person.BeforeMB, Person.PeakMB,
      Person.AfterMB, Person.PageMB > 0 ? (Person.PeakMB - Person.BeforeMB) / Person.PageMB : 0,
      Person.AfterMB - Person.BeforeMB, Person.Others, Person.OthersFailed, Person.OthersMedianMs,
      Person.OthersLongestMs);
  // The acts in groups of three digits, as the goal is written.
  std::string Acts = std::to_string(Person.Acts);
  for (std::size_t At = Acts.size(); At > 3; At -= 3) {
    Acts.insert(At - 3, ",");
  }
  std::printf(
      "one employee's %s acts: page %.2f s, others' longest wait %.2f s (goal under 0.2 s)\n",
      Acts.c_str(), Person.Seconds, Person.OthersLongestMs / 1000);
}

// The page as it is made now (in pieces), then made whole in one page job, in the same run: the
// way of a page of at most a piece, its first read's limit raised past all his acts, so that the
// whole page's document and transform are held under the lock as every page's were before pieces.
struct PersonPagesType {
  PersonPageType Pieces, Whole;
};

PersonPagesType PersonPages(platform::db::Connection& Connection, std::uint16_t Port, long Acts) {
  AddPersonActs(Connection, Acts);
  PersonPagesType Pages;
  // A first page of a few acts' size: the stylesheet compiled and the module made before.
  ExchangeFrom("127.0.0.2", Port, SignInRequest(0));
  Pages.Pieces = PersonPage(Port, Acts);
  const std::size_t Bound = QuizaPersonPagePieceActs();
  QuizaSetPersonPagePieceActs(static_cast<std::size_t>(Acts) + 1);
  Pages.Whole = PersonPage(Port, Acts);
  QuizaSetPersonPagePieceActs(Bound);
  return Pages;
}

// Runs the scoring refuses (of another test, of another version, of a model the test is not of,
// with an answer its question lacks), posted one at a time over fresh connections in turn with
// runs it stores, for Seconds: the median reply time of each kind.
struct RefusedPostsType {
  double RefusedMs = 0, AcceptedMs = 0;
  long Refused = 0, Accepted = 0;
  long Unexpected = 0;  // a refused run stored, an accepted one not, or no reply
};

RefusedPostsType RefusedPosts(std::uint16_t Port, double Seconds, const std::string& SignIn,
                              std::atomic<long>& Runs) {
  const std::string Head = std::string("<TestResult TestId=\"") + ExamId + "\" TestContentVer=\"" +
                           ExamId + "\" Duration=\"9\">";
  // The run with the id after Attribute made another's.
  const auto Another = [](const char* Attribute) {
    std::string Run = apptest::ExamResult(ExamId, 9);
    Run.replace(Run.find(ExamId, Run.find(Attribute)), std::strlen(ExamId), "0000000000000000");
    return Run;
  };
  const std::string Refused[] = {
      Another("TestId"),
      Another("TestContentVer"),
      Head +
          "<RatingsResults><RatingResult RatingId=\"1\" Value=\"3\"/></RatingsResults>"
          "</TestResult>",
      Head +
          "<StepsResults><StepResult StepId=\"1\" Duration=\"1\"><StepResultAnswer "
          "AnswerId=\"9\"/></StepResult></StepsResults></TestResult>",
  };
  const auto Post = [&](const std::string& Run) {
    const std::string Body = std::string("TestId=") + ExamId + "&TestContentVer=" + ExamId +
                             "&TestResult=" + URLEncode(Run.c_str()) + "&" + SignIn;
    return "POST /Person_TestResult HTTP/1.0\r\nHost: bench\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(Body.size()) + "\r\n\r\n" + Body;
  };
  std::vector<double> Times[2];  // refused, accepted
  RefusedPostsType Figures;
  const auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
  for (std::size_t N = 0; Clock::now() < Until; ++N) {
    const bool Accept = N % 2 == 1;
    const std::string Request = Post(Accept ? apptest::ExamResult(ExamId, 12 + Runs++)
                                            : Refused[(N / 2) % std::size(Refused)]);
    const auto Asked = Clock::now();
    const int Status = ExchangeStatus(Port, Request);
    Times[Accept ? 1 : 0].push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - Asked).count());
    Figures.Unexpected += Status == 0 || (Status == 200) != Accept ? 1 : 0;
  }
  for (std::vector<double>& T : Times) {
    std::sort(T.begin(), T.end());
  }
  Figures.Refused = static_cast<long>(Times[0].size());
  Figures.Accepted = static_cast<long>(Times[1].size());
  Figures.RefusedMs = Times[0].empty() ? 0 : Times[0][Times[0].size() / 2];
  Figures.AcceptedMs = Times[1].empty() ? 0 : Times[1][Times[1].size() / 2];
  return Figures;
}

struct SignInFiguresType {
  double First = 0;
  double Repeated = 0;
  std::vector<std::string> Lines;
  double QuietMedian = 0, QuietLongest = 0;
  double FewMedian = 0, FewLongest = 0;
  double FloodMedian = 0, FloodLongest = 0;
  long FloodAnswers = 0;
  long Rows = 0;
};

// The honest pages one after another from an address of their own for Seconds: their times in ms.
std::vector<double> HonestPages(std::uint16_t Port, double Seconds) {
  std::vector<double> Times;
  const auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
  int N = kSignInEmployees - 1;
  while (Clock::now() < Until) {
    const auto Asked = Clock::now();
    ExchangeFrom("127.0.0.2", Port, SignInRequest(N));
    Times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Asked).count());
    N = N == kSignInEmployees - 1 ? kSignInEmployees - 2 : kSignInEmployees - 1;
  }
  std::sort(Times.begin(), Times.end());
  return Times;
}

SignInFiguresType SignIns(platform::db::Connection& Connection, int Clients, double Seconds,
                          std::uint16_t Port, long FloodRows) {
  SignInFiguresType Figures;
  // Each client sends a first sign-in and a repeated one in turn, so that both meet the same load
  // of the machine: a first sign-in names an employee of the first half not signed in yet, a
  // repeated one an employee of the second half who signed in before (from this address).
  constexpr int Warm = 1000;
  std::atomic<int> Next{0};
  Load(
      Clients, 60.0,
      [&] {
        const int N = Next++;
        return SignInRequest(kSignInEmployees / 2 + (N < Warm ? N : 0));
      },
      Port, Warm);
  QuizaServKnownAddress().Flush(std::chrono::seconds(30));
  std::atomic<int> First{0};
  std::atomic<int> Again{0};
  std::atomic<long> Counts[2] = {0, 0};
  std::atomic<long long> Micros[2] = {0, 0};
  const auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
  std::vector<std::thread> Threads;
  for (int I = 0; I < Clients; ++I) {
    Threads.emplace_back([&, I] {
      for (int Turn = I % 2; Clock::now() < Until; Turn = 1 - Turn) {
        const int N =
            Turn == 0 ? First++ % (kSignInEmployees / 2) : kSignInEmployees / 2 + Again++ % Warm;
        const auto Asked = Clock::now();
        if (Exchange(Port, SignInRequest(N))) {
          Micros[Turn] +=
              std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Asked).count();
          ++Counts[Turn];
        }
      }
    });
  }
  for (std::thread& T : Threads) {
    T.join();
  }
  // Rates of each kind as if it ran alone at the pace its replies came.
  for (int Turn = 0; Turn < 2; ++Turn) {
    const double Rate = Micros[Turn] > 0 ? Clients * 1e6 * static_cast<double>(Counts[Turn]) /
                                               static_cast<double>(Micros[Turn])
                                         : 0;
    (Turn == 0 ? Figures.First : Figures.Repeated) = Rate;
  }
  char Line[160];
  std::snprintf(Line, sizeof Line,
                "    first sign-ins %7.1f /s (%ld), repeated %7.1f /s (%ld), in turns\n",
                Figures.First, Counts[0].load(), Figures.Repeated, Counts[1].load());
  Figures.Lines.emplace_back(Line);
  if (FloodRows <= 0) {
    return Figures;
  }
  const std::vector<double> Quiet = HonestPages(Port, Seconds / 2);
  // Wrong codes from many addresses on the ids of the first half: each id fails, and each further
  // attempt on it reads its known addresses before it waits. Once beside the bench's own rows
  // alone, then beside the many.
  const auto Flooded = [&](long& Answered) {
    std::atomic<bool> Going{true};
    std::atomic<long> Answers{0};
    std::atomic<unsigned> Seed{1};
    std::vector<std::thread> Flood;
    for (int I = 0; I < std::max(Clients * 4, 32); ++I) {
      Flood.emplace_back([&] {
        while (Going) {
          const unsigned R = Seed.fetch_add(2654435761u);
          const int N = static_cast<int>(R % (kSignInEmployees / 2));
          const std::string Source =
              "127.1." + std::to_string((R >> 8) % 200) + "." + std::to_string(1 + (R >> 16) % 250);
          ExchangeFrom(Source, Port,
                       "GET /Person?PersonId=" + SignInId(N) +
                           "&PersonAuthCode=WRONG HTTP/1.0\r\nHost: bench\r\n\r\n");
          ++Answers;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> Times = HonestPages(Port, Seconds);
    Going = false;
    QuizaServSignInThrottle().WakeAll();
    for (std::thread& T : Flood) {
      T.join();
    }
    // The failures of this flood are forgotten before the next.
    QuizaServSignInThrottle().SetSettings(QuizaServSignInThrottle().GetSettings());
    Answered = Answers;
    return Times;
  };
  long FewAnswers = 0;
  const std::vector<double> Few = Flooded(FewAnswers);
  AddKnownAddressRows(Connection, FloodRows);
  Figures.Rows = FloodRows;
  const std::vector<double> Many = Flooded(Figures.FloodAnswers);
  if (!Quiet.empty()) {
    Figures.QuietMedian = Quiet[Quiet.size() / 2];
    Figures.QuietLongest = Quiet.back();
  }
  if (!Few.empty()) {
    Figures.FewMedian = Few[Few.size() / 2];
    Figures.FewLongest = Few.back();
  }
  if (!Many.empty()) {
    Figures.FloodMedian = Many[Many.size() / 2];
    Figures.FloodLongest = Many.back();
  }
  return Figures;
}

}  // namespace

int main(int argc, char** argv) {
  int Clients = 8;
  double Seconds = 5.0;
  std::string Dsn, User, Password;
  long FloodRows = 2000000;
  long PersonActs = 50030;
  bool PersonOnly = false;  // the employee's page alone
  int Positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string Arg = argv[i];
    const bool HasValue = i + 1 < argc;
    if (Arg == "--dsn" && HasValue) {
      Dsn = argv[++i];
    } else if (Arg == "--user" && HasValue) {
      User = argv[++i];
    } else if (Arg == "--password-file" && HasValue) {
      std::ifstream File(argv[++i]);
      if (!File || !std::getline(File, Password)) {
        std::fprintf(stderr, "bench_server_app: the password file cannot be read\n");
        return 2;
      }
    } else if (Arg == "--person-acts" && HasValue) {
      PersonActs = std::atol(argv[++i]);
    } else if (Arg == "--person-only") {
      PersonOnly = true;
    } else if (Arg == "--flood-rows" && HasValue) {
      FloodRows = std::atol(argv[++i]);
    } else if (Arg.rfind("--", 0) != 0 && Positional == 0) {
      Clients = std::atoi(Arg.c_str());
      ++Positional;
    } else if (Arg.rfind("--", 0) != 0 && Positional == 1) {
      Seconds = std::atof(Arg.c_str());
      ++Positional;
    } else {
      std::fprintf(stderr,
                   "usage: bench_server_app [clients] [seconds] [--dsn NAME [--user NAME] "
                   "[--password-file FILE]] [--flood-rows N] [--person-acts N] [--person-only]\n");
      return 2;
    }
  }
  if (Clients < 1 || Seconds <= 0) {
    std::fprintf(stderr, "bench_server_app: clients and seconds must be positive\n");
    return 2;
  }

  char Template[] = "/tmp/quiza-bench-app.XXXXXX";
  const fs::path Dir = ::mkdtemp(Template);
  const fs::path Ready = QUIZA_WORKDIR;
  if (Dsn.empty()) {
    fs::copy_file(Ready / "update" / "base" / "base.db", Dir / "base.db");
    {
      std::ofstream Ini(Dir / "odbc.ini");
      Ini << "[QUIZA_BENCH]\nDriver=SQLite3\nDatabase=" << (Dir / "base.db").string()
          << "\nTimeout=10000\nNoCreat=1\nJournalMode=WAL\nSyncPragma=NORMAL\n";
    }
    ::setenv("ODBCINI", (Dir / "odbc.ini").c_str(), 1);
  }
  for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
    fs::copy_file(Ready / Sheet, Dir / Sheet);
  }
  fs::copy(Ready / "TestBase", Dir / "TestBase", fs::copy_options::recursive);
  fs::create_directories(Dir / "DocumentRoot");
  fs::current_path(Dir);

  SetTestBasePath("TestBase");
  ScanTestBase();
  if (!ConnectDatabase(0, Dsn.empty() ? "QUIZA_BENCH" : Dsn, User, Password)) {
    std::fprintf(stderr, "bench_server_app: the database does not open\n");
    return 1;
  }
  platform::db::Connection& Connection = QuizaMainDataModule->MainConnection;
  const char* const Engine =
      Connection.engine() == platform::db::Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
  RemoveBenchRows(Connection);
  {
    Query Person(Connection, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
    Person.SetParams({Value(PersonId), Value("Bench")});
    Person.Execute();
    Query Auth(Connection, "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values (?, ?)");
    Auth.SetParams({Value(PersonId), Value(AuthCode)});
    Auth.Execute();
  }

  QuizaWebServProcClass Chain;
  Chain.SetDispatcher(QuizaWebServAppProcess);
  HTTPWebServServerSocketClass Server;
  Server.SetProcessor(&Chain);
  Server.SetLog(&HTTPWebServInfoLog);
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.Address = "127.0.0.1";
  Server.SetOptions(Options);
  Server.Activate(0);
  const std::uint16_t Port = Server.GetPort();

  if (PersonOnly) {
    RemoveSignInRows(Connection);
    AddSignInEmployees(Connection);
    const PersonPagesType Person = PersonPages(Connection, Port, PersonActs);
    Server.Deactivate();
    RemoveSignInRows(Connection);
    RemoveBenchRows(Connection);
    std::printf("bench_server_app: the employee's page alone, %s, build %s\n", Engine,
                QUIZA_BUILD_TYPE);
    PrintPersonPage("in pieces", Person.Pieces);
    PrintPersonPage("made whole in one page job", Person.Whole);
    FreeQuizaMainDataModule();
    fs::current_path("/");
    fs::remove_all(Dir);
    return 0;
  }

  // The same document the server transforms for "/Person_Test".
  std::ifstream In(Dir / ExamFile);
  std::string Xml((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string List = std::string("\n <SWebXMLParamList>\n  <SWebXMLParam_PersonId>") +
                           PersonId + "</SWebXMLParam_PersonId>\n  <SWebXMLParam_PersonAuthCode>" +
                           AuthCode + "</SWebXMLParam_PersonAuthCode>\n </SWebXMLParamList>\n";
  Xml.insert(Xml.rfind("</Test>"), List);
  // The limit is measured just before and just after the pages, on a machine that may be busy
  // with other work.
  const bool OnPostgreSQL = Connection.engine() == platform::db::Engine::PostgreSQL;
  const double OnceBefore = XsltAlone(Xml, false, Seconds / 2);
  const double WithSignInBefore =
      OnPostgreSQL ? XsltAndSignInAlone(Xml, Dsn, User, Password, Seconds / 2) : 0;
  const std::string SignIn = std::string("PersonId=") + PersonId + "&PersonAuthCode=" + AuthCode;
  const RateType Pages = Load(
      Clients, Seconds,
      [&] {
        return std::string("GET /Person_Test?TestId=") + ExamId + "&" + SignIn +
               " HTTP/1.0\r\nHost: bench\r\n\r\n";
      },
      Port);
  const double OnceAfter = XsltAlone(Xml, false, Seconds / 2);
  const double Once = (OnceBefore + OnceAfter) / 2;
  const double WithSignInAfter =
      OnPostgreSQL ? XsltAndSignInAlone(Xml, Dsn, User, Password, Seconds / 2) : 0;
  const double WithSignIn = (WithSignInBefore + WithSignInAfter) / 2;
  // Posts and the plain inserts of what they stored, in alternating rounds on the running
  // server (idle while the plain inserts run on its connection).
  constexpr int Rounds = 4;
  std::atomic<long> Runs{0};
  RateType Posts;
  long PlainActs = 0;
  double PlainTime = 0;
  std::vector<std::string> RoundLines;
  std::vector<double> RoundRatios;
  for (int Round = 0; Round < Rounds; ++Round) {
    const long After = LastActId(Connection);
    const RateType These = Load(
        Clients, Seconds / 2,
        [&] {
          const std::string Body =
              std::string("TestId=") + ExamId + "&TestContentVer=" + ExamId +
              "&TestResult=" + URLEncode(apptest::ExamResult(ExamId, 12 + Runs++).c_str()) + "&" +
              SignIn;
          return "POST /Person_TestResult HTTP/1.0\r\nHost: bench\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(Body.size()) + "\r\n\r\n" + Body;
        },
        Port);
    long Acts = 0;
    const double Plain = PlainInserts(Connection, After, Acts);
    Posts.Done += These.Done;
    Posts.Failed += These.Failed;
    Posts.PerSecond += These.PerSecond / Rounds;
    PlainActs += Acts;
    PlainTime += Plain > 0 ? static_cast<double>(Acts) / Plain : 0;
    RoundRatios.push_back(Ratio(These.PerSecond, Plain));
    char Line[160];
    std::snprintf(Line, sizeof Line,
                  "    round %d: submits %7.1f /s, plain inserts %7.1f acts/s, %5.2fx\n", Round + 1,
                  These.PerSecond, Plain, RoundRatios.back());
    RoundLines.emplace_back(Line);
  }
  const RefusedPostsType Refusals = RefusedPosts(Port, Seconds / 2, SignIn, Runs);
  RemoveSignInRows(Connection);
  AddSignInEmployees(Connection);
  const SignInFiguresType SignInFigures = SignIns(Connection, Clients, Seconds, Port, FloodRows);
  const PersonPagesType Person = PersonPages(Connection, Port, PersonActs);
  Server.Deactivate();
  RemoveSignInRows(Connection);
  const double Plain = PlainTime > 0 ? static_cast<double>(PlainActs) / PlainTime : 0;
  std::sort(RoundRatios.begin(), RoundRatios.end());
  const double MedianRatio = (RoundRatios[Rounds / 2 - 1] + RoundRatios[Rounds / 2]) / 2;
  RemoveBenchRows(Connection);

  const double EachTime = XsltAlone(Xml, true, Seconds / 2);

  std::printf("bench_server_app: %d clients, %.1f s per load, %s, build %s\n", Clients, Seconds,
              Engine, QUIZA_BUILD_TYPE);
  std::printf("  /Person_Test pages          %9.1f /s  (%ld done, %ld failed)\n", Pages.PerSecond,
              Pages.Done, Pages.Failed);
  std::printf("  /Person_TestResult submits  %9.1f /s  (%ld done, %ld failed; one act each)\n",
              Posts.PerSecond, Posts.Done, Posts.Failed);
  for (const std::string& Line : RoundLines) {
    std::fputs(Line.c_str(), stdout);
  }
  std::printf("  libxslt alone, one process, stylesheet parsed per page  %9.1f pages/s\n",
              EachTime);
  std::printf(
      "  libxslt alone, one process, stylesheet parsed once      %9.1f pages/s"
      "  (%.1f before the pages, %.1f after)\n",
      Once, OnceBefore, OnceAfter);
  if (OnPostgreSQL) {
    std::printf(
        "  libxslt + sign-in round trip (libpq, prepared), one process  %9.1f pages/s"
        "  (%.1f before the pages, %.1f after)\n",
        WithSignIn, WithSignInBefore, WithSignInAfter);
  }
  std::printf("plain inserts, same rows: %.1f acts/s (%ld acts, one transaction each)\n", Plain,
              PlainActs);
  if (OnPostgreSQL) {
    // The page waits for the database server inside the one lock: the round trip is its limit.
    std::printf("pages / libxslt alone (stylesheet parsed once):  %5.2fx\n",
                Ratio(Pages.PerSecond, Once));
    std::printf("pages / (libxslt + sign-in round trip):          %5.2fx (goal 0.80x)\n",
                Ratio(Pages.PerSecond, WithSignIn));
  } else {
    std::printf("pages / libxslt alone (stylesheet parsed once):  %5.2fx (goal 0.80x)\n",
                Ratio(Pages.PerSecond, Once));
  }
  std::printf(
      "submissions / plain inserts of the same rows:    %5.2fx (goal 0.60x; median of %d rounds)\n",
      MedianRatio, Rounds);
  std::printf(
      "  posted runs one at a time: refused by the scoring (another test, another version, a "
      "model that does not fit, an answer its question lacks) median %.2f ms (%ld), stored "
      "median %.2f ms (%ld), %ld answered otherwise\n",
      Refusals.RefusedMs, Refusals.Refused, Refusals.AcceptedMs, Refusals.Accepted,
      Refusals.Unexpected);
  std::printf("refused posts / stored posts: %.2fx\n",
              Ratio(Refusals.RefusedMs, Refusals.AcceptedMs));
  std::printf("  sign-ins of %d employees from one address, %d clients:\n", kSignInEmployees / 2,
              Clients);
  for (const std::string& Line : SignInFigures.Lines) {
    std::fputs(Line.c_str(), stdout);
  }
  std::printf("first sign-ins / repeated sign-ins: %.2fx (goal 0.90x)\n",
              Ratio(SignInFigures.First, SignInFigures.Repeated));
  PrintPersonPage("in pieces", Person.Pieces);
  PrintPersonPage("made whole in one page job", Person.Whole);
  if (SignInFigures.Rows > 0) {
    std::printf(
        "  another employee's page, quiet: median %.1f ms, longest %.1f ms\n"
        "  the same during a flood of wrong codes beside the bench's rows alone: median %.1f ms, "
        "longest %.1f ms\n"
        "  the same during a flood of wrong codes (%ld answered) beside %ld known-address rows:"
        " median %.1f ms\n",
        SignInFigures.QuietMedian, SignInFigures.QuietLongest, SignInFigures.FewMedian,
        SignInFigures.FewLongest, SignInFigures.FloodAnswers, SignInFigures.Rows,
        SignInFigures.FloodMedian);
    std::printf("longest other page during the flood: %.1f ms (goal under 200 ms)\n",
                SignInFigures.FloodLongest);
  }

  FreeQuizaMainDataModule();
  fs::current_path("/");
  fs::remove_all(Dir);
  return 0;
}
