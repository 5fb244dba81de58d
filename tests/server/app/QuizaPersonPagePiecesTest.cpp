// An employee's own page of many acts, made in pieces off the lock, over real sockets on both
// engines: the same bytes as the page made whole, and the other pages answered meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "AppTestSupport.h"
#include "core/QuizaXMLFunctions.h"
#include "core/QuizaXslCache.h"
#include "platform/net/Socket.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaPersonPagePieces.h"
#include "server/app/QuizaWebServApp.h"

using apptest::AppServer;
using servertest::HttpReply;

namespace {

class PersonPagePieces : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<AppServer>(GetParam()); }
  void TearDown() override {
    QuizaSetPersonPagePieceHook(nullptr);
    QuizaSetPersonPageReadHook(nullptr);
    QuizaSetPersonPagePieceActs(500);
    App.reset();
  }
  bool OnSQLite() const { return GetParam() == quiza_test::DbEngine::SQLite; }

  // A Cyrillic text as an SQL expression: SQLite's driver takes the statement's text in the
  // 8-bit code page, so there the characters are made by the engine.
  std::string Cyrillic(const std::string& Text) const {
    if (!OnSQLite()) {
      return "'" + Text + "'";
    }
    std::string Codes;
    for (std::size_t i = 0; i < Text.size(); ++i) {
      int Code = static_cast<unsigned char>(Text[i]);
      if ((Code & 0xE0) == 0xC0 && i + 1 < Text.size()) {  // two bytes: all this test needs
        Code = ((Code & 0x1F) << 6) | (static_cast<unsigned char>(Text[++i]) & 0x3F);
      }
      Codes += (Codes.empty() ? "" : ",") + std::to_string(Code);
    }
    return "char(" + Codes + ")";
  }

  // Acts of the employee counted from First, two a minute (of two tests), five tests sharing each
  // act number, with values of every shape: markup characters, Cyrillic, a version the library
  // does not hold, a NULL duration and, on SQLite, what another system may store (a text in the
  // integer column, bytes that are not UTF-8).
  void AddActs(const std::string& Person, long First, long Count) {
    if (Count <= 0) {
      return;
    }
    const std::string N = "(" + std::to_string(First) + " + N)";
    const std::string TestId =
        "case " + N + " % 5 when 0 then '" + std::string(apptest::ExamTestId) +
        "' when 1 then 'T<b>&amp;\"x''' || " + N + " when 2 then " + Cyrillic("Тест ") + " || " +
        N + " when 3 then '" + apptest::CalcTestId + "' else " +
        (OnSQLite() ? "cast(X'C0FF41' as text) || " + N : "'\t x ' || " + N) + " end";
    const std::string Version = "case " + N + " % 3 when 0 then '" +
                                std::string(apptest::ExamTestId) + "' when 1 then " +
                                Cyrillic("версия <1>") + " else null end";
    const std::string Duration = "case " + N + " % 4 when 0 then null when 1 then " +
                                 (OnSQLite() ? std::string("'abc'") : std::string("-5")) +
                                 " else " + N + " * 7 end";
    const std::string Columns =
        "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
        "Test_ContentVer) ";
    const std::string Count_ = std::to_string(Count);
    App->Execute(
        OnSQLite()
            ? Columns +
                  "with recursive S(N) as (select 0 union all select N + 1 from S where N < " +
                  Count_ + " - 1) select '" + Person + "', " + TestId + ", " + N +
                  " / 5, datetime('2020-01-01 10:00:00', '+' || (" + N + " / 2) || ' minutes'), " +
                  Duration + ", " + Version + " from S"
            : Columns + "select '" + Person + "', " + TestId + ", " + N +
                  " / 5, timestamp '2020-01-01 10:00:00' + " + N + " / 2 * interval '1 minute', " +
                  Duration + ", " + Version + " from generate_series(0, " + Count_ + " - 1) N");
  }

  // The page as the server makes it whole, byte for byte as it is sent.
  std::string WholePage(const std::string& Person, const std::string& Code) {
    const std::lock_guard<std::timed_mutex> Guard(QuizaWebServProcLock);
    platform::XmlDocument Doc;
    EXPECT_TRUE(CreateXMLDocument(Doc));
    EXPECT_TRUE(BuildPersonInfoXml(Doc, Person));
    AddXslParam(Doc, "PersonId", Person);
    AddXslParam(Doc, "PersonAuthCode", Code);
    TransformResult Html;
    EXPECT_TRUE(TransformXMLDocumentByXSL(Doc, "qzpsn2html.xsl", Html));
    std::string Page = platform::Utf8ToCp1251(Html.value_or(""), platform::Unmappable::CharRef);
    const std::size_t At = Page.find(QuizaXsltMetaTag);
    if (At != std::string::npos) {
      Page.replace(At, std::strlen(QuizaXsltMetaTag), QuizaServMetaTag);
    }
    return Page;
  }

  HttpReply Page(const char* Source = "127.0.0.1", const std::string& Person = apptest::PersonId,
                 const std::string& Code = apptest::AuthCode) {
    return apptest::ExchangeFrom(
        Source, App->Port(),
        apptest::GetRequest("/Person?PersonId=" + Person + "&PersonAuthCode=" + Code));
  }

  std::unique_ptr<AppServer> App;
};

