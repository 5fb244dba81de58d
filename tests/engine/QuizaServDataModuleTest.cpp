#include "engine/QuizaServDataModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"
#include "engine/QuizaTestActView.h"
#include "engine/QuizaTestResult.h"
#include "platform/db/Query.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

using platform::db::Connection;
using platform::db::DateTime;
using platform::db::Query;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;
using Ratings = QuizaTestCalcRatingResultArrayClass;
using Steps = QuizaTestPassStepExtArrayClass;

const DateTime kWhen{2009, 2, 3, 9, 5, 7};
const char* const kActTables[] = {"QZ_Act", "QZ_ActResult", "QZ_ActStep", "QZ_ActStepAnswer"};

using engine_test::Pass;

// The test library as the web server sees it: test T1 in version V1 with the scales "1" and "2".
QuizaListEntryClass LibraryEntry(const std::string& testId, const std::string& version) {
  QuizaListEntryClass entry;
  entry.TestHeader.TestId = testId;
  entry.TestHeader.TestContentVer = version;
  entry.TestHeader.Ratings = {{"1", "Memory", -10, 30}, {"2", "", 0, 5}};
  entry.FileName = "Test_" + testId + "_" + version + ".xml";
  return entry;
}

class ActStorage : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(GetParam());
    connection_ = db_->Connect();
    module_ = std::make_unique<TQuizaServDataModule>(*connection_);
    ActiveTests = {LibraryEntry("T1", "V1"), LibraryEntry("T'2", "V1")};
    ArchivedTests = {LibraryEntry("T1", "V0")};
    EditingTests = {LibraryEntry("T1", "V2")};
  }
  void TearDown() override {
    QuizaServDataModule = nullptr;
    ActiveTests.clear();
    ArchivedTests.clear();
    EditingTests.clear();
  }

  long Count(const std::string& table) {
    return static_cast<long>(Query(*connection_, "select count(*) from " + table)
                                 .Open()
                                 .Get(std::size_t{0})
                                 .AsInteger());
  }
  long ActRows() {
    long n = 0;
    for (const char* table : kActTables) {
      n += Count(table);
    }
    return n;
  }
  void InsertAct(const std::string& person, const std::string& test, int actId) {
    Query q(*connection_,
            "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
            "Test_ContentVer) values (?, ?, ?, ?, 0, 'V1')");
    q.SetParams({person, test, actId, kWhen});
    ASSERT_EQ(q.Execute(), 1);
  }
  bool Store(std::int32_t& actId, const std::string& person, const std::string& test,
             const std::string& version, const Ratings& ratings, const Steps& steps) {
    return module_->StoreTestAct(actId, kWhen, person, test, version, 60, ratings, steps);
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<TQuizaServDataModule> module_;
};

TEST_P(ActStorage, ActNumbersCountPerEmployeeAndTest) {
  std::int32_t actId = 99;
  ASSERT_TRUE(Store(actId, "P1", "T1", "V1", {{"1", 3}}, {}));
  EXPECT_EQ(actId, 1);
  // Another employee and another test count on their own.
  ASSERT_TRUE(Store(actId, "P2", "T1", "V1", {}, {}));
  EXPECT_EQ(actId, 1);
  InsertAct("P3", "T1", 1);
  InsertAct("P3", "T1", 3);
  ASSERT_TRUE(Store(actId, "P3", "T1", "V1", {}, {}));
  EXPECT_EQ(actId, 4);
  // An archived version is stored too.
  ASSERT_TRUE(Store(actId, "P3", "T1", "V0", {}, {}));
  EXPECT_EQ(actId, 5);
}

