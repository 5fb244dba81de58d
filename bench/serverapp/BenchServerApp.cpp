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
//
//   bench_server_app [clients] [seconds] [--dsn NAME [--user NAME] [--password-file FILE]]
//
// Without --dsn the database is a copy of the empty SQLite database file with a data source in an
// ini file of the bench's own. With --dsn the bench works in that data source (PostgreSQL, for
// example): it adds one employee of its own and removes him and his acts before and after.
// The working folder is made in a temporary folder; nothing else of the machine changes.

#include <stdlib.h>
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
#include "server/app/QuizaWebServApp.h"
#include "server/core/HTTPWebServInfoLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/QuizaWebServProc.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* PersonId = "QZBENCH001";
constexpr const char* AuthCode = "AC0DE123";
constexpr const char* ExamId = "6578F3B27A10C5D2";
constexpr const char* ExamFile = "TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml";

// A run of the sample Exam test; each duration makes another run (the same run posted again
// would be answered with its act instead of being stored).
std::string ExamResult(long Duration) {
  return std::string("<TestResult TestId=\"") + ExamId + "\" TestContentVer=\"" + ExamId +
         "\" Duration=\"" + std::to_string(Duration) +
         "\"><StepsResults>"
         "<StepResult StepId=\"1\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/></StepResult>"
         "<StepResult StepId=\"2\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "<StepResult StepId=\"3\" Duration=\"2\"><StepResultAnswer AnswerId=\"\"/></StepResult>"
         "<StepResult StepId=\"4\" Duration=\"2\"><StepResultAnswer AnswerId=\"1\"/>"
         "<StepResultAnswer AnswerId=\"3\"/></StepResult>"
         "<StepResult StepId=\"5\" Duration=\"2\"><StepResultAnswer AnswerId=\"2\"/></StepResult>"
         "</StepsResults></TestResult>";
}

// One request on a fresh connection; true when a "200" reply came back whole.
bool Exchange(std::uint16_t Port, const std::string& Request) {
  try {
    platform::SocketHandle Socket = platform::SocketConnect("127.0.0.1", Port);
    std::size_t Sent = 0;
    while (Sent < Request.size()) {
      const long N =
          platform::SocketSend(Socket.Get(), Request.data() + Sent, Request.size() - Sent);
      if (N <= 0) {
        return false;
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
    return Reply.rfind("HTTP/1.0 200", 0) == 0;
  } catch (...) {
    return false;
  }
}

struct RateType {
  double PerSecond = 0;
  long Done = 0;
  long Failed = 0;
};

RateType Load(int Clients, double Seconds, const std::function<std::string()>& MakeRequest,
              std::uint16_t Port) {
  std::atomic<long> Done{0};
  std::atomic<long> Failed{0};
  const auto Until = Clock::now() + std::chrono::duration<double>(Seconds);
  const auto Start = Clock::now();
  std::vector<std::thread> Threads;
  for (int i = 0; i < Clients; ++i) {
    Threads.emplace_back([&] {
      while (Clock::now() < Until) {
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

}  // namespace

int main(int argc, char** argv) {
  int Clients = 8;
  double Seconds = 5.0;
  std::string Dsn, User, Password;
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
    } else if (Arg.rfind("--", 0) != 0 && Positional == 0) {
      Clients = std::atoi(Arg.c_str());
      ++Positional;
    } else if (Arg.rfind("--", 0) != 0 && Positional == 1) {
      Seconds = std::atof(Arg.c_str());
      ++Positional;
    } else {
      std::fprintf(stderr,
                   "usage: bench_server_app [clients] [seconds] [--dsn NAME [--user NAME] "
                   "[--password-file FILE]]\n");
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
          const std::string Body = std::string("TestId=") + ExamId + "&TestContentVer=" + ExamId +
                                   "&TestResult=" + URLEncode(ExamResult(12 + Runs++).c_str()) +
                                   "&" + SignIn;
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
  Server.Deactivate();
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

  FreeQuizaMainDataModule();
  fs::current_path("/");
  fs::remove_all(Dir);
  return 0;
}