// Whether both places are free: two pages may begin and a third may not (each goes at once).
bool BothPlacesFree() {
  auto First = QuizaPersonPagePiecesClass::Begin({}, {}, nullptr, "", "");
  auto Second = QuizaPersonPagePiecesClass::Begin({}, {}, nullptr, "", "");
  auto Third = QuizaPersonPagePiecesClass::Begin({}, {}, nullptr, "", "");
  return First && Second && !Third;
}

TEST_P(PersonPagePieces, PiecesJoinedAreThePageMadeWholeForEveryCountAndValue) {
  long Stored = 0;
  for (const long Acts : {0L, 1L, 2L, 10L, 1000L}) {
    AddActs(apptest::PersonId, Stored, Acts - Stored);
    Stored = Acts;
    const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
    ASSERT_EQ(Whole.find("qz-act\"") != std::string::npos, Acts > 0);
    if (Acts >= 10) {
      // The values of every shape reach the page.
      EXPECT_NE(Whole.find("T&lt;b&gt;&amp;amp;"), std::string::npos);
      EXPECT_NE(Whole.find(platform::Utf8ToCp1251("Тест 2", platform::Unmappable::CharRef)),
                std::string::npos);
    }
    // One act a piece (a few acts), an uneven last piece, and the server's own bound.
    const std::vector<std::size_t> Bounds =
        Acts > 10 ? std::vector<std::size_t>{7, 500} : std::vector<std::size_t>{1, 7, 500};
    for (const std::size_t PieceActs : Bounds) {
      QuizaSetPersonPagePieceActs(PieceActs);
      const HttpReply Reply = Page();
      ASSERT_EQ(Reply.Code, 200) << Acts << " acts, pieces of " << PieceActs;
      EXPECT_EQ(Reply.Field("Content-length"), std::to_string(Whole.size()));
      EXPECT_TRUE(Reply.Body == Whole) << Acts << " acts, pieces of " << PieceActs;
    }
  }
}

