#pragma once

// Act storage: one attempt of one employee at one test is a head row in QZ_Act, its scale values
// in QZ_ActResult, its answered steps in QZ_ActStep and their chosen answers in QZ_ActStepAnswer,
// keyed by (Person_Id, Test_Id, Act_Id) with Act_Id counting from 1 for each employee and test.
//
// TQuizaServDataModule holds the statements; it runs them on one connection and serves one
// operation at a time. The program's instance (QuizaServDataModule) works on the main connection
// and is created on first use by the free functions below.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/QuizaTestRules.h"
#include "platform/db/Connection.h"
#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

// How a store treats a run that repeats one of the employee's acts at the test: a reloaded result
// page posts its run again, a second tab or a reply lost on the way sends it again after another
// run, and none of that may make a second act.
struct QuizaActRepeatType {
  // A run equal to an act (same version, duration, scale values, steps and answers) stored at
  // most this long before it is that act; 0: every run is a new act. The acts compared are the
  // employee's of the test within the window, the newest MaxCompared of the same version and
  // duration.
  long long WindowSeconds = 0;
  // Out: the run was that act. Nothing was written; ActId is its number and DateTime its time.
  bool Repeated = false;
  platform::db::DateTime DateTime;
};

class TQuizaServDataModule {
 public:
  explicit TQuizaServDataModule(platform::db::Connection& connection);
  TQuizaServDataModule(const TQuizaServDataModule&) = delete;
  TQuizaServDataModule& operator=(const TQuizaServDataModule&) = delete;

  // Writes the act in one transaction. The act number is the employee's and test's highest plus
  // one, read inside the writing transaction; when another writer took that number first (its row
  // is there once ours failed), the whole transaction is redone with the next number, at most
  // MaxStoreAttempts times. Every scale value must be a scale of the test version in the test
  // library (current or archived). Each distinct answer id of a step is written once. The rows of
  // each table go in few statements, up to MaxRowsPerStatement each. On success ActId holds the
  // stored number; on failure nothing of the act remains.
  // beforeCommit, when given, runs with the act number after every row is written and before the
  // commit (once per attempt); when it returns false or raises, the act is rolled back and the
  // store fails. It is where a caller prepares everything that must not fail after the commit.
  // With Repeat, a run that repeats an act within the window is looked for inside the same
  // transaction, after the act writers' lock: servers sharing the database agree on it.
  bool StoreTestAct(std::int32_t& ActId, const platform::db::DateTime& DateTime,
                    const std::string& PersonId, const std::string& TestId,
                    const std::string& TestContentVer, std::int32_t Duration,
                    const QuizaTestCalcRatingResultArrayClass& ratings,
                    const QuizaTestPassStepExtArrayClass& steps,
                    const std::function<bool(std::int32_t)>& beforeCommit = {},
                    QuizaActRepeatType* Repeat = nullptr);

  // Reads an act back: the head row, and with full its scale values, steps and answers (in the
  // database's order). An act with no scale value loads with an empty list. False when the act
  // does not exist or a stored number is NULL or out of range; the outputs may then be partly
  // filled.
  bool LoadTestAct(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                   platform::db::DateTime& DateTime, std::string& TestContentVer,
                   std::int32_t& Duration, QuizaTestCalcRatingResultArrayClass& ratings,
                   QuizaTestPassStepExtArrayClass& steps, bool full);

  static constexpr int MaxStoreAttempts = 100;
  // The acts of the same version and duration within the window that a run is compared with, the
  // newest first: more than a person makes in the window, few enough that a flood of runs costs
  // each store a bounded read.
  static constexpr int MaxRepeatCompared = 16;
  // A statement costs the SQLite driver a parse and a database server a round trip, whatever
  // its number of rows; 32 rows keep every statement far below the engines' limits on values.
  static constexpr std::size_t MaxRowsPerStatement = 32;
  // How many transactions the last store ran (1 unless it collided).
  int StoreAttempts = 0;
  // On PostgreSQL a store locks the act numbers of its employee and test for its transaction
  // (a lock of the transaction on the pair, not on a table), so that two stores for one
  // employee and test wait for each other instead of colliding, while stores for other pairs,
  // from this server or another, go on at once; tests switch it off to drive a collision.
  bool LockActNumbers = true;

