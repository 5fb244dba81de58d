// Known sign-in addresses cost the honest path nothing: over real sockets from several 127.x
// addresses and a real database (SQLite and PostgreSQL), other employees' sign-ins are answered at
// once while another connection holds the database's write lock, a flood reads one id's rows by
// key beside a table of many rows, and the writer bounds, expires, reads back and makes the table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "core/QuizaMainDataModule.h"
#include "platform/base/Messages.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServKnownAddress.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"
#include "server/app/QuizaWebServPageThread.h"

using apptest::AppServer;
using apptest::CodeOf;
using apptest::ExchangeFrom;
using apptest::GetRequest;
using servertest::HttpReply;

namespace {

using Throttle = QuizaServSignInThrottleClass;
using Known = QuizaServKnownAddressClass;
using std::chrono::milliseconds;

long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Known::Clock::now().time_since_epoch())
      .count();
}

std::string PersonTarget(const std::string& Id, const std::string& Code) {
  return "/Person?PersonId=" + Id + "&PersonAuthCode=" + Code;
}

std::string Digest(const std::string& Id, const std::string& Code) {
  return QuizaServDeviceCookie().Digest(QuizaServDeviceCookieClass::PersonSubject(Id), Code);
}

// The writer's waits shortened: a locked base is given up on at once and tried again soon.
Known::SettingsType Quick() {
  Known::SettingsType Settings;
  Settings.BatchWait = milliseconds(50);
  Settings.LockWait = milliseconds(200);
  Settings.RetryAfter = milliseconds(300);
  return Settings;
}

// Another program's write transaction: SQLite's write lock (WAL readers go on), or on PostgreSQL
// the table held against every writer (readers go on). Held until the end.
class WriteHold {
 public:
  explicit WriteHold(const std::string& DataSource) {
    Connection_.Open({DataSource, "", ""});
    Connection_.BeginTransaction();
    if (Connection_.engine() == platform::db::Engine::PostgreSQL) {
      Connection_.ExecuteDirect("LOCK TABLE QZ_A_SignIn IN EXCLUSIVE MODE");
      Connection_.ExecuteDirect("LOCK TABLE QZ_Act IN EXCLUSIVE MODE");
    } else {
      Connection_.ExecuteDirect("delete from QZ_A_SignIn where Person_Id = 'nobody'");
    }
  }

 private:
  platform::db::Connection Connection_;
};