// Acts as another program may store them beside his ordinary ones, a table of shapes, each read
// in pieces of every size: the page the server makes reading them at once, byte for byte. On
// SQLite act numbers that are not whole (between and after whole ones, of one test), a text among
// them, times in other shapes (a date alone, a 'T', a fraction), times that are no date-time (a
// number, a text of another form, an empty text: shown as stored) and one test's id stored as bytes
// as well as text; on both, acts of one time of several tests, negative and very high numbers.
TEST_P(PersonPagePieces, ActsOfAnyStoredShapeGiveThePageTheWholeReadGives) {
  AddActs(apptest::PersonId, 0, 40);
  const std::string Exam = "'" + std::string(apptest::ExamTestId) + "'";
  const std::string Calc = "'" + std::string(apptest::CalcTestId) + "'";
  struct ShapeType {
    const char* Name;
    bool SQLiteOnly;
    std::vector<std::string> Rows;  // Test_Id, Act_Id, Act_DateTime
  };
  const std::vector<ShapeType> Shapes = {
      {"numbers that are not whole",
       true,
       {Exam + ", 1.4, '2020-01-01 10:00:00'", Exam + ", 2.6, '2020-01-01 10:01:00'",
        Calc + ", 0.5, '2020-01-01 10:00:00'", Calc + ", 8.25, '2020-01-01 10:05:00'"}},
      {"a text among the numbers", true, {Exam + ", '007x', '2020-01-01 10:00:00'"}},
      {"times in other shapes",
       true,
       {Exam + ", 100, '2020-01-01'", Exam + ", 101, '2020-01-01T10:03'",
        Exam + ", 106, '2020-01-01 10:03:00.123'"}},
      {"times that are no date-time",
       true,
       {Calc + ", 102, 20200101", Calc + ", 103, 2458849.5", Exam + ", 104, '01.02.2020 10:00'",
        Calc + ", 105, ''"}},
      {"one test's id as bytes and as text",
       true,
       {"X'41', 1, '2020-01-01 10:00:00'", "X'41', 2, '2020-01-01 10:00:00'",
        "X'41', 3, '2020-01-01 10:00:00'", "'A', 1, '2020-01-01 10:00:00'",
        "X'42', 1, '2020-01-01 10:00:00'", "'B', 1, '2020-01-01 10:00:00'",
        "'B', 2, '2020-01-01 10:00:00'", "'B', 3, '2020-01-01 10:00:00'"}},
      {"one time, negative and high numbers",
       false,
       {Exam + ", -5, '2020-01-01 10:00:00'", Calc + ", -5, '2020-01-01 10:00:00'",
        Exam + ", 2147483647, '2020-01-01 10:00:00'", "'Z', 2147483646, '2020-01-01 10:00:00'",
        "'Z', -2147483647, '2020-01-01 10:00:00'"}},
  };
  for (const ShapeType& Shape : Shapes) {
    if (Shape.SQLiteOnly && !OnSQLite()) {
      continue;
    }
    for (const std::string& Row : Shape.Rows) {
      App->Execute(
          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) values ('" +
          std::string(apptest::PersonId) + "', " + Row + ", 9999)");
    }
    // His page read at once, as the server makes it.
    QuizaSetPersonPagePieceActs(500);
    const HttpReply Whole = Page();
    EXPECT_EQ(Whole.Code, 200) << Shape.Name;
    for (const std::size_t PieceActs : {1, 2, 3, 7}) {
      QuizaSetPersonPagePieceActs(PieceActs);
      const HttpReply Reply = Page();
      EXPECT_EQ(Reply.Code, Whole.Code) << Shape.Name << ", pieces of " << PieceActs;
      EXPECT_TRUE(Reply.Body == Whole.Body)
          << Shape.Name << ", pieces of " << PieceActs << ": " << Reply.Body.size()
          << " bytes against " << Whole.Body.size();
    }
    if (std::string(Shape.Name) == "times that are no date-time") {
      // Shown as they were stored.
      EXPECT_NE(Whole.Body.find("01.02.2020 10:00"), std::string::npos);
      EXPECT_NE(Whole.Body.find("20200101"), std::string::npos);
    }
    App->Execute("delete from QZ_Act where Act_Duration = 9999");
  }
}

// His acts about the edge of the first read, which takes a piece's worth and one more: a piece
// of acts but one, a piece, and one more, all of whole numbers and, on SQLite, with a number that
// is not whole among them (read at once, as the pieces cannot be bounded by it): the page the
// whole read gives, byte for byte.
TEST_P(PersonPagePieces, ActsAboutAPiecesWorthGiveThePageTheWholeReadGives) {
  constexpr long Piece = 7;
  QuizaSetPersonPagePieceActs(Piece);
  for (const bool NotWhole : {false, true}) {
    if (NotWhole && !OnSQLite()) {
      continue;
    }
    for (const long Acts : {Piece - 1, Piece, Piece + 1}) {
      const std::string Scene = std::to_string(Acts) + " acts" + (NotWhole ? ", one of 2.5" : "");
      App->Execute("delete from QZ_Act where Person_Id = '" + std::string(apptest::PersonId) + "'");
      AddActs(apptest::PersonId, 0, NotWhole ? Acts - 1 : Acts);
      if (NotWhole) {
        App->Execute(
            "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) values "
            "('" +
            std::string(apptest::PersonId) + "', '" + apptest::ExamTestId +
            "', 2.5, '2020-01-01 10:01:00', 5)");
      }
      const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
      ASSERT_NE(Whole.find("qz-act\""), std::string::npos) << Scene;
      const HttpReply Reply = Page();
      ASSERT_EQ(Reply.Code, 200) << Scene;
      EXPECT_TRUE(Reply.Body == Whole)
          << Scene << ": " << Reply.Body.size() << " bytes against " << Whole.size();
      if (NotWhole) {
        EXPECT_NE(Whole.find("2.5"), std::string::npos) << Scene;
      }
    }
  }
}

