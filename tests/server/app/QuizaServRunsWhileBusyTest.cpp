// Runs posted while other work holds the database longer than the server waits for it: every run
// is answered "503" with the time to send it again, or stored; sent again until it is stored, each
// is stored exactly once. Over real sockets, on both engines, for each way the back office holds
// the database: one long write transaction (the protected restore, the notices of a plan whose
// start moved, deleting a plan with its waits), the tables the restore locks on PostgreSQL
// against readers as well, and the short steps of a long job (moving employees, the mail run).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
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