TEST_P(ActStorage, StoredActLoadsBackWithItsValuesStepsAndAnswers) {
  const Ratings ratings{{"2", 4}, {"1", -7}};
  const Steps steps{Pass("3", 12, {"1", "2", "4"}), Pass("1", 5, {""}), Pass("2", 0, {}),
                    Pass("4", -1, {"7", "7"})};
  std::int32_t actId = 0;
  ASSERT_TRUE(module_->StoreTestAct(actId, kWhen, "P'1", "T'2", "V1", 77, ratings, steps));
  EXPECT_EQ(Count("QZ_ActStepAnswer"), 5);  // the answer posted twice is one row

  DateTime when;
  std::string version;
  std::int32_t duration = 0;
  Ratings loaded;
  Steps loadedSteps;
  ASSERT_TRUE(module_->LoadTestAct("P'1", "T'2", actId, when, version, duration, loaded,
                                   loadedSteps, true));
  EXPECT_EQ(when, kWhen);
  EXPECT_EQ(version, "V1");
  EXPECT_EQ(duration, 77);
  auto ratingSet = [](const Ratings& r) {
    std::set<std::pair<std::string, std::int32_t>> s;
    for (const auto& e : r)
      s.emplace(e.RatingId, e.Value);
    return s;
  };
  EXPECT_EQ(ratingSet(loaded), ratingSet(ratings));
  auto stepSet = [](const Steps& list) {
    std::set<std::tuple<std::string, std::int32_t, std::set<std::string>>> s;
    for (const auto& e : list) {
      s.emplace(e.StepId, e.Duration,
                std::set<std::string>(e.AnswerIds.begin(), e.AnswerIds.end()));
    }
    return s;
  };
  EXPECT_EQ(stepSet(loadedSteps), stepSet(steps));
  const auto skipped = std::find_if(loadedSteps.begin(), loadedSteps.end(),
                                    [](const auto& s) { return s.StepId == "1"; });
  ASSERT_NE(skipped, loadedSteps.end());
  EXPECT_EQ(skipped->AnswerIds, QuizaStrListClass{""});

  // The scale's range is copied from the test library.
  Query range(*connection_,
              "select ActRating_MinValue, ActRating_MaxValue from QZ_ActResult "
              "where TestRating_Id = '1'");
  const auto rows = range.Open();
  EXPECT_EQ(rows.AsInteger("ActRating_MinValue"), -10);
  EXPECT_EQ(rows.AsInteger("ActRating_MaxValue"), 30);

  // The head row only.
  ASSERT_TRUE(module_->LoadTestAct("P'1", "T'2", actId, when, version, duration, loaded,
                                   loadedSteps, false));
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(loadedSteps.empty());
  EXPECT_EQ(version, "V1");
  EXPECT_FALSE(module_->LoadTestAct("P'1", "T'2", actId + 1, when, version, duration, loaded,
                                    loadedSteps, true));
}