// Acts stored by another connection while his acts are read, between the pieces: of a test he
// has acts of (numbered past its highest, as a run is stored, and newest), of a test he had none
// of (numbered low, in the range already read, and high, in the range still to read), and of a
// test of one act numbered past it, within the range still to read: the page
// shows his acts as they were when it began, none twice, none missing; the next page shows them
// all. Another employee's page is answered between the pieces.
TEST_P(PersonPagePieces, ActsStoredWhileHisActsAreReadAreNotOnThePageThatWasBeingRead) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Petrov')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C2')");
  AddActs(apptest::PersonId, 0, 200);  // numbered 0 to 39, five a number
  AddActs("P000000002", 5000, 3);
  const std::string Before = WholePage(apptest::PersonId, apptest::AuthCode);
  const std::string Other = WholePage("P000000002", "C2");
  for (const std::size_t PieceActs : {1, 7, 50}) {
    QuizaSetPersonPagePieceActs(PieceActs);
    std::atomic<int> Reads{0};
    std::atomic<bool> LockFree{false}, OtherAnswered{false};
    QuizaSetPersonPageReadHook([&] {
      if (++Reads != 2) {
        return;
      }
      LockFree = QuizaWebServProcLock.try_lock();
      if (LockFree) {
        QuizaWebServProcLock.unlock();
      }
      const std::string Tag = std::to_string(PieceActs);
      const std::string Insert =
          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) values ('" +
          std::string(apptest::PersonId) + "', ";
      App->Execute(Insert + "'" + apptest::ExamTestId + "', " + "(select max(Act_Id) + 1 from " +
                   "QZ_Act where Person_Id = '" + apptest::PersonId + "' and Test_Id = '" +
                   apptest::ExamTestId + "'), '2031-01-01 10:00:00', 1)");
      App->Execute(Insert + "'New low " + Tag + "', 0, '2031-01-01 10:00:01', 2)");
      App->Execute(Insert + "'New high " + Tag + "', 39, '2031-01-01 10:00:02', 3)");
      // Numbered past its own test's highest, yet below the highest of his numbers.
      App->Execute(
          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) select "
          "Person_Id, Test_Id, 36, '2031-01-01 10:00:03', 4 from QZ_Act where Person_Id = '" +
          std::string(apptest::PersonId) + "' and Test_Id like 'T<b>%' and Act_Id = 35");
      const HttpReply Petrov = Page("127.0.0.2", "P000000002", "C2");
      OtherAnswered = Petrov.Code == 200 && Petrov.Body == Other;
    });
    const HttpReply Reply = Page();
    QuizaSetPersonPageReadHook(nullptr);
    ASSERT_EQ(Reply.Code, 200) << "pieces of " << PieceActs;
    EXPECT_GE(Reads, 2) << "pieces of " << PieceActs;
    EXPECT_TRUE(LockFree) << "his acts are read holding the lock between pieces";
    EXPECT_TRUE(OtherAnswered) << "no other page between the pieces of " << PieceActs;
    EXPECT_TRUE(Reply.Body == Before) << "pieces of " << PieceActs << ": " << Reply.Body.size()
                                      << " bytes against " << Before.size();
    // The acts stored meanwhile are on the next page, read in pieces as the whole read gives it.
    const std::string After = WholePage(apptest::PersonId, apptest::AuthCode);
    EXPECT_FALSE(After == Before);
    EXPECT_TRUE(Page().Body == After) << "pieces of " << PieceActs;
    App->Execute(
        "delete from QZ_Act where Person_Id = '" + std::string(apptest::PersonId) +
        "' and Act_Duration in (1, 2, 3, 4) and Test_ContentVer is null and Act_DateTime > "
        "'2030-01-01'");
    ASSERT_TRUE(WholePage(apptest::PersonId, apptest::AuthCode) == Before);
  }
}