  platform::db::Connection& MainConnection;
  platform::db::Query MaxActIdQuery;
  platform::db::Query QZActExistsQuery;
  platform::db::Query QZActRepeatQuery;
  platform::db::Query QZActInsertQuery;
  platform::db::Query QZActSelectQuery;
  platform::db::Query QZActResultSelectQuery;
  platform::db::Query QZActStepSelectQuery;
  platform::db::Query QZActStepAnswerSelectQuery;

 private:
  enum class StoreOutcome { Stored, Failed, Collided };
  StoreOutcome StoreOnce(std::int32_t& ActId, const platform::db::DateTime& DateTime,
                         const std::string& PersonId, const std::string& TestId,
                         const std::string& TestContentVer, std::int32_t Duration,
                         const QuizaTestCalcRatingResultArrayClass& ratings,
                         const QuizaTestPassStepExtArrayClass& steps,
                         const std::function<bool(std::int32_t)>& beforeCommit,
                         QuizaActRepeatType* Repeat);
  // The number of an act that holds this run, stored within the window before DateTime; 0: none.
  std::int32_t FindRepeatedAct(const platform::db::DateTime& DateTime, const std::string& PersonId,
                               const std::string& TestId, const std::string& TestContentVer,
                               std::int32_t Duration,
                               const QuizaTestCalcRatingResultArrayClass& ratings,
                               const QuizaTestPassStepExtArrayClass& steps,
                               QuizaActRepeatType& Repeat);
  // True when act Latest holds this run and was stored within the window before DateTime.
  bool RepeatsAct(std::int32_t Latest, const platform::db::DateTime& DateTime,
                  const std::string& PersonId, const std::string& TestId,
                  const std::string& TestContentVer, std::int32_t Duration,
                  const QuizaTestCalcRatingResultArrayClass& ratings,
                  const QuizaTestPassStepExtArrayClass& steps, QuizaActRepeatType& Repeat);
  bool ActExists(const std::string& PersonId, const std::string& TestId, std::int32_t ActId);
  // Inserts rows of Width values each (Values holds them one after the other) into Table's
  // Columns; throws when a statement writes another number of rows than it was given.
  void InsertRows(const char* Table, const char* Columns, std::size_t Width,
                  std::vector<platform::db::Value> Values);

  // The lock of the act numbers, made on first use (it exists on PostgreSQL only).
  std::unique_ptr<platform::db::Query> ActNumberLockQuery;
  // The insert statements by their text, one for each number of rows met so far.
  std::map<std::string, platform::db::Query> RowInserts;
};

// The program's module; null until first use (or when its creation failed). Never freed.
extern TQuizaServDataModule* QuizaServDataModule;

// The operations on the program's module, created on first use over the main connection; false
// when it cannot be created.
bool StoreTestAct(std::int32_t& ActId, const platform::db::DateTime& DateTime,
                  const std::string& PersonId, const std::string& TestId,
                  const std::string& TestContentVer, std::int32_t Duration,
                  const QuizaTestCalcRatingResultArrayClass& ratings,
                  const QuizaTestPassStepExtArrayClass& steps,
                  const std::function<bool(std::int32_t)>& beforeCommit = {},
                  QuizaActRepeatType* Repeat = nullptr);
bool LoadTestAct(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                 platform::db::DateTime& DateTime, std::string& TestContentVer,
                 std::int32_t& Duration, QuizaTestCalcRatingResultArrayClass& ratings,
                 QuizaTestPassStepExtArrayClass& steps, bool full);
bool LoadTestActFull(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                     platform::db::DateTime& DateTime, std::string& TestContentVer,
                     std::int32_t& Duration, QuizaTestCalcRatingResultArrayClass& ratings,
                     QuizaTestPassStepExtArrayClass& steps);
// The head row only; hands back the act's test version.
bool LoadTestActInfo(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                     std::string& TestContentVer);