// A scale value that another program left as a text is a number only in the column's own syntax,
// as the back office's result list and rating bar read it: the employee's page of the act shows
// no other number than they do. SQLite has made numbers of the texts its integer type reads.
TEST_P(ActStorage, AStoredTextIsAScaleValueOnlyInTheIntegerSyntax) {
  const bool SQLite = GetParam() == DbEngine::SQLite;
  if (!SQLite)
    connection_->ExecuteDirect("alter table QZ_ActResult alter column ActRating_Value type text");
  struct Case {
    std::string Stored;
    bool ReadBySQLite;  // made a number when stored
    std::optional<std::int32_t> Loaded;
  };
  const std::vector<Case> Cases = {
      {"5", true, 5},      {"-7", true, -7},         {"-0", true, 0},    {" 5", true, {}},
      {"5 ", true, {}},    {"+5", true, {}},         {"5.0", true, {}},  {"1e3", true, {}},
      {"005", true, 5},    {"abc", false, {}},       {"nan", false, {}}, {"inf", false, {}},
      {"0x10", false, {}}, {"3000000000", true, {}}, {"", false, {}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE("'" + C.Stored + "'");
    std::int32_t actId = 0;
    ASSERT_TRUE(Store(actId, "P1", "T1", "V1", {{"1", 1}}, {}));
    Query Set(*connection_, "update QZ_ActResult set ActRating_Value = ? where Act_Id = ?");
    Set.SetParams({C.Stored, actId});
    ASSERT_EQ(Set.Execute(), 1);
    DateTime when;
    std::string version;
    std::int32_t duration = 0;
    Ratings loaded;
    Steps loadedSteps;
    const bool Loads =
        module_->LoadTestAct("P1", "T1", actId, when, version, duration, loaded, loadedSteps, true);
    std::optional<std::int32_t> Expected = C.Loaded;
    if (SQLite && C.ReadBySQLite && !Expected) {
      // Stored as the integer SQLite read, unless beyond the 32-bit range of a scale value.
      if (C.Stored != "3000000000")
        Expected = C.Stored == "1e3" ? 1000 : 5;
    }
    EXPECT_EQ(Loads, Expected.has_value());
    if (Loads && Expected) {
      ASSERT_EQ(loaded.size(), 1u);
      EXPECT_EQ(loaded[0].Value, *Expected);
    }
  }
}

// The rows of a table go several a statement: acts around and beyond one statement's worth of
// rows are stored whole, each row once, and load back as they were given.
TEST_P(ActStorage, ActsOfManyRowsAreStoredWhole) {
  constexpr int kMax = static_cast<int>(TQuizaServDataModule::MaxRowsPerStatement);
  QuizaListEntryClass wide = LibraryEntry("TW", "V1");
  wide.TestHeader.Ratings.clear();
  for (int r = 1; r <= 2 * kMax + 3; ++r) {
    wide.TestHeader.Ratings.push_back({"R" + std::to_string(r), "", -r, r});
  }
  ActiveTests.push_back(wide);
  struct Case {
    int scales;
    int steps;
  };
  const Case cases[] = {{1, 1}, {kMax - 1, kMax}, {kMax, kMax + 1}, {2 * kMax + 3, 2 * kMax + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scales) + " scales, " + std::to_string(c.steps) + " steps");
    const std::string person = "P" + std::to_string(c.steps);
    Ratings ratings;
    for (int r = 1; r <= c.scales; ++r) {
      ratings.push_back({"R" + std::to_string(r), 100 - r});
    }
    Steps steps;
    for (int s = 1; s <= c.steps; ++s) {
      // Two chosen answers, one of them posted twice: two rows.
      steps.push_back(Pass(std::to_string(s), s, {"b" + std::to_string(s), "a", "a"}));
    }
    std::int32_t actId = 0;
    ASSERT_TRUE(module_->StoreTestAct(actId, kWhen, person, "TW", "V1", 5, ratings, steps));
    const auto rows = [&](const char* table) {
      Query q(*connection_, std::string("select count(*) from ") + table + " where Person_Id = ?");
      q.SetParams({person});
      return q.Open().Get(std::size_t{0}).AsInteger();
    };
    EXPECT_EQ(rows("QZ_ActResult"), c.scales);
    EXPECT_EQ(rows("QZ_ActStep"), c.steps);
    EXPECT_EQ(rows("QZ_ActStepAnswer"), 2 * c.steps);

    DateTime when;
    std::string version;
    std::int32_t duration = 0;
    Ratings loaded;
    Steps loadedSteps;
    ASSERT_TRUE(module_->LoadTestAct(person, "TW", actId, when, version, duration, loaded,
                                     loadedSteps, true));
    std::map<std::string, std::int32_t> given, back;
    for (const auto& r : ratings) {
      given[r.RatingId] = r.Value;
    }
    for (const auto& r : loaded) {
      back[r.RatingId] = r.Value;
    }
    EXPECT_EQ(back, given);
    std::map<std::string, std::pair<std::int32_t, std::set<std::string>>> sent, read;
    for (const auto& e : steps) {
      sent[e.StepId] = {e.Duration, {e.AnswerIds.begin(), e.AnswerIds.end()}};
    }
    for (const auto& e : loadedSteps) {
      EXPECT_EQ(e.AnswerIds.size(), 2u) << e.StepId;
      read[e.StepId] = {e.Duration, {e.AnswerIds.begin(), e.AnswerIds.end()}};
    }
    EXPECT_EQ(read, sent);
    // The scale's range from the library, on the last row of the act as on the first.
    Query range(*connection_,
                "select ActRating_MinValue, ActRating_MaxValue from QZ_ActResult "
                "where Person_Id = ? and TestRating_Id = ?");
    range.SetParams({person, "R" + std::to_string(c.scales)});
    const auto last = range.Open();
    ASSERT_FALSE(last.IsEmpty());
    EXPECT_EQ(last.AsInteger("ActRating_MinValue"), -c.scales);
    EXPECT_EQ(last.AsInteger("ActRating_MaxValue"), c.scales);
  }
}