class KnownAddress : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    App = std::make_unique<AppServer>(GetParam());
    QuizaServKnownAddress().SetSettings(Quick());
  }
  void TearDown() override { App.reset(); }
  std::uint16_t Port() const { return App->Port(); }
  bool PostgreSQL() const { return GetParam() == quiza_test::DbEngine::PostgreSQL; }
  bool Busy(const HttpReply& Reply, const std::string& Target) const {
    return Reply.Code == 503 && Reply.Body == MakeAppErrorPage(Target, QuizaReasonServerBusy, 503);
  }
  struct RowType {
    std::string Id, Address, Digest;
    long long Last;
  };
  // The rows in one statement.
  void AddRows(const std::vector<RowType>& Rows) {
    std::string Values;
    for (const RowType& Row : Rows) {
      Values += std::string(Values.empty() ? "" : ", ") + "('" + Row.Id + "', '" + Row.Address +
                "', '" + Row.Digest + "', " + std::to_string(Row.Last) + ")";
    }
    App->Execute("insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) values " +
                 Values);
  }
  // Rows of other ids, as many as asked, made by the database itself.
  void AddManyRows(long Rows) {
    const std::string Count = std::to_string(Rows);
    App->Execute(PostgreSQL()
                     ? "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
                       "select 'X' || N, '10.0.0.1', 'd', " +
                           std::to_string(NowSeconds()) + " from generate_series(1, " + Count +
                           ") N"
                     : "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
                       "with recursive S(N) as (select 1 union all select N + 1 from S where N < " +
                           Count + ") select 'X' || N, '10.0.0.1', 'd', " +
                           std::to_string(NowSeconds()) + " from S");
  }
  long IndexCount() {
    return App->Count(PostgreSQL() ? "select count(*) from pg_indexes where indexname = "
                                     "'qz_a_signin_last'"
                                   : "select count(*) from sqlite_master where lower(name) = "
                                     "'qz_a_signin_last'");
  }
  bool Logged(const std::string& Prefix) {
    for (const HTTPWebServLogEntryType& Entry : App->Sink_->Entries()) {
      if (Entry.Text.rfind(Prefix, 0) == 0) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<AppServer> App;
};

// While another connection holds the write lock, other employees' first sign-ins are answered at
// once (their addresses wait in memory), and so is an employee whose id is slowed from the
// address known for him (his rows read by key beside the lock). The writer tries again and again
// off their path, and stores them all once the lock goes.
TEST_P(KnownAddress, SignInsAreAnsweredAtOnceWhileAnotherHoldsTheWriteLock) {
  const std::vector<std::string> Ids = App->AddEmployees(11);
  const std::string& Slowed = Ids[0];
  ASSERT_EQ(
      ExchangeFrom("127.0.11.1", Port(), GetRequest(PersonTarget(Slowed, CodeOf(Slowed)))).Code,
      200);
  ASSERT_TRUE(QuizaServKnownAddress().Flush(std::chrono::seconds(10)));
  QuizaServKnownAddress().Forget();  // another server: it has the database's word only
  Throttle::SettingsType Settings;
  Settings.FirstDelay = Settings.MaxDelay = std::chrono::seconds(60);
  Settings.MaxWait = milliseconds(300);
  QuizaServSignInThrottle().SetSettings(Settings);
  const std::string Wrong = PersonTarget(Slowed, "WRONGC0D");
  ASSERT_EQ(ExchangeFrom("127.0.11.9", Port(), GetRequest(Wrong)).Code, 404);

  auto Hold = std::make_unique<WriteHold>(App->Db->dataSource());
  const auto Held = std::chrono::steady_clock::now();
  double Longest = 0;
  const auto Timed = [&](const char* Source, const std::string& Target) {
    const auto Asked = std::chrono::steady_clock::now();
    const HttpReply Reply = ExchangeFrom(Source, Port(), GetRequest(Target));
    Longest = std::max(
        Longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Asked)
                     .count());
    return Reply;
  };
  for (int Round = 0; Round < 2; ++Round) {
    const HttpReply Known = Timed("127.0.11.1", PersonTarget(Slowed, CodeOf(Slowed)));
    EXPECT_EQ(Known.Code, 200) << platform::Cp1251ToUtf8(Known.Body);
    for (std::size_t N = 1; N < Ids.size(); ++N) {
      const std::string Source = "127.0.12." + std::to_string(N);
      const HttpReply First = Timed(Source.c_str(), PersonTarget(Ids[N], CodeOf(Ids[N])));
      EXPECT_EQ(First.Code, 200) << Ids[N] << " " << platform::Cp1251ToUtf8(First.Body);
    }
  }
  // The writer's tries come and go meanwhile.
  while (std::chrono::steady_clock::now() - Held < std::chrono::milliseconds(1500)) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::cout << "longest sign-in while the base was held: " << Longest << " ms\n";
  EXPECT_LT(Longest, 1000.0);
  EXPECT_TRUE(Logged("Known sign-in address not stored: "));
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address like '127.0.12.%'"), 0);
  // A right code from an address never seen for the slowed id still waits in the shared bound.
  const std::string Right = PersonTarget(Slowed, CodeOf(Slowed));
  EXPECT_TRUE(Busy(ExchangeFrom("127.0.11.2", Port(), GetRequest(Right)), Right));
  Hold.reset();
  ASSERT_TRUE(QuizaServKnownAddress().Flush(std::chrono::seconds(10)));
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address like '127.0.12.%'"),
            static_cast<long>(Ids.size() - 1));
}