// His acts being read when his client leaves or the server stops: the place goes back, each
// twice; two such pages read at once are both whole.
TEST_P(PersonPagePieces, APageWhoseActsAreBeingReadGivesItsPlaceBackHoweverItEnds) {
  AddActs(apptest::PersonId, 0, 60);
  QuizaSetPersonPagePieceActs(10);
  const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
  for (int Round = 0; Round < 2; ++Round) {
    servertest::Client Leaving(App->Port());
    std::atomic<bool> Left{false};
    QuizaSetPersonPageReadHook([&] {
      if (!Left.exchange(true)) {
        ::shutdown(Leaving.Get(), SHUT_RDWR);
      }
    });
    Leaving.Send(apptest::GetRequest("/Person?PersonId=" + std::string(apptest::PersonId) +
                                     "&PersonAuthCode=" + apptest::AuthCode));
    EXPECT_TRUE(Leaving.WaitClosed(std::chrono::seconds(20)));
    QuizaSetPersonPageReadHook(nullptr);
    EXPECT_TRUE(Left);
  }
  for (int Wait = 0; Wait < 200 && !BothPlacesFree(); ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(BothPlacesFree());

  // Two read at once, each held between its pieces until the other has begun.
  std::atomic<int> Reading{0};
  QuizaSetPersonPageReadHook([&] {
    thread_local bool Counted = false;
    if (!Counted) {
      Counted = true;
      ++Reading;
    }
    for (int Wait = 0; Wait < 500 && Reading < 2; ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::future<HttpReply> First = std::async(std::launch::async, [&] { return Page(); });
  std::future<HttpReply> Second = std::async(std::launch::async, [&] { return Page("127.0.0.3"); });
  for (std::future<HttpReply>* Made : {&First, &Second}) {
    const HttpReply Reply = Made->get();
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_TRUE(Reply.Body == Whole);
  }
  EXPECT_EQ(Reading, 2);
  QuizaSetPersonPageReadHook(nullptr);
  EXPECT_TRUE(BothPlacesFree());

  // The server stops while his acts are read.
  std::atomic<bool> Held{false};
  QuizaSetPersonPageReadHook([&] {
    if (Held.exchange(true)) {
      return;
    }
    for (int Wait = 0; Wait < 500 && !HTTPWebServStopRequested(); ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::future<HttpReply> Stopped = std::async(std::launch::async, [&] { return Page(); });
  for (int Wait = 0; Wait < 1500 && !Held; ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Held);
  App->Stop();
  EXPECT_NE(Stopped.get().Code, 200);
  QuizaSetPersonPageReadHook(nullptr);
  EXPECT_TRUE(BothPlacesFree());
}

TEST_P(PersonPagePieces, AStylesheetThatMakesNoPiecesIsGivenTheWholeDocument) {
  // An administrator's own page: it lists the acts and knows nothing of pieces.
  std::ofstream(App->WorkDir() / "qzpsn2html.xsl")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
         "<xsl:output method=\"html\" encoding=\"UTF-8\"/>\n"
         "<xsl:template match=\"/\"><html><head><title>Мои тесты</title></head><body><ol>"
         "<xsl:for-each select=\"PersonInfo/PersonTestActs/PersonTestAct\"><li>"
         "<xsl:value-of select=\"@TestDesc\"/> (<xsl:value-of select=\"count(../*)\"/>)</li>"
         "</xsl:for-each></ol></body></html></xsl:template>\n"
         "</xsl:stylesheet>\n";
  AddActs(apptest::PersonId, 0, 20);
  QuizaSetPersonPagePieceActs(3);
  const HttpReply Reply = Page();
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_TRUE(Reply.Body == WholePage(apptest::PersonId, apptest::AuthCode));
  EXPECT_NE(Reply.Body.find("(20)"), std::string::npos);
}

TEST_P(PersonPagePieces, AnotherEmployeesPageIsAnsweredWhileABigPageIsMade) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Petrov')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C2')");
  AddActs(apptest::PersonId, 0, 400);
  AddActs("P000000002", 5000, 3);
  const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
  QuizaSetPersonPagePieceActs(10);

  // The big page waits after its first piece until the other page is answered (10 s at most).
  std::mutex Lock;
  std::condition_variable Changed;
  bool Making = false, OtherAnswered = false, LockFree = false;
  int Pieces = 0;
  QuizaSetPersonPagePieceHook([&] {
    std::unique_lock<std::mutex> Guard(Lock);
    if (++Pieces > 1) {
      return;
    }
    LockFree = QuizaWebServProcLock.try_lock();
    if (LockFree) {
      QuizaWebServProcLock.unlock();
    }
    Making = true;
    Changed.notify_all();
    Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return OtherAnswered; });
  });
  std::future<HttpReply> Big = std::async(std::launch::async, [&] { return Page(); });
  {
    std::unique_lock<std::mutex> Guard(Lock);
    ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30), [&] { return Making; }));
  }
  EXPECT_TRUE(LockFree) << "the big page holds the application lock while it is made";
  const HttpReply Other = Page("127.0.0.2", "P000000002", "C2");
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    OtherAnswered = true;
    // Answered while the big page was held in its first piece.
    EXPECT_EQ(Pieces, 1);
  }
  Changed.notify_all();
  EXPECT_EQ(Other.Code, 200);
  EXPECT_NE(Other.Body.find("Petrov"), std::string::npos);
  EXPECT_TRUE(Other.Body == WholePage("P000000002", "C2"));

  const HttpReply Reply = Big.get();
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_EQ(Pieces, 40);
  EXPECT_TRUE(Reply.Body == Whole)
      << "the big page is not whole: " << Reply.Body.size() << " bytes against " << Whole.size();
}