TEST_P(ActStorage, FailedStoreLeavesNoRow) {
  struct Case {
    const char* name;
    std::string version;
    Ratings ratings;
    bool refuseBeforeCommit;
  };
  const Case cases[] = {
      {"VersionBeingEdited", "V2", {}, false},
      {"UnknownVersion", "V9", {{"1", 1}}, false},
      {"ScaleNotInTheVersion", "V1", {{"1", 1}, {"3", 1}}, false},
      {"RepeatedScale", "V1", {{"1", 1}, {"1", 2}}, false},
      {"RefusedAfterEveryRow", "V1", {{"1", 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t actId = 0;
    int calls = 0;
    auto refuse = [&](std::int32_t) {
      ++calls;
      return false;
    };
    EXPECT_FALSE(module_->StoreTestAct(
        actId, kWhen, "P1", "T1", c.version, 1, c.ratings, {Pass("1", 1, {"1", "2"})},
        c.refuseBeforeCommit ? std::function<bool(std::int32_t)>(refuse) : nullptr));
    EXPECT_EQ(calls, c.refuseBeforeCommit ? 1 : 0);
    EXPECT_EQ(ActRows(), 0);
    EXPECT_FALSE(connection_->InTransaction());
  }
  // The module works on afterwards.
  std::int32_t actId = 0;
  EXPECT_TRUE(Store(actId, "P1", "T1", "V1", {{"1", 1}}, {Pass("1", 1, {"1"})}));
  EXPECT_EQ(actId, 1);
}

TEST_P(ActStorage, EightConnectionsStoringAtOnceLoseNoActAndRepeatNoNumber) {
  constexpr int kWriters = 8;
  constexpr int kActsEach = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  std::vector<std::vector<std::int32_t>> numbers(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      try {
        auto connection = db_->Connect();
        TQuizaServDataModule module(*connection);
        for (int i = 0; i < kActsEach; ++i) {
          std::int32_t actId = 0;
          if (module.StoreTestAct(actId, kWhen, "P1", "T1", "V1", w, {{"1", i}},
                                  {Pass("1", i, {"1", "2"})})) {
            numbers[w].push_back(actId);
          } else {
            ++failures;
          }
        }
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  EXPECT_EQ(failures.load(), 0);
  std::set<std::int32_t> all;
  for (const auto& list : numbers) {
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kWriters * kActsEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kWriters * kActsEach);
  EXPECT_EQ(Count("QZ_Act"), kWriters * kActsEach);
  EXPECT_EQ(Count("QZ_ActResult"), kWriters * kActsEach);
  EXPECT_EQ(Count("QZ_ActStepAnswer"), 2 * kWriters * kActsEach);
}

// A run posted again soon (a reloaded result page) is the employee's latest act: nothing is
// written and its number and time come back. A run that differs in anything stored, one older
// than the window, or a store without a window is a new act.
TEST_P(ActStorage, ARunThatRepeatsTheLatestActIsThatAct) {
  const Steps steps{Pass("1", 5, {"1", "2"}), Pass("2", 3, {""})};
  const auto StoreRun = [&](const DateTime& when, std::int32_t duration, const Steps& run,
                            long long window, bool& repeated) {
    QuizaActRepeatType repeat;
    repeat.WindowSeconds = window;
    std::int32_t actId = 0;
    EXPECT_TRUE(module_->StoreTestAct(actId, when, "P1", "T1", "V1", duration, {{"1", 3}}, run, {},
                                      &repeat));
    repeated = repeat.Repeated;
    if (repeated) {
      EXPECT_EQ(repeat.DateTime, kWhen);
    }
    return actId;
  };
  bool repeated = false;
  EXPECT_EQ(StoreRun(kWhen, 60, steps, 600, repeated), 1);
  EXPECT_FALSE(repeated);
  // The same answers in another order, posted again within the window.
  const Steps reordered{Pass("2", 3, {""}), Pass("1", 5, {"2", "1", "2"})};
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(600), 60, reordered, 600, repeated), 1);
  EXPECT_TRUE(repeated);
  EXPECT_EQ(Count("QZ_Act"), 1);
  EXPECT_EQ(Count("QZ_ActStepAnswer"), 3);

  struct Case {
    const char* What;
    DateTime When;
    std::int32_t Duration;
    Steps Run;
    long long Window;
  };
  const Case Cases[] = {
      {"after the window", kWhen.AddSeconds(601), 60, steps, 600},
      {"another duration", kWhen, 61, steps, 600},
      {"another step time", kWhen, 60, {Pass("1", 6, {"1", "2"}), Pass("2", 3, {""})}, 600},
      {"another answer", kWhen, 60, {Pass("1", 5, {"1"}), Pass("2", 3, {""})}, 600},
      {"no window", kWhen, 60, steps, 0},
  };
  for (const Case& c : Cases) {
    // Each against an act of the run itself, as the latest.
    std::int32_t latest = 0;
    ASSERT_TRUE(module_->StoreTestAct(latest, kWhen, "P1", "T1", "V1", 60, {{"1", 3}}, steps));
    EXPECT_EQ(StoreRun(c.When, c.Duration, c.Run, c.Window, repeated), latest + 1) << c.What;
    EXPECT_FALSE(repeated) << c.What;
  }
  EXPECT_EQ(Count("QZ_Act"), 1 + 2 * static_cast<long>(std::size(Cases)));
}

// A run sent again after another run of the same test (a second tab, or a reply lost and sent
// again after the next run) is the act it made, whatever came between: every act of the test
// within the window is compared, not the latest alone. Of acts older than the window, none.
TEST_P(ActStorage, ARunThatRepeatsAnEarlierActWithinTheWindowIsThatAct) {
  const Steps first{Pass("1", 5, {"1", "2"})};
  const Steps second{Pass("1", 5, {"2"})};
  const auto StoreRun = [&](const DateTime& when, const Steps& run, bool& repeated) {
    QuizaActRepeatType repeat;
    repeat.WindowSeconds = 600;
    std::int32_t actId = 0;
    EXPECT_TRUE(
        module_->StoreTestAct(actId, when, "P1", "T1", "V1", 60, {{"1", 3}}, run, {}, &repeat));
    repeated = repeat.Repeated;
    return actId;
  };
  bool repeated = false;
  EXPECT_EQ(StoreRun(kWhen, first, repeated), 1);
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(10), second, repeated), 2);
  // Acts of other employees between them change nothing.
  std::int32_t other = 0;
  ASSERT_TRUE(
      module_->StoreTestAct(other, kWhen.AddSeconds(20), "P2", "T1", "V1", 60, {{"1", 3}}, first));
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(30), first, repeated), 1);
  EXPECT_TRUE(repeated);
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(40), second, repeated), 2);
  EXPECT_TRUE(repeated);
  // Past the first act's window but within the second's: the first run is a new act.
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(601), first, repeated), 3);
  EXPECT_FALSE(repeated);
  EXPECT_EQ(StoreRun(kWhen.AddSeconds(602), second, repeated), 2);
  EXPECT_TRUE(repeated);
  EXPECT_EQ(Count("QZ_Act"), 4);
}