// A flood of wrong codes over many ids from one slowed address, beside a table of many rows of
// other ids: each flooded id's rows are read by key, never the whole table, and the employee from
// his known address and another employee from elsewhere are answered meanwhile.
TEST_P(KnownAddress, AFloodReadsOnlyTheIdsItNamesBesideManyRows) {
  constexpr long kRows = 50000;
  const std::vector<std::string> Ids = App->AddEmployees(60);
  AddManyRows(kRows);
  const std::string& Own = Ids[0];
  AddRows({{Own, "127.0.13.1", Digest(Own, CodeOf(Own)), NowSeconds() - 3600}});
  QuizaServKnownAddress().Forget();
  Throttle::SettingsType Settings;
  Settings.FirstDelay = Settings.MaxDelay = milliseconds(100);
  // The other employee's right code waits for a check of his flooded id: on a loaded machine that
  // turn can come later than a few delays, and what is tested is that it comes, not how soon.
  Settings.MaxWait = milliseconds(5000);
  Settings.AddressAllowance = Settings.AddressFailureAllowance = 0;
  QuizaServSignInThrottle().SetSettings(Settings);
  std::atomic<bool> Going = true;
  std::atomic<int> Next = 0;
  std::atomic<int> Answered = 0;
  std::vector<std::thread> Flood;
  for (int Sender = 0; Sender < 6; ++Sender) {
    Flood.emplace_back([&] {
      while (Going) {
        const int N = Next++;
        // Known ids and ids that name nobody, in turn.
        const std::string Id = N % 2 == 0 ? Ids[1 + N % 59] : "P000009" + std::to_string(N % 400);
        const HttpReply Reply =
            ExchangeFrom("127.0.13.9", Port(), GetRequest(PersonTarget(Id, "WRONGC0D")));
        Answered += Reply.Code == 404;
      }
    });
  }
  std::this_thread::sleep_for(milliseconds(500));
  // The flooding address is slowed now: its own ids' rows are read as it names them.
  const std::string Right = PersonTarget(Own, CodeOf(Own));
  double Longest = 0;
  for (int Round = 0; Round < 3; ++Round) {
    const auto Asked = std::chrono::steady_clock::now();
    const HttpReply Known = ExchangeFrom("127.0.13.1", Port(), GetRequest(Right));
    EXPECT_EQ(Known.Code, 200) << platform::Cp1251ToUtf8(Known.Body);
    const std::string Other = PersonTarget(Ids[59], CodeOf(Ids[59]));
    const HttpReply Page = ExchangeFrom("127.0.13.2", Port(), GetRequest(Other));
    EXPECT_EQ(Page.Code, 200) << platform::Cp1251ToUtf8(Page.Body);
    Longest = std::max(
        Longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Asked)
                         .count() /
                     2);
    std::this_thread::sleep_for(milliseconds(100));
  }
  Going = false;
  QuizaServSignInThrottle().WakeAll();
  for (std::thread& T : Flood) {
    T.join();
  }
  std::cout << "flood answers " << Answered << ", longest other page " << Longest
            << " ms, rows held " << QuizaServKnownAddress().Held() << " of " << kRows << "\n";
  EXPECT_GE(Answered, 6);
  // What the flood brought into memory is what its ids have, not the table.
  EXPECT_LE(QuizaServKnownAddress().Held(), 60u);
}