TEST_P(PersonPagePieces, TwoSuchPagesAreMadeAtOnceAndAThirdIsToldTheServerIsBusy) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Petrov')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C2')");
  AddActs("P000000002", 5000, 50);
  AddActs(apptest::PersonId, 0, 300);
  const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
  QuizaSetPersonPagePieceActs(50);
  // Each page waits after its first piece until the third is answered (10 s at most).
  std::mutex Lock;
  std::condition_variable Changed;
  int Held = 0;
  bool ThirdAnswered = false;
  QuizaSetPersonPagePieceHook([&] {
    std::unique_lock<std::mutex> Guard(Lock);
    if (ThirdAnswered) {
      return;
    }
    ++Held;
    Changed.notify_all();
    Changed.wait_for(Guard, std::chrono::seconds(10), [&] { return ThirdAnswered; });
  });
  std::future<HttpReply> First = std::async(std::launch::async, [&] { return Page(); });
  std::future<HttpReply> Second = std::async(std::launch::async, [&] { return Page("127.0.0.3"); });
  {
    std::unique_lock<std::mutex> Guard(Lock);
    ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30), [&] { return Held == 2; }));
  }
  const HttpReply Third = Page("127.0.0.4");
  // A page of no more acts than a piece is made as any other meanwhile.
  const HttpReply Ordinary = Page("127.0.0.5", "P000000002", "C2");
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    ThirdAnswered = true;
  }
  Changed.notify_all();
  EXPECT_NE(
      Third.Body.find(platform::Utf8ToCp1251(QuizaReasonServerBusy, platform::Unmappable::CharRef)),
      std::string::npos)
      << Third.StatusLine;
  EXPECT_EQ(Ordinary.Code, 200);
  EXPECT_TRUE(Ordinary.Body == WholePage("P000000002", "C2"));
  for (std::future<HttpReply>* Made : {&First, &Second}) {
    const HttpReply Reply = Made->get();
    EXPECT_EQ(Reply.Code, 200);
    EXPECT_TRUE(Reply.Body == Whole);
  }
  // The places are given back once the pages are sent.
  QuizaSetPersonPagePieceHook(nullptr);
  const HttpReply Again = Page();
  EXPECT_EQ(Again.Code, 200);
  EXPECT_TRUE(Again.Body == Whole);
}

// An administrator's own stylesheet with the parameters of pieces, each misused its own way: the
// page is then made whole, byte for byte as that stylesheet makes it.
TEST_P(PersonPagePieces, AStylesheetThatMisusesTheMarkIsGivenTheWholeDocument) {
  const std::string Head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
      "<xsl:output method=\"html\" encoding=\"UTF-8\" indent=\"no\"/>\n"
      "<xsl:param name=\"qz-piece\" select=\"''\"/><xsl:param name=\"qz-mark\" select=\"''\"/>\n"
      "<xsl:template match=\"PersonTestAct\"><li><xsl:value-of select=\"@ActId\"/></li>"
      "</xsl:template>\n";
  const std::string Rows =
      "<xsl:template match=\"/\"><html><body><p>Всего: <xsl:value-of "
      "select=\"count(//PersonTestAct)\"/></p><ul>";
  const std::string End = "</ul></body></html></xsl:template>\n</xsl:stylesheet>\n";
  const struct {
    const char* Shape;
    std::string Body;
  } Shapes[] = {
      {"the frame marked twice",
       Rows +
           "<xsl:choose><xsl:when test=\"$qz-piece = 'frame'\"><xsl:value-of select=\"$qz-mark\"/>"
           "<xsl:value-of select=\"$qz-mark\"/></xsl:when><xsl:otherwise><xsl:apply-templates "
           "select=\"//PersonTestAct\"/></xsl:otherwise></xsl:choose>" +
           End},
      {"rows marked once",
       Rows +
           "<xsl:choose><xsl:when test=\"$qz-piece = 'frame'\"><xsl:value-of "
           "select=\"$qz-mark\"/></xsl:when><xsl:when test=\"$qz-piece = 'rows'\"><xsl:value-of "
           "select=\"$qz-mark\"/><xsl:apply-templates select=\"//PersonTestAct\"/></xsl:when>"
           "<xsl:otherwise><xsl:apply-templates select=\"//PersonTestAct\"/></xsl:otherwise>"
           "</xsl:choose>" +
           End},
      {"the mark in an attribute name's stead: no mark in the text",
       Rows +
           "<xsl:choose><xsl:when test=\"$qz-piece = 'frame'\"><i title=\"{$qz-mark}x\"/>"
           "</xsl:when><xsl:otherwise><xsl:apply-templates select=\"//PersonTestAct\"/>"
           "</xsl:otherwise></xsl:choose>" +
           End},
  };
  AddActs(apptest::PersonId, 0, 30);
  QuizaSetPersonPagePieceActs(7);
  for (const auto& Shape : Shapes) {
    std::ofstream(App->WorkDir() / "qzpsn2html.xsl", std::ios::trunc) << Head << Shape.Body;
    const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);
    const HttpReply Reply = Page();
    ASSERT_EQ(Reply.Code, 200) << Shape.Shape;
    EXPECT_NE(Whole.find("30"), std::string::npos) << Shape.Shape;
    EXPECT_TRUE(Reply.Body == Whole) << Shape.Shape << ":\n" << Reply.Body << "\n" << Whole;
  }
  EXPECT_TRUE(BothPlacesFree());
}