// Servers sharing the database agree on a repeated run: the same run posted through several
// connections at once is one act.
TEST_P(ActStorage, ARunPostedThroughSeveralConnectionsAtOnceIsOneAct) {
  constexpr int kWriters = 6;
  std::vector<std::int32_t> numbers(kWriters, 0);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      try {
        auto connection = db_->Connect();
        TQuizaServDataModule module(*connection);
        QuizaActRepeatType repeat;
        repeat.WindowSeconds = 600;
        module.StoreTestAct(numbers[w], kWhen, "P1", "T1", "V1", 60, {{"1", 3}},
                            {Pass("1", 5, {"1", "2"})}, {}, &repeat);
      } catch (const std::exception&) {
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  EXPECT_EQ(Count("QZ_Act"), 1);
  EXPECT_EQ(numbers, std::vector<std::int32_t>(kWriters, 1));
}

// Another server's store holds act 1 of the employee and test, uncommitted, while ours begins:
// ours waits for it and takes number 2 in one go. A writer that takes no lock (not a store) is
// collided with on PostgreSQL, and the store is redone with the next number.
TEST_P(ActStorage, AWriterHoldingTheNextNumberIsWaitedForOrCollidedWith) {
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "another store" : "a plain insert");
    const std::string person = store ? "P1" : "P2";
    auto other = db_->Connect();
    TQuizaServDataModule otherModule(*other);
    std::promise<void> holding, release;
    std::thread holder;
    if (store) {
      holder = std::thread([&] {
        std::int32_t otherId = 0;
        otherModule.StoreTestAct(otherId, kWhen, person, "T1", "V1", 0, {}, {}, [&](std::int32_t) {
          holding.set_value();
          release.get_future().wait();
          return true;
        });
      });
    } else {
      other->BeginTransaction();
      Query insert(*other,
                   "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
                   "Test_ContentVer) values (?, 'T1', 1, ?, 0, 'V1')");
      insert.SetParams({person, kWhen});
      ASSERT_EQ(insert.Execute(), 1);
      holding.set_value();
    }
    holding.get_future().wait();
    std::int32_t actId = 0;
    bool stored = false;
    std::thread writer([&] { stored = Store(actId, person, "T1", "V1", {{"1", 1}}, {}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (store) {
      release.set_value();
      holder.join();
    } else {
      other->Commit();
    }
    writer.join();
    EXPECT_TRUE(stored);
    EXPECT_EQ(actId, 2);
    const bool collides = !store && GetParam() == DbEngine::PostgreSQL;
    EXPECT_EQ(module_->StoreAttempts, collides ? 2 : 1);
  }
  EXPECT_EQ(Count("QZ_Act"), 4);
  EXPECT_EQ(Count("QZ_ActResult"), 2);
}

// On PostgreSQL the stores of other employees go on while one employee's store is held open
// (several servers store at once); each pair of employee and test numbers its acts alone.
TEST_P(ActStorage, AStoreHeldOpenHoldsUpNoOtherEmployeesStore) {
  if (GetParam() != DbEngine::PostgreSQL) {
    GTEST_SKIP() << "SQLite has one writer at a time";
  }
  auto other = db_->Connect();
  TQuizaServDataModule otherModule(*other);
  std::promise<void> holding, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread holder([&] {
    std::int32_t otherId = 0;
    otherModule.StoreTestAct(otherId, kWhen, "P1", "T1", "V1", 0, {}, {}, [&](std::int32_t) {
      holding.set_value();
      released.wait();
      return true;
    });
  });
  holding.get_future().wait();
  std::int32_t actId = 0;
  auto elsewhere = std::async(std::launch::async, [&] {
    return Store(actId, "P3", "T1", "V1", {{"1", 1}}, {});
  });
  // Generous: a store that waited for the held one would end only after the release below.
  const bool done = elsewhere.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  holder.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(elsewhere.get());
  EXPECT_EQ(actId, 1);
  EXPECT_EQ(Count("QZ_Act"), 2);
}

TEST_P(ActStorage, ProgramModuleIsMadeOnFirstUseOverTheMainConnection) {
  std::int32_t actId = 0;
  std::string version;
  // No connected program: nothing to store on, and no module made.
  EXPECT_FALSE(StoreTestAct(actId, kWhen, "P1", "T1", "V1", 1, {}, {}));
  EXPECT_FALSE(LoadTestActInfo("P1", "T1", 1, version));
  EXPECT_EQ(QuizaServDataModule, nullptr);

  ASSERT_TRUE(ConnectDatabase(0, db_->dataSource(), "", ""));
  EXPECT_TRUE(StoreTestAct(actId, kWhen, "P1", "T1", "V1", 1, {{"2", 5}}, {}));
  ASSERT_NE(QuizaServDataModule, nullptr);
  EXPECT_EQ(&QuizaServDataModule->MainConnection, &QuizaMainDataModule->MainConnection);
  EXPECT_TRUE(LoadTestActInfo("P1", "T1", actId, version));
  EXPECT_EQ(version, "V1");
  delete QuizaServDataModule;  // the program never frees it; the test does
  QuizaServDataModule = nullptr;
  FreeQuizaMainDataModule();
  EXPECT_EQ(Count("QZ_ActResult"), 1);
}

// The road through the program's module: scoring, storing and reviewing.
class ActRoad : public ActStorage {
 protected:
  void SetUp() override {
    ActStorage::SetUp();
    QuizaServDataModule = module_.get();
    test_ = engine_test::Parse(engine_test::kExamTest);
  }
  platform::XmlDocument test_;
};

const char* const kRun = R"(<TestResult TestId="T1" TestContentVer="V1" Duration="120">
  <StepsResults>
   <StepResult StepId="2" Duration="20"><StepResultAnswer AnswerId=""/></StepResult>
   <StepResult StepId="1" Duration="30"><StepResultAnswer AnswerId="1"/></StepResult>
  </StepsResults></TestResult>)";

TEST_P(ActRoad, StoredRunGetsItsNumberInTheDocumentAndReviewsTheSame) {
  platform::XmlDocument first, second;
  ASSERT_TRUE(ProcessTestResult(first, engine_test::Parse(kRun), test_, "P1", "T1", "V1", true));
  ASSERT_TRUE(ProcessTestResult(second, engine_test::Parse(kRun), test_, "P1", "T1", "V1", true));
  EXPECT_EQ(first.DocumentElement().Attribute("ActId"), "1");
  EXPECT_EQ(second.DocumentElement().Attribute("ActId"), "2");
  EXPECT_EQ(Count("QZ_Act"), 2);

  std::string version;
  ASSERT_TRUE(LoadTestActInfo("P1", "T1", 2, version));
  EXPECT_EQ(version, "V1");
  platform::XmlDocument review;
  ASSERT_TRUE(BuildStoredActView(review, test_, "P1", "T1", 2));
  const platform::XmlNode root = review.DocumentElement();
  EXPECT_EQ(root.Attribute("ActDateTime"), second.DocumentElement().Attribute("ActDateTime"));
  EXPECT_EQ(root.Attribute("ActStepCount"), "2");
  EXPECT_EQ(root.Attribute("ActStepCountDone"), "1");
  // The same scale values (questions 1 and 3 give 12 + 1 to scale 1, question 1 gives 1 to
  // scale 2) and steps as the run's own document.
  auto values = [](const platform::XmlDocument& doc) {
    std::vector<std::string> list;
    for (const auto& n :
         doc.DocumentElement().SelectNodes("TestActViewRatings/TestActViewRating")) {
      list.push_back(*n.Attribute("RatingId") + "=" + *n.Attribute("Value"));
    }
    return list;
  };
  auto answers = [](const platform::XmlDocument& doc) {
    std::vector<std::string> list;
    for (const auto& n : doc.DocumentElement().SelectNodes("TestActViewSteps/StepResult")) {
      list.push_back(*n.Attribute("StepId") + ":" + *n.Attribute("Duration"));
      for (const auto& a : n.SelectNodes("StepResultAnswer")) {
        list.push_back("[" + *a.Attribute("AnswerId") + "]");
      }
    }
    return list;
  };
  EXPECT_EQ(values(review), values(second));
  EXPECT_EQ(answers(review), answers(second));
  EXPECT_EQ(
      root.SelectNodes("TestActViewRatings/TestActViewRating[@RatingId='1']/@Value").front().Text(),
      "13");
  EXPECT_EQ(root.SelectNodes("Test/Steps/Step").size(), 3u);
}

TEST_P(ActRoad, FailedStoreLeavesTheDocumentAndNoRow) {
  ActiveTests.clear();  // the version is no longer in the library
  platform::XmlDocument out = engine_test::Parse("<Untouched/>");
  EXPECT_FALSE(ProcessTestResult(out, engine_test::Parse(kRun), test_, "P1", "T1", "V1", true));
  EXPECT_EQ(out.DocumentElement().Name(), "Untouched");
  EXPECT_EQ(ActRows(), 0);
}

TEST_P(ActRoad, ExamActWithNoScaleValueIsReviewedLikeAnyOther) {
  const std::string test = R"(<Test TestId="T1" TestContentVer="V1" TestDesc="D" TestModel="Exam">
    <Result><Rating RatingId="1"><RatingStep Value="0"/></Rating></Result>
    <Steps><Step StepId="1"><Choices><Answer AnswerId="1"/></Choices></Step></Steps></Test>)";
  const platform::XmlDocument testDoc = engine_test::Parse(test);
  const std::string run = R"(<R TestId="T1" TestContentVer="V1" Duration="3"><StepsResults>
    <StepResult StepId="1" Duration="3"><StepResultAnswer AnswerId="1"/></StepResult>
    </StepsResults></R>)";
  platform::XmlDocument out;
  ASSERT_TRUE(ProcessTestResult(out, engine_test::Parse(run), testDoc, "P1", "T1", "V1", true));
  EXPECT_EQ(Count("QZ_ActResult"), 0);
  platform::XmlDocument review;
  ASSERT_TRUE(BuildStoredActView(review, testDoc, "P1", "T1", 1));
  EXPECT_TRUE(review.DocumentElement().SelectNodes("TestActViewRatings").empty());
  EXPECT_EQ(review.DocumentElement().SelectNodes("TestActViewSteps/StepResult").size(), 1u);
}

