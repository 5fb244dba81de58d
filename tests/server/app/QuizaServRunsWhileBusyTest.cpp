// Runs posted while other work holds the database longer than the server waits for it: every run
// is answered "503" with the time to send it again, or stored; sent again until it is stored, each
// is stored exactly once. Over real sockets, on both engines, for each way the back office holds
// the database: one long write transaction (the protected restore, the notices of a plan whose
// start moved, deleting a plan with its waits), the tables the restore locks on PostgreSQL
// against readers as well, and the short steps of a long job (moving employees, the mail run).
// The reply page of a run not stored gives the run back as it was posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "AppTestSupport.h"
#include "http/HTTPText.h"
#include "platform/db/Connection.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaWebServApp.h"

using apptest::AppServer;
using apptest::ExamTestId;
using servertest::HttpReply;

namespace {

enum class HoldType {
  LongWrite,     // one write transaction longer than the server's wait
  TablesLocked,  // the restore's tables locked against readers and writers (PostgreSQL)
  ShortSteps,    // many short write transactions, each well inside the wait
};

std::string HoldName(HoldType Hold) {
  switch (Hold) {
    case HoldType::LongWrite:
      return "LongWrite";
    case HoldType::TablesLocked:
      return "TablesLocked";
    case HoldType::ShortSteps:
      return "ShortSteps";
  }
  return "";
}

// Each client is an employee of its own: one employee's runs of a test come one after another.
std::string ClientPerson(int Client) {
  return "P00000010" + std::to_string(Client);
}

std::string RunBody(int Client, int Duration) {
  const std::string Version = ExamTestId;
  return std::string("TestId=") + ExamTestId + "&TestContentVer=" + Version +
         "&TestResult=" + URLEncode(apptest::ExamResult(Version, Duration).c_str()) +
         "&PersonId=" + ClientPerson(Client) + "&PersonAuthCode=" + apptest::AuthCode;
}

constexpr int Clients = 3;
constexpr int RunsEach = 4;

class RunsWhileBusy : public ::testing::TestWithParam<std::tuple<quiza_test::DbEngine, HoldType>> {
 protected:
  void SetUp() override {
    App = std::make_unique<AppServer>(std::get<0>(GetParam()));
    HTTPWebServTimeoutsType Timeouts = App->Timeouts();
    Timeouts.DbLockWaitMs = 100;
    Timeouts.StopMs = 500;
    App->SetTimeouts(Timeouts);
    for (int C = 0; C < Clients; ++C) {
      App->Execute("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values ('" +
                   ClientPerson(C) + "', 'T-10" + std::to_string(C) + "', 'Client')");
      App->Execute("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('" +
                   ClientPerson(C) + "', '" + apptest::AuthCode + "')");
    }
  }
  void TearDown() override { App.reset(); }

