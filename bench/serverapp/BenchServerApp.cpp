// The application pages under load: concurrent clients fetch "/Person_Test" pages and post runs
// to "/Person_TestResult" (each stored as an act) against the server core on a loopback port and
// an SQLite database; the rates are printed beside the cost of the same page transform done by
// libxslt alone in one process (stylesheet parsed for every page, as the server does, and parsed
// once).
//
//   bench_server_app [clients] [seconds]
//
// The working folder, the database (a copy of the empty database file) and its data source (an
// ini file of the bench's own) are made in a temporary folder; nothing of the machine changes.

#include <stdlib.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "http/HTTPText.h"
#include "platform/db/Query.h"
#include "platform/net/Socket.h"
#include "server/app/QuizaWebServApp.h"
#include "server/core/HTTPWebServInfoLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/QuizaWebServProc.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* PersonId = "P000000001";
constexpr const char* AuthCode = "AC0DE123";
constexpr const char* ExamId = "6578F3B27A10C5D2";
constexpr const char* ExamFile = "TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml";

std::string ExamResult() {
  return std::string("<TestResult TestId=\"") + ExamId + "\" TestContentVer=\"" + ExamId +
         "\" Duration=\"12\"><StepsResults>"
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
      const std::string Request = MakeRequest();
      while (Clock::now() < Until) {
        (Exchange(Port, Request) ? Done : Failed)++;
      }
    });
  }
  for (std::thread& T : Threads) {
    T.join();
  }
  const double Elapsed = std::chrono::duration<double>(Clock::now() - Start).count();
  return {static_cast<double>(Done) / Elapsed, Done, Failed};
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
    xmlDocPtr Doc = xmlReadMemory(Xml.data(), static_cast<int>(Xml.size()), "test.xml", "UTF-8",
                                  XML_PARSE_NOBLANKS | XML_PARSE_NONET);
    xmlDocPtr Out = xsltApplyStylesheet(Sheet, Doc, nullptr);
    xmlChar* Text = nullptr;
    int Length = 0;
    xsltSaveResultToString(&Text, &Length, Out, Sheet);
    xmlFree(Text);
    xmlFreeDoc(Out);
    xmlFreeDoc(Doc);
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

}  // namespace

int main(int argc, char** argv) {
  const int Clients = argc > 1 ? std::atoi(argv[1]) : 8;
  const double Seconds = argc > 2 ? std::atof(argv[2]) : 5.0;

  char Template[] = "/tmp/quiza-bench-app.XXXXXX";
  const fs::path Dir = ::mkdtemp(Template);
  const fs::path Ready = QUIZA_WORKDIR;
  fs::copy_file(Ready / "update" / "base" / "base.db", Dir / "base.db");
  {
    std::ofstream Ini(Dir / "odbc.ini");
    Ini << "[QUIZA_BENCH]\nDriver=SQLite3\nDatabase=" << (Dir / "base.db").string()
        << "\nTimeout=10000\nNoCreat=1\nJournalMode=WAL\nSyncPragma=NORMAL\n";
  }
  ::setenv("ODBCINI", (Dir / "odbc.ini").c_str(), 1);
  for (const char* Sheet : {"quiza2html.xsl", "qzact2html.xsl", "qzpsn2html.xsl"}) {
    fs::copy_file(Ready / Sheet, Dir / Sheet);
  }
  fs::copy(Ready / "TestBase", Dir / "TestBase", fs::copy_options::recursive);
  fs::create_directories(Dir / "DocumentRoot");
  fs::current_path(Dir);

  SetTestBasePath("TestBase");
  ScanTestBase();
  if (!ConnectDatabase(0, "QUIZA_BENCH", "", "")) {
    std::fprintf(stderr, "bench_server_app: the database does not open\n");
    return 1;
  }
  {
    platform::db::Query(
        QuizaMainDataModule->MainConnection,
        "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000001', 'Bench')")
        .Execute();
    platform::db::Query(
        QuizaMainDataModule->MainConnection,
        "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000001', 'AC0DE123')")
        .Execute();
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

  const std::string SignIn = std::string("PersonId=") + PersonId + "&PersonAuthCode=" + AuthCode;
  const RateType Pages = Load(
      Clients, Seconds,
      [&] {
        return std::string("GET /Person_Test?TestId=") + ExamId + "&" + SignIn +
               " HTTP/1.0\r\nHost: bench\r\n\r\n";
      },
      Port);
  const std::string Body = std::string("TestId=") + ExamId + "&TestContentVer=" + ExamId +
                           "&TestResult=" + URLEncode(ExamResult().c_str()) + "&" + SignIn;
  const RateType Posts = Load(
      Clients, Seconds,
      [&] {
        return "POST /Person_TestResult HTTP/1.0\r\nHost: bench\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(Body.size()) + "\r\n\r\n" + Body;
      },
      Port);
  Server.Deactivate();

  // The same document the server transforms for "/Person_Test".
  std::ifstream In(Dir / ExamFile);
  std::string Xml((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const std::string List = std::string("\n <SWebXMLParamList>\n  <SWebXMLParam_PersonId>") +
                           PersonId + "</SWebXMLParam_PersonId>\n  <SWebXMLParam_PersonAuthCode>" +
                           AuthCode + "</SWebXMLParam_PersonAuthCode>\n </SWebXMLParamList>\n";
  Xml.insert(Xml.rfind("</Test>"), List);
  const double EachTime = XsltAlone(Xml, true, Seconds);
  const double Once = XsltAlone(Xml, false, Seconds);

  std::printf("bench_server_app: %d clients, %.1f s per load, SQLite, build %s\n", Clients, Seconds,
              QUIZA_BUILD_TYPE);
  std::printf("  /Person_Test pages          %9.1f /s  (%ld done, %ld failed)\n", Pages.PerSecond,
              Pages.Done, Pages.Failed);
  std::printf("  /Person_TestResult submits  %9.1f /s  (%ld done, %ld failed; one act each)\n",
              Posts.PerSecond, Posts.Done, Posts.Failed);
  std::printf("  libxslt alone, one process, stylesheet parsed per page  %9.1f pages/s\n",
              EachTime);
  std::printf("  libxslt alone, one process, stylesheet parsed once      %9.1f pages/s\n", Once);

  FreeQuizaMainDataModule();
  fs::current_path("/");
  fs::remove_all(Dir);
  return 0;
}