TEST_P(ActRoad, ReviewRefusesAnotherVersionAndMissingActs) {
  std::int32_t actId = 0;
  ASSERT_TRUE(Store(actId, "P1", "T1", "V0", {{"1", 3}}, {Pass("1", 1, {"1"})}));
  platform::XmlDocument review = engine_test::Parse("<Untouched/>");
  EXPECT_FALSE(BuildStoredActView(review, test_, "P1", "T1", actId));  // the file is V1
  EXPECT_FALSE(BuildStoredActView(review, test_, "P1", "T1", actId + 1));
  EXPECT_EQ(review.DocumentElement().Name(), "Untouched");
  std::string version = "x";
  EXPECT_FALSE(LoadTestActInfo("P1", "T1", actId + 1, version));
}

TEST_P(ActRoad, ReviewChecksTheStoredActAgainstTheTestsModel) {
  // Calc acts carry scale values and no step; Exam acts carry steps (scale values optional).
  std::string calcText = engine_test::kExamTest;
  calcText.erase(calcText.find(R"( TestModel="Exam")"), std::string(R"( TestModel="Exam")").size());
  const platform::XmlDocument calcTest = engine_test::Parse(calcText);
  struct Case {
    const char* name;
    const platform::XmlDocument* test;
    Ratings ratings;
    Steps steps;
    bool reviewed;
  };
  const Case cases[] = {
      {"CalcWithValues", &calcTest, {{"1", 3}}, {}, true},
      {"CalcWithoutValues", &calcTest, {}, {}, false},
      {"CalcWithSteps", &calcTest, {{"1", 3}}, {Pass("1", 1, {"1"})}, false},
      {"ExamWithSteps", &test_, {{"1", 3}}, {Pass("1", 1, {"1"})}, true},
      {"ExamWithoutSteps", &test_, {{"1", 3}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t actId = 0;
    ASSERT_TRUE(Store(actId, "P1", "T1", "V1", c.ratings, c.steps));
    platform::XmlDocument review = engine_test::Parse("<Untouched/>");
    EXPECT_EQ(BuildStoredActView(review, *c.test, "P1", "T1", actId), c.reviewed);
    EXPECT_EQ(review.DocumentElement().Name(), c.reviewed ? "TestActView" : "Untouched");
  }
}

INSTANTIATE_TEST_SUITE_P(Db, ActStorage, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
INSTANTIATE_TEST_SUITE_P(Db, ActRoad, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());

}  // namespace