  // Holds the database as the shape says until Stop, in rounds with short gaps between, on one
  // connection of its own (a connection per round cost PostgreSQL more than the rounds).
  void Hold(HoldType Shape, const std::atomic<bool>& Stop) {
    platform::db::Connection Holder;
    Holder.Open({App->Db->dataSource(), "", ""});
    const auto Lock = [&Holder](const std::vector<std::string>& Tables) {
      if (Holder.engine() == platform::db::Engine::SQLite) {
        Holder.ExecuteDirect("BEGIN EXCLUSIVE");
        return;
      }
      Holder.BeginTransaction();
      for (const std::string& Table : Tables) {
        Holder.ExecuteDirect("LOCK TABLE " + Table + " IN ACCESS EXCLUSIVE MODE");
      }
    };
    const auto Release = [&Holder] {
      if (Holder.engine() == platform::db::Engine::SQLite) {
        Holder.ExecuteDirect("ROLLBACK");
      } else {
        Holder.Rollback();
      }
    };
    while (!Stop) {
      switch (Shape) {
        case HoldType::LongWrite:
          Lock({"QZ_Act"});
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          Release();
          break;
        case HoldType::TablesLocked:
          Lock({"QZ_Person", "QZ_PersonAuth", "QZ_Act", "QZ_ActResult"});
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          Release();
          break;
        case HoldType::ShortSteps:
          for (int I = 0; I < 10 && !Stop; ++I) {
            Lock({"QZ_Act"});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Release();
          }
          break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::unique_ptr<AppServer> App;
};

TEST_P(RunsWhileBusy, EveryRunIsStoredExactlyOnce) {
  const HoldType Shape = std::get<1>(GetParam());
  std::atomic<bool> Stop = false;
  auto Holder = std::async(std::launch::async, [&] { Hold(Shape, Stop); });
  std::vector<std::future<std::map<int, int>>> Posting;
  std::atomic<int> Told = 0;
  for (int C = 0; C < Clients; ++C) {
    Posting.push_back(std::async(std::launch::async, [&, C] {
      // Each run is sent until it is stored; the run after a stored one is sent once more, as a
      // reloaded result page sends it: one act all the same.
      std::map<int, int> Stored;
      for (int R = 0; R < RunsEach; ++R) {
        const int Duration = 100 + C * RunsEach + R;
        for (int Try = 0; Try < 200; ++Try) {
          const HttpReply Reply =
              apptest::Post(App->Port(), "/Person_TestResult", RunBody(C, Duration));
          if (Reply.Code == 200) {
            ++Stored[Duration];
            if (R % 2 == 1) {
              const HttpReply Again =
                  apptest::Post(App->Port(), "/Person_TestResult", RunBody(C, Duration));
              if (Again.Code == 200) {
                ++Stored[Duration];
              }
            }
            break;
          }
          EXPECT_EQ(Reply.Code, 503) << platform::Cp1251ToUtf8(Reply.Body);
          EXPECT_TRUE(Reply.HasField("Retry-After"));
          ++Told;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      return Stored;
    }));
  }
  std::map<int, int> Answered;
  for (auto& Client : Posting) {
    ASSERT_EQ(Client.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    for (const auto& [Duration, Times] : Client.get()) {
      Answered[Duration] += Times;
    }
  }
  Stop = true;
  Holder.get();
  EXPECT_EQ(Answered.size(), static_cast<std::size_t>(Clients * RunsEach));
  for (const auto& [Duration, Times] : Answered) {
    EXPECT_EQ(
        App->Count("select count(*) from QZ_Act where Act_Duration = " + std::to_string(Duration)),
        1)
        << "run " << Duration << " answered as stored " << Times << " times";
  }
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), Clients * RunsEach);
  if (Shape != HoldType::ShortSteps) {
    EXPECT_GT(Told.load(), 0) << "no run waited for the database";
  }
  std::cout << HoldName(Shape) << ": " << Told.load() << " posts told to send again\n";
}

// Every byte percent-encoded but letters and digits, as a form body may carry it.
std::string FormEncode(const std::string& Bytes) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (const char C : Bytes) {
    const auto Byte = static_cast<unsigned char>(C);
    if (std::isalnum(Byte) != 0 && Byte < 0x80) {
      Out += C;
    } else {
      Out += '%';
      Out += Hex[Byte >> 4];
      Out += Hex[Byte & 15];
    }
  }
  return Out;
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& Fields) {
  std::string Body;
  for (const auto& [Name, Value] : Fields) {
    Body += (Body.empty() ? "" : "&") + Name + "=" + FormEncode(Value);
  }
  return Body;
}

// The fields by name: the server reads them by name, whatever their order.
std::map<std::string, std::string> AsMap(
    const std::vector<std::pair<std::string, std::string>>& Fields) {
  return {Fields.begin(), Fields.end()};
}

// An attribute value as an HTML parser reads it: named and numeric references decoded.
std::string ReadAttribute(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const std::size_t End = Text.find(';', I);
    if (Text[I] != '&' || End == std::string::npos) {
      Out += Text[I];
      continue;
    }
    const std::string Name = Text.substr(I + 1, End - I - 1);
    static const std::map<std::string, std::string> Named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    if (Named.count(Name) != 0) {
      Out += Named.at(Name);
    } else if (Name.size() > 1 && Name[0] == '#') {
      const long Code = std::stol(Name.substr(1));
      EXPECT_LT(Code, 128) << "a reference the test does not read: " << Name;
      Out += static_cast<char>(Code);
    } else {
      Out += Text[I];
      continue;
    }
    I = End;
  }
  return Out;
}

// The run with a comment that holds the text as posted (windows-1251 bytes).
std::string RunWithText(int Duration, const std::string& Text) {
  std::string Run = apptest::ExamResult(ExamTestId, Duration);
  Run.insert(Run.find("<StepsResults>"), "<!--" + Text + "-->");
  return Run;
}

class RunNotStoredPage : public ::testing::TestWithParam<quiza_test::DbEngine> {};

// A run the held database did not take comes back in the reply's form byte for byte, escaped so
// that no posted value becomes markup; the form as a browser sends it again is stored, and once.
// A value that a browser could not send back as it came (a lone CR or LF) is not carried, and the
// page stays whole; a form with a NUL is refused before it is read.
TEST_P(RunNotStoredPage, GivesTheRunBackAsPostedAndItsResendIsStoredOnce) {
  AppServer App(GetParam());
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbLockWaitMs = 100;
  App.SetTimeouts(Timeouts);
  const auto Cp1251 = [](const std::string& Utf8) {
    return platform::Utf8ToCp1251(Utf8, platform::Unmappable::Question);
  };
  std::string Long;
  while (Long.size() < 40000) {
    Long += Cp1251("Ответ 'один' & <два> \"три\"\r\n\t") + "\xff\x80\x98 ";
  }
  struct Case {
    const char* Name;
    std::string Text;
    bool Carried;
    bool Refused = false;  // a form that holds a NUL is no text: a bad request, refused whole
  };
  const std::vector<Case> Cases = {
      {"NUL", std::string("a\0b", 3), false, true},
      {"CR LF", "one\r\ntwo\r\n", true},
      {"lone LF", "one\ntwo", false},
      {"lone CR", "one\rtwo", false},
      {"quotes", "\"double\" 'single' `back`", true},
      {"markup", "'><script>alert(1)</script></form><input name='TestResult' value='x", true},
      {"references", "&amp; &#39; &#0; &lt; &#8364; &", true},
      {"not windows-1251", "\x98 \xff \x80 \x7f \t", true},
      {"Cyrillic", Cp1251("Ответ сотрудника"), true},
      {"long", Long, true},
  };
  std::vector<std::pair<std::string, std::string>> Posted;
  std::vector<std::vector<std::pair<std::string, std::string>>> Resent(Cases.size());
  platform::db::Connection Holder;
  Holder.Open({App.Db->dataSource(), "", ""});
  if (Holder.engine() == platform::db::Engine::SQLite) {
    Holder.ExecuteDirect("BEGIN EXCLUSIVE");
  } else {
    Holder.BeginTransaction();
    Holder.ExecuteDirect("LOCK TABLE QZ_Act IN ACCESS EXCLUSIVE MODE");
  }
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    const Case& C = Cases[I];
    const std::vector<std::pair<std::string, std::string>> Fields = {
        {"TestId", ExamTestId},
        {"TestContentVer", ExamTestId},
        {"TestResult", RunWithText(200 + static_cast<int>(I), C.Text)},
        {"PersonId", apptest::PersonId},
        {"PersonAuthCode", apptest::AuthCode}};
    const HttpReply Reply = apptest::Post(App.Port(), "/Person_TestResult", FormBody(Fields));
    if (C.Refused) {
      EXPECT_EQ(Reply.Code, 400) << platform::Cp1251ToUtf8(Reply.Body);
      continue;
    }
    ASSERT_EQ(Reply.Code, 503) << C.Name << platform::Cp1251ToUtf8(Reply.Body);
    EXPECT_TRUE(Reply.HasField("Retry-After")) << C.Name;
    EXPECT_EQ(Reply.Field("Content-Length"), std::to_string(Reply.Body.size())) << C.Name;
    EXPECT_TRUE(Reply.Body.ends_with("</body>\r\n</html>\r\n")) << C.Name;
    EXPECT_EQ(Reply.Body.find('\0'), std::string::npos) << C.Name;
    // The page with its carried values taken out holds the page's own markup alone.
    std::string Markup;
    const std::string Input = "<input type=\"hidden\" name=\"";
    std::size_t From = 0;
    for (std::size_t At = Reply.Body.find(Input); At != std::string::npos;
         At = Reply.Body.find(Input, From)) {
      const std::size_t NameAt = At + Input.size();
      const std::size_t NameEnd = Reply.Body.find("\" value='", NameAt);
      const std::size_t ValueEnd = Reply.Body.find("'>", NameEnd);
      ASSERT_NE(ValueEnd, std::string::npos) << C.Name;
      const std::string Value = Reply.Body.substr(NameEnd + 9, ValueEnd - NameEnd - 9);
      ASSERT_EQ(Value.find('\''), std::string::npos);
      Resent[I].emplace_back(Reply.Body.substr(NameAt, NameEnd - NameAt), ReadAttribute(Value));
      Markup += Reply.Body.substr(From, At - From) + "<input>";
      From = ValueEnd + 2;
    }
    Markup += Reply.Body.substr(From);
    EXPECT_EQ(Markup.find("<script"), std::string::npos) << C.Name;
    if (C.Carried) {
      EXPECT_EQ(AsMap(Resent[I]), AsMap(Fields)) << C.Name;
      EXPECT_NE(Markup.find("<input>\r\n<button type=\"submit\">"), std::string::npos) << C.Name;
      EXPECT_EQ(Markup.find("<input", Markup.find("</form>")), std::string::npos) << C.Name;
    } else {
      EXPECT_TRUE(Resent[I].empty()) << C.Name;
      EXPECT_EQ(Markup.find("<form"), std::string::npos) << C.Name;
      EXPECT_NE(platform::Cp1251ToUtf8(Reply.Body).find(QuizaRunNotCarriedText), std::string::npos)
          << C.Name;
    }
  }
  if (Holder.engine() == platform::db::Engine::SQLite) {
    Holder.ExecuteDirect("ROLLBACK");
  } else {
    Holder.Rollback();
  }
  EXPECT_EQ(App.Count("select count(*) from QZ_Act"), 0);
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    if (!Cases[I].Carried) {
      continue;
    }
    // "Отправить еще раз" pressed twice: one act. The server's own writes that waited behind the
    // holder (known sign-in addresses) may still take the lock for longer than this server waits:
    // the page then opens again, as it says, and is pressed again.
    for (int Press = 0; Press < 2; ++Press) {
      HttpReply Reply;
      for (int Try = 0; Try < 200; ++Try) {
        Reply = apptest::Post(App.Port(), "/Person_TestResult", FormBody(Resent[I]));
        if (Reply.Code != 503) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(Reply.Code, 200) << Cases[I].Name << platform::Cp1251ToUtf8(Reply.Body);
    }
    EXPECT_EQ(
        App.Count("select count(*) from QZ_Act where Act_Duration = " + std::to_string(200 + I)), 1)
        << Cases[I].Name;
  }
  EXPECT_EQ(App.Count("select count(*) from QZ_Act"),
            std::count_if(Cases.begin(), Cases.end(), [](const Case& C) { return C.Carried; }));
}

class RunsWhileLocked : public ::testing::TestWithParam<quiza_test::DbEngine> {};

// The write lock held three seconds, the server's database wait as it ships (five): every run
// posted meanwhile is answered at once, "503" with a second to wait, and none goes without a
// reply; the employee page is answered meanwhile; clients that send again as the test page does
// (the named seconds, cut by up to a half at random) have every run stored once, within two
// seconds of the lock's end.
TEST_P(RunsWhileLocked, RunsAreAnsweredAtOnceAndStoredSoonAfterTheLock) {
  AppServer App(GetParam());
  HTTPWebServTimeoutsType Timeouts = App.Timeouts();
  Timeouts.DbLockWaitMs = HTTPWebServTimeoutsType{}.DbLockWaitMs;
  App.SetTimeouts(Timeouts);
  constexpr int Posting = 6;
  for (int C = 0; C < Posting; ++C) {
    App.Execute("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values ('" +
                ClientPerson(C) + "', 'T-10" + std::to_string(C) + "', 'Client')");
    App.Execute("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('" +
                ClientPerson(C) + "', '" + apptest::AuthCode + "')");
  }
  using Clock = std::chrono::steady_clock;
  const auto Seconds = [](Clock::duration D) { return std::chrono::duration<double>(D).count(); };
  std::optional<apptest::DatabaseLock> Lock;
  Lock.emplace(App.Db->dataSource(), std::vector<std::string>{"QZ_Act"});
  std::atomic<bool> Released = false;
  Clock::time_point ReleasedAt;
  struct ClientType {
    double Longest = 0;    // the longest wait for a reply, s
    double StoredAt = -1;  // after the lock's end, s
    std::vector<int> Codes;
  };
  std::vector<std::future<ClientType>> Clients;
  for (int C = 0; C < Posting; ++C) {
    Clients.push_back(std::async(std::launch::async, [&, C] {
      ClientType Made;
      std::mt19937 Random(static_cast<unsigned>(C));
      for (int Try = 0; Try < 100; ++Try) {
        const Clock::time_point Sent = Clock::now();
        const HttpReply Reply =
            apptest::Post(App.Port(), "/Person_TestResult", RunBody(C, 300 + C));
        Made.Longest = std::max(Made.Longest, Seconds(Clock::now() - Sent));
        Made.Codes.push_back(Reply.Code);
        if (Reply.Code == 200) {
          if (Released) {
            Made.StoredAt = Seconds(Clock::now() - ReleasedAt);
          }
          break;
        }
        if (Reply.Code != 503) {
          break;
        }
        const int Named = std::max(1, std::atoi(Reply.Field("Retry-After").c_str()));
        std::uniform_int_distribution<int> Cut(Named * 500, Named * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(Cut(Random)));
      }
      return Made;
    }));
  }
  // Another employee's page, again and again while the lock is held.
  double LongestPage = 0;
  std::vector<int> PageCodes;
  const Clock::time_point Locked = Clock::now();
  while (Clock::now() - Locked < std::chrono::seconds(3)) {
    const Clock::time_point Sent = Clock::now();
    PageCodes.push_back(apptest::Get(App.Port(), "/Person?" + AppServer::SignIn()).Code);
    LongestPage = std::max(LongestPage, Seconds(Clock::now() - Sent));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ReleasedAt = Clock::now();
  Released = true;
  Lock.reset();
  double Longest = 0;
  double LatestStored = 0;
  for (auto& Client : Clients) {
    ASSERT_EQ(Client.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const ClientType Made = Client.get();
    Longest = std::max(Longest, Made.Longest);
    LatestStored = std::max(LatestStored, Made.StoredAt);
    ASSERT_FALSE(Made.Codes.empty());
    EXPECT_EQ(Made.Codes.back(), 200);
    for (std::size_t I = 0; I + 1 < Made.Codes.size(); ++I) {
      EXPECT_EQ(Made.Codes[I], 503) << "reply " << I;
    }
    EXPECT_GE(Made.StoredAt, 0) << "a run stored while the lock was held";
  }
  for (const int Code : PageCodes) {
    // On PostgreSQL the lock keeps readers of the acts out too: the page is then told to come
    // again, at once.
    if (GetParam() == quiza_test::DbEngine::SQLite) {
      EXPECT_EQ(Code, 200);
    } else {
      EXPECT_TRUE(Code == 200 || Code == 503) << Code;
    }
  }
  // Bounds that a loaded machine keeps too: without the lock's wait the replies take
  // milliseconds (the bench's figures), with it five seconds each, and a page behind them more.
  EXPECT_LT(Longest, 6.0);
  EXPECT_LT(LongestPage, 5.0);
  EXPECT_LT(LatestStored, 2.0);
  for (int C = 0; C < Posting; ++C) {
    EXPECT_EQ(App.Count("select count(*) from QZ_Act where Person_Id = '" + ClientPerson(C) + "'"),
              1);
  }
  std::cout << "longest reply to a run " << Longest << " s, to the employee page " << LongestPage
            << " s; the last run stored " << LatestStored << " s after the lock's end\n";
}

// Two tabs of one test, or a reply lost and its run sent again after the next run: the run sent
// again is the act it made, whatever came between.
TEST_P(RunsWhileLocked, ARunSentAgainAfterAnotherIsOneAct) {
  AppServer App(GetParam());
  App.Execute("insert into QZ_Person (Person_Id, Person_TNum, Person_FullName) values ('" +
              ClientPerson(0) + "', 'T-100', 'Client')");
  App.Execute("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('" + ClientPerson(0) +
              "', '" + apptest::AuthCode + "')");
  for (const int Duration : {400, 401, 400, 401, 400}) {
    EXPECT_EQ(apptest::Post(App.Port(), "/Person_TestResult", RunBody(0, Duration)).Code, 200)
        << Duration;
  }
  EXPECT_EQ(App.Count("select count(*) from QZ_Act"), 2);
  EXPECT_EQ(App.Count("select count(*) from QZ_Act where Act_Duration = 400 and Act_Id = 1"), 1);
}

INSTANTIATE_TEST_SUITE_P(Db, RunsWhileLocked, quiza_test::AllDbEngines(),
                         [](const ::testing::TestParamInfo<quiza_test::DbEngine>& Info) {
                           return quiza_test::DbEngineName(Info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Db, RunNotStoredPage, quiza_test::AllDbEngines(),
                         [](const ::testing::TestParamInfo<quiza_test::DbEngine>& Info) {
                           return quiza_test::DbEngineName(Info.param);
                         });

INSTANTIATE_TEST_SUITE_P(
    Db, RunsWhileBusy,
    ::testing::Combine(quiza_test::AllDbEngines(),
                       ::testing::Values(HoldType::LongWrite, HoldType::TablesLocked,
                                         HoldType::ShortSteps)),
    [](const ::testing::TestParamInfo<std::tuple<quiza_test::DbEngine, HoldType>>& Info) {
      return quiza_test::DbEngineName(std::get<0>(Info.param)) + "_" +
             HoldName(std::get<1>(Info.param));
    });

}  // namespace