// A page of pieces gives its place back however it ends: its transform failing, its client gone
// before it is sent, the server stopping while it is made. Each twice: a place kept each time
// would leave none.
TEST_P(PersonPagePieces, APageOfPiecesGivesItsPlaceBackHoweverItEnds) {
  AddActs(apptest::PersonId, 0, 40);
  QuizaSetPersonPagePieceActs(10);
  const std::string Whole = WholePage(apptest::PersonId, apptest::AuthCode);

  // Its rows, and the page made whole after them, fail: it is told so.
  std::ofstream(App->WorkDir() / "qzpsn2html.xsl", std::ios::trunc)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
         "<xsl:output method=\"html\" encoding=\"UTF-8\"/>\n"
         "<xsl:param name=\"qz-piece\" select=\"''\"/><xsl:param name=\"qz-mark\" select=\"''\"/>\n"
         "<xsl:template match=\"/\"><xsl:if test=\"$qz-piece != 'frame'\"><xsl:message "
         "terminate=\"yes\">no rows</xsl:message></xsl:if><html><body><xsl:value-of "
         "select=\"$qz-mark\"/></body></html></xsl:template>\n"
         "</xsl:stylesheet>\n";
  for (int Round = 0; Round < 2; ++Round) {
    const HttpReply Failed = Page();
    EXPECT_EQ(Failed.Code, 404);
    EXPECT_TRUE(Failed.Body ==
                MakeAppErrorPage("/Person?PersonId=" + std::string(apptest::PersonId) +
                                     "&PersonAuthCode=" + apptest::AuthCode,
                                 QuizaReasonTransformFailed, 404))
        << Failed.Body;
  }
  EXPECT_TRUE(BothPlacesFree());
  std::filesystem::copy_file(std::filesystem::path(QUIZA_WORKDIR) / "qzpsn2html.xsl",
                             App->WorkDir() / "qzpsn2html.xsl",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(Page().Body == Whole);

  // Its client leaves after the first piece.
  for (int Round = 0; Round < 2; ++Round) {
    servertest::Client Leaving(App->Port());
    std::atomic<bool> Left{false};
    QuizaSetPersonPagePieceHook([&] {
      if (!Left.exchange(true)) {
        ::shutdown(Leaving.Get(), SHUT_RDWR);
      }
    });
    Leaving.Send(apptest::GetRequest("/Person?PersonId=" + std::string(apptest::PersonId) +
                                     "&PersonAuthCode=" + apptest::AuthCode));
    EXPECT_TRUE(Leaving.WaitClosed(std::chrono::seconds(20)));
    QuizaSetPersonPagePieceHook(nullptr);
    EXPECT_TRUE(Left);
  }
  // The place goes with the connection's reply, once the thread is done with it.
  for (int Wait = 0; Wait < 200 && !BothPlacesFree(); ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(BothPlacesFree());
  EXPECT_TRUE(Page().Body == Whole);

  // The server stops after the first piece.
  std::atomic<bool> Held{false};
  QuizaSetPersonPagePieceHook([&] {
    if (Held.exchange(true)) {
      return;
    }
    for (int Wait = 0; Wait < 500 && !HTTPWebServStopRequested(); ++Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::future<HttpReply> Stopped = std::async(std::launch::async, [&] { return Page(); });
  for (int Wait = 0; Wait < 1500 && !Held; ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Held);
  App->Stop();
  EXPECT_NE(Stopped.get().Code, 200);
  QuizaSetPersonPagePieceHook(nullptr);
  EXPECT_TRUE(BothPlacesFree());
}

// The stylesheet changed and the kept ones cleared (as "/Admin_reload.txt" does) while a page
// is made in pieces: that page is made to its end by the stylesheet it began with, the next by
// the new one.
TEST_P(PersonPagePieces, APageBegunBeforeAStylesheetReloadIsMadeByTheStylesheetItBeganWith) {
  AddActs(apptest::PersonId, 0, 40);
  QuizaSetPersonPagePieceActs(10);
  const std::string Before = WholePage(apptest::PersonId, apptest::AuthCode);
  std::atomic<int> Pieces{0};
  QuizaSetPersonPagePieceHook([&] {
    if (++Pieces != 1) {
      return;
    }
    std::ofstream(App->WorkDir() / "qzpsn2html.xsl", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
           "<xsl:output method=\"html\" encoding=\"UTF-8\"/>\n"
           "<xsl:param name=\"qz-piece\" select=\"''\"/><xsl:param name=\"qz-mark\" "
           "select=\"''\"/>\n"
           "<xsl:template match=\"/\"><html><body><p>Новая</p><xsl:value-of "
           "select=\"$qz-mark\"/><xsl:for-each select=\"//PersonTestAct\"><i>x</i></xsl:for-each>"
           "<xsl:value-of select=\"$qz-mark\"/></body></html></xsl:template>\n"
           "</xsl:stylesheet>\n";
    ClearCompiledStylesheets();
  });
  const HttpReply Reply = Page();
  QuizaSetPersonPagePieceHook(nullptr);
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_EQ(Pieces, 4);
  EXPECT_TRUE(Reply.Body == Before) << Reply.Body.size() << " bytes against " << Before.size();
  const std::string After = WholePage(apptest::PersonId, apptest::AuthCode);
  EXPECT_NE(After.find(platform::Utf8ToCp1251("Новая", platform::Unmappable::CharRef)),
            std::string::npos);
  EXPECT_TRUE(Page().Body == After);
}

// A client that takes its page slowly (here: not at all, through the smallest window) holds the
// page's text while it is sent, as any page, but no place: the places bound only the pages being
// made, or two such clients would keep every other employee of many acts told "busy".
TEST_P(PersonPagePieces, APageBeingSentToASlowClientHoldsNoPlace) {
  App->Execute(
      "insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'Petrov')");
  App->Execute(
      "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('P000000002', 'C2')");
  // Pages of some 200 kB: several times what the sockets' buffers take while nothing is read,
  // the server's sized by the client's smallest segments below (pages of 50 kB fill them).
  AddActs(apptest::PersonId, 0, 640);
  AddActs("P000000002", 10000, 60);
  QuizaSetPersonPagePieceActs(40);
  std::atomic<int> Made{0};
  QuizaSetPersonPagePieceHook([&] { ++Made; });
  std::vector<platform::SocketHandle> Slow;
  for (int Client = 0; Client < 2; ++Client) {
    platform::SocketHandle Socket(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(Socket.IsValid());
    const int Smallest = 1;  // the window is set before the connection: it stays small
    ASSERT_EQ(::setsockopt(Socket.Get(), SOL_SOCKET, SO_RCVBUF, &Smallest, sizeof Smallest), 0);
    // So are the segments it asks for, and the server's send buffer, sized by them, with them:
    // else that buffer grows to megabytes on the loopback.
    const int SmallestSegment = 88;
    ASSERT_EQ(::setsockopt(Socket.Get(), IPPROTO_TCP, TCP_MAXSEG, &SmallestSegment,
                           sizeof SmallestSegment),
              0);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(App->Port());
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(Socket.Get(), reinterpret_cast<sockaddr*>(&To), sizeof To), 0);
    const std::string Request =
        apptest::GetRequest("/Person?PersonId=" + std::string(apptest::PersonId) +
                            "&PersonAuthCode=" + apptest::AuthCode);
    ASSERT_EQ(::send(Socket.Get(), Request.data(), Request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(Request.size()));
    Slow.push_back(std::move(Socket));
  }
  // Both pages made (sixteen pieces each), then a moment for them to be handed to their sends.
  for (int Wait = 0; Wait < 6000 && Made < 32; ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(Made, 32);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(BothPlacesFree()) << "the pages being sent hold their places";
  // Another employee's page of more acts than a piece is made meanwhile.
  const HttpReply Third = Page("127.0.0.4", "P000000002", "C2");
  EXPECT_EQ(Third.Code, 200);
  EXPECT_TRUE(Third.Body == WholePage("P000000002", "C2"));
  QuizaSetPersonPagePieceHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Db, PersonPagePieces, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