// The writer over a real database, a table of cases: rows past the lifetime go in chunks, an id
// keeps its most recent addresses, a row found written within the day is not written again (after
// a restart, or by another server), and a base without the table or its index gets them.
TEST_P(KnownAddress, TheWriterBoundsExpiresReadsBackAndMakesTheTable) {
  const long long Now = NowSeconds();
  const long long Old =
      Now - std::chrono::duration_cast<std::chrono::seconds>(Known::Lifetime).count() - 24 * 3600;
  const platform::db::ConnectionParams Params{App->Db->dataSource(), "", ""};
  struct CaseType {
    const char* Name;
    std::function<void()> Prepare;
    std::function<void(Known&)> Note;
    std::function<void()> Check;
  };
  const std::string D1 = Digest("P1", "C1");
  const std::string D2 = Digest("P1", "C2");
  const auto Last = [&](const std::string& Id, const std::string& Address) {
    return App->Count("select A_Last from QZ_A_SignIn where Person_Id = '" + Id +
                      "' and A_Address = '" + Address + "'");
  };
  const Known::Clock::time_point At{std::chrono::seconds(Now)};
  const std::vector<CaseType> Cases = {
      {"rows past the lifetime go, in chunks",
       [&] {
         App->Execute("delete from QZ_A_SignIn");
         std::vector<RowType> Rows;
         // 1,500 of one same time, as another program may have stored them.
         for (int I = 0; I < 2500; ++I) {
           Rows.push_back({"O" + std::to_string(I), "10.1.0.1", "d", I < 1500 ? Old : Old - I});
         }
         Rows.push_back({"Y1", "10.1.0.2", "d", Now - 89 * 24 * 3600});
         AddRows(Rows);
       },
       [&](Known& List) { List.Remember(Params, {}, "P1", "127.0.14.1", D1, At); },
       [&] {
         EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where Person_Id like 'O%'"), 0);
         EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn"), 2);
       }},
      {"an id keeps its most recent addresses",
       [&] {
         App->Execute("delete from QZ_A_SignIn");
         std::vector<RowType> Rows;
         for (int I = 0; I < 20; ++I) {
           Rows.push_back({"P1", "10.2.0." + std::to_string(I), "d", Now - 100 - I});
         }
         AddRows(Rows);
       },
       [&](Known& List) { List.Remember(Params, {}, "P1", "127.0.14.1", D1, At); },
       [&] {
         EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where Person_Id = 'P1'"), 16);
         EXPECT_EQ(Last("P1", "127.0.14.1"), Now);
         EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address in "
                              "('10.2.0.15', '10.2.0.16', '10.2.0.19')"),
                   0);
       }},
      {"an id keeps its most recent addresses when they share one second",
       [&] {
         App->Execute("delete from QZ_A_SignIn");
         std::vector<RowType> Rows;
         for (int I = 0; I < 40; ++I) {
           Rows.push_back({"P1", "10.3.0." + std::to_string(I), "d", Now});
         }
         AddRows(Rows);
       },
       [&](Known& List) { List.Remember(Params, {}, "P1", "127.0.15.1", D1, At); },
       [&] {
         EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where Person_Id = 'P1'"), 16);
       }},
      {"a row written within the day is read back, not written again",
       [&] {
         App->Execute("delete from QZ_A_SignIn");
         AddRows({{"P1", "127.0.14.1", D1, Now - 3600},
                  {"P1", "127.0.14.2", D1, Now - 2 * 24 * 3600},
                  {"P1", "127.0.14.3", D2, Now - 3600}});
       },
       [&](Known& List) {
         for (const char* Address : {"127.0.14.1", "127.0.14.2", "127.0.14.3"}) {
           List.Remember(Params, {}, "P1", Address, D1, At);
         }
       },
       [&] {
         EXPECT_EQ(Last("P1", "127.0.14.1"), Now - 3600);
         EXPECT_EQ(Last("P1", "127.0.14.2"), Now);  // a day old: written again
         EXPECT_EQ(Last("P1", "127.0.14.3"), Now);  // another code
       }},
      {"a base without the table gets it, with its index",
       [&] { App->Execute("drop table QZ_A_SignIn"); },
       [&](Known& List) { List.Remember(Params, {}, "P1", "127.0.14.1", D1, At); },
       [&] {
         EXPECT_EQ(Last("P1", "127.0.14.1"), Now);
         EXPECT_EQ(IndexCount(), 1);
       }},
      {"a base made before the index gets it", [&] { App->Execute("drop index QZ_A_SignIn_Last"); },
       [&](Known& List) { List.Remember(Params, {}, "P1", "127.0.14.5", D1, At); },
       [&] {
         EXPECT_EQ(Last("P1", "127.0.14.5"), Now);
         EXPECT_EQ(IndexCount(), 1);
       }},
  };
  for (const CaseType& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Case.Prepare();
    Known List;
    Known::SettingsType Settings = Quick();
    Settings.ExpireChunk = 1000;
    List.SetSettings(Settings);
    Case.Note(List);
    ASSERT_TRUE(List.Flush(std::chrono::seconds(20)));
    Case.Check();
    // Known written now: the same sign-in again notes nothing.
    Case.Note(List);
    EXPECT_EQ(List.Pending(), 0u);
  }
}

// A server that stops writes the rows its last sign-ins noted, before their batch was due, and
// rows whose write was put off by another's lock once the lock has gone.
TEST_P(KnownAddress, RowsNotedBeforeTheServerEndsAreWritten) {
  const long long Now = NowSeconds();
  const Known::Clock::time_point At{std::chrono::seconds(Now)};
  const platform::db::ConnectionParams Params{App->Db->dataSource(), "", ""};
  {
    Known List;
    Known::SettingsType Settings = Quick();
    Settings.BatchWait = std::chrono::minutes(10);
    List.SetSettings(Settings);
    List.Remember(Params, {}, "P1", "127.0.18.1", Digest("P1", "C1"), At);
    ASSERT_EQ(List.Pending(), 1u);
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address = '127.0.18.1'"), 1);
  {
    Known List;
    Known::SettingsType Settings = Quick();
    Settings.RetryAfter = std::chrono::minutes(10);
    List.SetSettings(Settings);
    {
      WriteHold Hold(App->Db->dataSource());
      List.Remember(Params, {}, "P2", "127.0.18.2", Digest("P2", "C2"), At);
      // Tried under the lock, put off for the retry's while.
      EXPECT_FALSE(List.Flush(std::chrono::milliseconds(1500)));
    }
    EXPECT_EQ(List.Pending(), 1u);
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address = '127.0.18.2'"), 1);
}

// An address stays known while the writer writes its batch: an employee who signs in again
// meanwhile (another's write lock holding the batch up) goes in his own lane as before and after
// it.
TEST_P(KnownAddress, ARowIsKnownWhileItsBatchIsWritten) {
  const Known::Clock::time_point At = Known::Clock::now();
  const platform::db::ConnectionParams Params{App->Db->dataSource(), "", ""};
  const std::string Noted = Digest("P3", "C3");
  Known List;
  Known::SettingsType Settings = Quick();
  Settings.LockWait = std::chrono::seconds(3);
  Settings.RetryAfter = std::chrono::minutes(10);
  List.SetSettings(Settings);
  {
    WriteHold Hold(App->Db->dataSource());
    List.Remember(Params, {}, "P3", "127.0.19.1", Noted, At);
    EXPECT_TRUE(List.Knows("P3", "127.0.19.1", Noted, At));
    // The writer has taken the row into its batch and waits for the lock.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (List.Pending() != 0 && std::chrono::steady_clock::now() < Until) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_EQ(List.Pending(), 0u);
    EXPECT_TRUE(List.Knows("P3", "127.0.19.1", Noted, At));
    EXPECT_FALSE(List.Knows("P3", "127.0.19.2", Noted, At));
    EXPECT_FALSE(List.Knows("P3", "127.0.19.1", Digest("P3", "C4"), At));
  }
  EXPECT_TRUE(List.Knows("P3", "127.0.19.1", Noted, At));
}

// A row's last sign-in as another program may have stored it (SQLite keeps any value in an
// integer column): the id's rows are still read, the row is written again over it, and the other
// rows of its batch are written with it.
TEST_P(KnownAddress, ValuesAnotherProgramStoredHoldUpNoRow) {
  if (PostgreSQL()) {
    GTEST_SKIP() << "PostgreSQL keeps only whole numbers in the column";
  }
  const long long Now = NowSeconds();
  const Known::Clock::time_point At{std::chrono::seconds(Now)};
  const platform::db::ConnectionParams Params{App->Db->dataSource(), "", ""};
  const std::string D1 = Digest("P1", "C1");
  const std::string D2 = Digest("P2", "C2");
  const auto Last = [&](const std::string& Id, const std::string& Address) {
    return App->Count("select A_Last from QZ_A_SignIn where Person_Id = '" + Id +
                      "' and A_Address = '" + Address + "'");
  };
  for (const std::string& Stored :
       std::vector<std::string>{"'abc'", "'nan'", "'inf'", "'007x'", "''",
                                "'" + std::string(40, '9') + "'", "1e300", "x'ff00'"}) {
    SCOPED_TRACE(Stored);
    App->Execute("delete from QZ_A_SignIn");
    App->Execute(
        "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) values ('P1', "
        "'127.0.16.1', '" +
        D1 + "', " + Stored + ")");
    Known List;
    List.SetSettings(Quick());
    List.SetDatabase(Params, {});
    std::string Failure;
    EXPECT_TRUE(List.Read("P1", At, &Failure)) << Failure;
    EXPECT_FALSE(List.Knows("P1", "127.0.16.1", D1, At));
    List.Remember(Params, {}, "P1", "127.0.16.1", D1, At);
    List.Remember(Params, {}, "P2", "127.0.16.2", D2, At);
    ASSERT_TRUE(List.Flush(std::chrono::seconds(10)));
    EXPECT_EQ(Last("P1", "127.0.16.1"), Now);
    EXPECT_EQ(Last("P2", "127.0.16.2"), Now);
  }
}

// Answers the login asked at the start with the role given.
class TypedLogin : public platform::MessageInterface {
 public:
  explicit TypedLogin(std::string User) : User_(std::move(User)) {}
  platform::MessageResult ShowMessage(const std::string&, const std::string&, platform::MessageKind,
                                      platform::MessageButtons) override {
    return platform::MessageResult::Ok;
  }
  bool PromptLogin(const std::string&, std::string& User, std::string& Password) override {
    User = User_;
    Password.clear();
    return true;
  }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }

 private:
  std::string User_;
};

// The server's own login, a table of shapes: a role that may only read and write rows on a base
// made before the index (which it may not make), and a login typed at the start, not kept among
// the data source's values. A right sign-in's address is stored under each.
TEST_P(KnownAddress, TheAddressIsStoredUnderTheServersOwnLogin) {
  if (!PostgreSQL()) {
    GTEST_SKIP() << "logins and a role's rights are PostgreSQL's";
  }
  static int Made = 0;
  const std::string Role = "qz_rows_" + std::to_string(::getpid()) + "_" + std::to_string(++Made);
  App->Execute("create role " + Role + " login");
  App->Execute("revoke create on schema public from public");
  App->Execute("grant usage on schema public to " + Role);
  App->Execute("grant select, insert, update, delete on all tables in schema public to " + Role);
  App->Execute("drop index QZ_A_SignIn_Last");
  struct CaseType {
    const char* Name;
    int PromptMode;
    std::string Kept;  // the user kept with the data source
    const char* Address;
  };
  const std::vector<CaseType> Cases = {
      {"a role that may only read and write rows", 0, Role, "127.0.17.1"},
      {"a login typed at the start", 1, "qz_nobody", "127.0.17.2"},
  };
  const auto Before = platform::SetMessages(std::make_shared<TypedLogin>(Role));
  for (const CaseType& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(
        QuizaWebServPageThread().Run(
            [&] {
              FreePersonInfoModule();
              FreeQuizaMainDataModule();
              ASSERT_TRUE(ConnectDatabase(Case.PromptMode, App->Db->dataSource(), Case.Kept, ""));
            },
            std::chrono::seconds(30), [] { return false; }),
        QuizaWebServPageThreadClass::OutcomeType::Done);
    QuizaServKnownAddress().Forget();
    const HttpReply Right =
        ExchangeFrom(Case.Address, Port(), GetRequest("/Person?" + AppServer::SignIn()));
    EXPECT_EQ(Right.Code, 200) << platform::Cp1251ToUtf8(Right.Body);
    EXPECT_TRUE(QuizaServKnownAddress().Flush(std::chrono::seconds(10)));
    EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address = '" +
                         std::string(Case.Address) + "'"),
              1);
  }
  platform::SetMessages(Before);
}

INSTANTIATE_TEST_SUITE_P(Db, KnownAddress, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
