/*
 * Stores a finished test act in one transaction under a new act number, and reads stored acts
 * back. Its head row goes to QZ_Act, its ratings to QZ_ActResult, its steps to QZ_ActStep and its
 * chosen answers to QZ_ActStepAnswer. StoreTestAct calls StoreOnce again, after a random pause,
 * whenever another writer took the same number, up to MaxStoreAttempts times. StoreOnce reads the
 * highest act number plus one and may ask FindRepeatedAct whether an identical act inside the
 * repeat window is already stored, returning its number without writing. Otherwise it batches the
 * rows through InsertRows, asks beforeCommit and commits. The free functions at the end create the
 * module from the main module's connection on first use and forward to it.
 */
#include "engine/QuizaServDataModule.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/QuizaMainDataModule.h"
#include "core/QuizaTestLibrary.h"

// The shared module, made on the first call that needs it by EnsureModule.
TQuizaServDataModule* QuizaServDataModule = nullptr;

namespace {

using platform::db::Dataset;
using platform::db::Value;

// A stored integer as a 32-bit number; false for NULL or a value out of range. A text that another
// program left in the column is a number only in the integer syntax, as the back office reads it
// (" 5", "5.0" and "1e3" are texts there, so the act's page shows no number for them either).
bool ReadInt32(std::int32_t& value, const Dataset& rows, std::string_view field) {
  // Every false return leaves value as it was; only the success path assigns it.
  if (rows.IsNull(field)) {
    return false;
  }
  const Value& stored = rows.Get(field);
  std::int64_t wide = 0;
  // TextIf gives the text only when the stored value is a text: "42" reads as 42, "4x" makes the
  // call return false.
  if (const auto text = stored.TextIf()) {
    const auto number = platform::db::NumberInText(platform::db::FieldType::Integer, *text);
    if (!number) {
      return false;
    }
    wide = number->AsInteger();
  } else {
    wide = stored.AsInteger();
  }
  // Checked before the narrowing cast, so a stored 3000000000 gives false instead of a wrapped
  // negative number.
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(wide);
  return true;
}

// Executes an insert that must write exactly one row.
bool InsertOne(platform::db::Query& query) {
  // Any other count, 0 included, is a failure, which StoreOnce turns into an exception.
  return query.Execute() == 1;
}

// "(?,?,?),(?,?,?)": the markers of Rows rows of Width values.
std::string RowMarkers(std::size_t Rows, std::size_t Width) {
  // With Rows 2 and Width 3 the result is "(?,?,?),(?,?,?)"; with Rows 0 it is empty.
  std::string row = "(";
  for (std::size_t i = 0; i < Width; ++i) {
    row += i == 0 ? "?" : ",?";
  }
  row += ")";
  std::string all;
  all.reserve(Rows * (row.size() + 1));
  for (std::size_t i = 0; i < Rows; ++i) {
    if (i > 0) {
      all += ",";
    }
    all += row;
  }
  return all;
}

// Binds the key under the names that the exists and insert statements use; the select statements
// name their parameters after the columns and are bound by LoadTestAct's own setKey.
void SetActKey(platform::db::Query& query, const std::string& PersonId, const std::string& TestId,
               std::int32_t ActId) {
  query.SetParam("PersonIdParam", PersonId);
  query.SetParam("TestIdParam", TestId);
  query.SetParam("ActIdParam", ActId);
}

// A short random pause before a redone store, so that colliding writers fall out of step.
void PauseAfterCollision() {
  // Each thread seeds its own generator once; the pause is 0 to 1999 microseconds.
  thread_local std::minstd_rand random(std::random_device{}());
  std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
}

// Returns false when there is no main module or the constructor throws; the pointer then stays
// null, so a later call tries again.
bool EnsureModule() {
  if (QuizaServDataModule != nullptr) {
    return true;
  }
  try {
    if (QuizaMainDataModule == nullptr) {
      return false;
    }
    QuizaServDataModule = new TQuizaServDataModule(QuizaMainDataModule->MainConnection);
    return true;
  } catch (...) {
    QuizaServDataModule = nullptr;
    return false;
  }
}

}  // namespace

// Builds every fixed statement over the one connection. The repeat query's row limit is
// MaxRepeatCompared, written into the SQL text here.
TQuizaServDataModule::TQuizaServDataModule(platform::db::Connection& connection)
    : MainConnection(connection),
      MaxActIdQuery(connection,
                    "select max(Act_Id) from QZ_Act\n"
                    "where Person_Id = :PersonIdParam\n"
                    "          and Test_Id = :TestIdParam"),
      QZActExistsQuery(connection,
                       "select count(*) from QZ_Act where Person_Id = :PersonIdParam"
                       " and Test_Id = :TestIdParam and Act_Id = :ActIdParam"),
      // By the key of the acts; the head decides which few acts are read whole.
      QZActRepeatQuery(connection,
                       "select Act_Id from QZ_Act where Person_Id = :PersonIdParam"
                       " and Test_Id = :TestIdParam and Act_DateTime >= :FromParam"
                       " and Act_DateTime <= :ToParam and Act_Duration = :DurationParam"
                       " and Test_ContentVer = :TestContentVerParam order by Act_Id desc limit " +
                           std::to_string(MaxRepeatCompared)),
      QZActInsertQuery(connection,
                       "insert into QZ_Act (Person_Id,Test_Id,Act_Id,Act_DateTime,Act_Duration,"
                       "Test_ContentVer) values(:PersonIdParam,:TestIdParam,:ActIdParam,"
                       ":ActDateTimeParam,:ActDurationParam,:TestContentVerParam)"),
      QZActSelectQuery(connection,
                       "select * from QZ_Act where Person_Id = :Person_Id"
                       " and Test_Id = :Test_Id and Act_Id = :Act_Id"),
      QZActResultSelectQuery(connection,
                             "select * from QZ_ActResult where Person_Id = :Person_Id"
                             " and Test_Id = :Test_Id and Act_Id = :Act_Id"),
      QZActStepSelectQuery(connection,
                           "select * from QZ_ActStep where Person_Id = :Person_Id"
                           " and Test_Id = :Test_Id and Act_Id = :Act_Id"),
      QZActStepAnswerSelectQuery(connection,
                                 "select * from QZ_ActStepAnswer where Person_Id = :Person_Id"
                                 " and Test_Id = :Test_Id and Act_Id = :Act_Id"
                                 " and TestStep_Id = :TestStep_Id") {
  // Every stored or shown act runs these again: they stay prepared on the connection.
  for (platform::db::Query* Kept :
       {&MaxActIdQuery, &QZActExistsQuery, &QZActRepeatQuery, &QZActInsertQuery, &QZActSelectQuery,
        &QZActResultSelectQuery, &QZActStepSelectQuery, &QZActStepAnswerSelectQuery}) {
    Kept->SetKeepPrepared(true);
  }
}

// Returns true for a stored act and for a repeat that was found. It returns false on a failure or
// after MaxStoreAttempts collisions in a row. StoreAttempts tells how many attempts were made.
bool TQuizaServDataModule::StoreTestAct(std::int32_t& ActId, const platform::db::DateTime& DateTime,
                                        const std::string& PersonId, const std::string& TestId,
                                        const std::string& TestContentVer, std::int32_t Duration,
                                        const QuizaTestCalcRatingResultArrayClass& ratings,
                                        const QuizaTestPassStepExtArrayClass& steps,
                                        const std::function<bool(std::int32_t)>& beforeCommit,
                                        QuizaActRepeatType* Repeat) {
  // Reset per call, so the count reflects this store alone.
  StoreAttempts = 0;
  if (Repeat != nullptr) {
    // Cleared first so that a new store or a failure never reports an earlier call's repeat.
    Repeat->Repeated = false;
  }
  for (int attempt = 0; attempt < MaxStoreAttempts; ++attempt) {
    ++StoreAttempts;
    switch (StoreOnce(ActId, DateTime, PersonId, TestId, TestContentVer, Duration, ratings, steps,
                      beforeCommit, Repeat)) {
      case StoreOutcome::Stored:
        return true;
      case StoreOutcome::Failed:
        return false;
      case StoreOutcome::Collided:
        // Only a collision is redone; the next attempt opens a new transaction and reads the
        // highest number anew.
        PauseAfterCollision();
        break;
    }
  }
  return false;
}

// One attempt in one transaction: Stored, Collided when another writer took the number, Failed for
// any other error.
TQuizaServDataModule::StoreOutcome TQuizaServDataModule::StoreOnce(
    std::int32_t& ActId, const platform::db::DateTime& DateTime, const std::string& PersonId,
    const std::string& TestId, const std::string& TestContentVer, std::int32_t Duration,
    const QuizaTestCalcRatingResultArrayClass& ratings, const QuizaTestPassStepExtArrayClass& steps,
    const std::function<bool(std::int32_t)>& beforeCommit, QuizaActRepeatType* Repeat) {
  // headWritten tells a failed head insert, the only place a number collision shows, from a
  // failure after it.
  bool headWritten = false;
  std::int32_t tried = 0;  // the number this attempt read, 0 until then
  try {
    MainConnection.BeginTransaction();
    // Writers of one employee's acts of one test wait for each other rather than collide on the
    // number: SQLite's transaction holds the write lock from its start; on PostgreSQL a lock of
    // the transaction on the employee and test does the same for that pair alone, so that the
    // stores of other employees (on this server or another) neither wait nor collide. It is
    // taken before the highest number is read, whose statement then sees the previous holder's
    // act. A collision with a writer that did not take it is still redone.
    if (LockActNumbers && MainConnection.engine() == platform::db::Engine::PostgreSQL) {
      if (ActNumberLockQuery == nullptr) {
        // Made only when first needed on PostgreSQL. hashtext turns each id into an integer for
        // the two-key form of the transaction lock, which the transaction's end releases. Pairs
        // whose hashes coincide merely wait for each other. The outer count(*) gives a plain
        // one-row result.
        ActNumberLockQuery = std::make_unique<platform::db::Query>(
            MainConnection,
            "select count(*) from (select pg_advisory_xact_lock(hashtext(:PersonIdParam),"
            " hashtext(:TestIdParam))) l");
        ActNumberLockQuery->SetKeepPrepared(true);
      }
      ActNumberLockQuery->SetParam("PersonIdParam", PersonId);
      ActNumberLockQuery->SetParam("TestIdParam", TestId);
      // Reaching the first row runs the statement, which blocks until the lock is granted.
      Dataset locked = ActNumberLockQuery->Open();
      locked.First();
    }

    MaxActIdQuery.SetParam("PersonIdParam", PersonId);
    MaxActIdQuery.SetParam("TestIdParam", TestId);
    Dataset maxRows = MaxActIdQuery.Open();
    maxRows.First();
    // With no acts the maximum is NULL and the number is 1; a maximum of 7 gives 8.
    std::int64_t next = 1;
    if (!maxRows.Eof() && !maxRows.Get(std::size_t{0}).IsNull()) {
      next = maxRows.Get(std::size_t{0}).AsInteger() + 1;
    }
    // Above the 32-bit range the attempt throws while tried is still 0, so it ends Failed and is
    // not redone.
    if (next < 1 || next > std::numeric_limits<std::int32_t>::max()) {
      throw std::range_error("act number out of range");
    }
    // Looked for only with a positive window and at least one earlier act (next > 1); it runs
    // inside the transaction, after the lock.
    if (Repeat != nullptr && Repeat->WindowSeconds > 0 && next > 1) {
      const std::int32_t Same = FindRepeatedAct(DateTime, PersonId, TestId, TestContentVer,
                                                Duration, ratings, steps, *Repeat);
      if (Same > 0) {
        // ActId becomes the found act's number; RepeatsAct has already set Repeat->DateTime to its
        // stored time.
        MainConnection.Rollback();  // nothing was written
        ActId = Same;
        Repeat->Repeated = true;
        return StoreOutcome::Stored;
      }
    }
    // Recorded before the insert so that the catch can check whether this number was taken
    // meanwhile.
    tried = static_cast<std::int32_t>(next);
    ActId = tried;

    SetActKey(QZActInsertQuery, PersonId, TestId, ActId);
    QZActInsertQuery.SetParam("ActDateTimeParam", DateTime);
    QZActInsertQuery.SetParam("ActDurationParam", Duration);
    QZActInsertQuery.SetParam("TestContentVerParam", TestContentVer);
    if (!InsertOne(QZActInsertQuery)) {
      throw std::runtime_error("act head row not written");
    }
    headWritten = true;

    // Looked up after the head row is written: a missing version throws with headWritten true, so
    // the attempt ends Failed, not Collided, and the rollback removes the head.
    const QuizaListEntryClass* version = FindTestVersion(TestId, TestContentVer);
    if (version == nullptr) {
      throw std::runtime_error("test version not in the library");
    }
    // Each table's rows in as few statements as the limit allows; the steps before the answers,
    // whose key points at them.
    const Value person(PersonId), test(TestId), act(ActId);
    std::vector<Value> values;
    // One buffer serves all three tables: seven values per rating row, five per step and answer
    // row. Each table's rows are moved into InsertRows and the buffer is cleared before refilling.
    values.reserve(ratings.size() * 7);
    for (const QuizaTestCalcRatingResultClass& rating : ratings) {
      // The minimum and maximum stored with each value come from the test version's scale, not
      // from the rating itself.
      const QuizaListTestRatingClass* scale = FindTestRating(*version, rating.RatingId);
      if (scale == nullptr) {
        throw std::runtime_error("scale not in the test version");
      }
      values.insert(values.end(), {person, test, act, Value(rating.RatingId), Value(rating.Value),
                                   Value(scale->RatingMinValue), Value(scale->RatingMaxValue)});
    }
    // With no ratings the row count is 0 and InsertRows runs no statement.
    InsertRows("QZ_ActResult",
               "Person_Id,Test_Id,Act_Id,TestRating_Id,ActRating_Value,ActRating_MinValue,"
               "ActRating_MaxValue",
               7, std::move(values));

    values.clear();
    for (const QuizaTestPassStepExtClass& step : steps) {
      values.insert(values.end(), {person, test, act, Value(step.StepId), Value(step.Duration)});
    }
    InsertRows("QZ_ActStep", "Person_Id,Test_Id,Act_Id,TestStep_Id,TestStep_Duration", 5,
               std::move(values));

    values.clear();
    for (const QuizaTestPassStepExtClass& step : steps) {
      // The page may post one answer twice; it is one chosen answer, and one row.
      std::set<std::string> written;
      for (const std::string& answerId : step.AnswerIds) {
        if (written.insert(answerId).second) {
          values.insert(values.end(), {person, test, act, Value(step.StepId), Value(answerId)});
        }
      }
    }
    InsertRows("QZ_ActStepAnswer", "Person_Id,Test_Id,Act_Id,TestStep_Id,TestStepAnswer_Id", 5,
               std::move(values));

    // beforeCommit sees the number while the transaction is still open. A false return or a throw
    // rolls back all rows, and since the head was written the attempt ends Failed and is not
    // redone.
    if (beforeCommit && !beforeCommit(ActId)) {
      throw std::runtime_error("refused before the commit");
    }
    MainConnection.Commit();
    return StoreOutcome::Stored;
  } catch (...) {
    try {
      // InTransaction is checked because the failure may have come before BeginTransaction took
      // effect.
      if (MainConnection.InTransaction()) {
        MainConnection.Rollback();
      }
    } catch (...) {
      // A failed rollback ends the attempt as Failed without the collision check.
      return StoreOutcome::Failed;
    }
    // The head row failed although no act had our number when we read the maximum: another
    // writer stored that number in the meantime when its row is there now.
    if (!headWritten && tried > 0 && ActExists(PersonId, TestId, tried)) {
      return StoreOutcome::Collided;
    }
    return StoreOutcome::Failed;
  }
}

namespace {

// A step as stored: its duration and its distinct answers, in order.
using StoredStepType = std::pair<std::int32_t, std::set<std::string>>;

// Keyed by step id: a step id given twice keeps only its last entry, which is why RepeatsAct also
// compares the step counts.
std::map<std::string, StoredStepType> StepsAsStored(const QuizaTestPassStepExtArrayClass& steps) {
  std::map<std::string, StoredStepType> result;
  for (const QuizaTestPassStepExtClass& step : steps) {
    // Answers become a set, so order and duplicates are ignored, as the stored rows were
    // deduplicated.
    result[step.StepId] = {step.Duration,
                           std::set<std::string>(step.AnswerIds.begin(), step.AnswerIds.end())};
  }
  return result;
}

// Only id and value are compared; the scale bounds stored beside them are not.
std::map<std::string, std::int32_t> RatingsAsStored(
    const QuizaTestCalcRatingResultArrayClass& ratings) {
  std::map<std::string, std::int32_t> result;
  for (const QuizaTestCalcRatingResultClass& rating : ratings) {
    result[rating.RatingId] = rating.Value;
  }
  return result;
}

}  // namespace

std::int32_t TQuizaServDataModule::FindRepeatedAct(
    const platform::db::DateTime& DateTime, const std::string& PersonId, const std::string& TestId,
    const std::string& TestContentVer, std::int32_t Duration,
    const QuizaTestCalcRatingResultArrayClass& ratings, const QuizaTestPassStepExtArrayClass& steps,
    QuizaActRepeatType& Repeat) {
  // Candidates have the same duration and version and a time from DateTime minus the window up to
  // DateTime: a 60-second window at 10:00:30 covers 09:59:30 to 10:00:30.
  QZActRepeatQuery.SetParam("PersonIdParam", PersonId);
  QZActRepeatQuery.SetParam("TestIdParam", TestId);
  QZActRepeatQuery.SetParam("FromParam", DateTime.AddSeconds(-Repeat.WindowSeconds));
  QZActRepeatQuery.SetParam("ToParam", DateTime);
  QZActRepeatQuery.SetParam("DurationParam", Duration);
  QZActRepeatQuery.SetParam("TestContentVerParam", TestContentVer);
  // The numbers are gathered and the dataset released at the block's end, before any candidate is
  // loaded.
  std::vector<std::int32_t> Candidates;
  {
    Dataset rows = QZActRepeatQuery.Open();
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const std::int64_t Act = rows.Get(std::size_t{0}).AsInteger();
      // Non-positive or out-of-range numbers are skipped, because 0 means that none was found.
      if (Act > 0 && Act <= std::numeric_limits<std::int32_t>::max()) {
        Candidates.push_back(static_cast<std::int32_t>(Act));
      }
    }
  }
  for (const std::int32_t Act : Candidates) {
    if (RepeatsAct(Act, DateTime, PersonId, TestId, TestContentVer, Duration, ratings, steps,
                   Repeat)) {
      return Act;
    }
  }
  // No candidate matched: StoreOnce then writes a new act.
  return 0;
}

// True when stored act Latest has the same version and duration, a time within the window before
// DateTime, and the same ratings and steps; Repeat.DateTime is then set to its stored time.
bool TQuizaServDataModule::RepeatsAct(std::int32_t Latest, const platform::db::DateTime& DateTime,
                                      const std::string& PersonId, const std::string& TestId,
                                      const std::string& TestContentVer, std::int32_t Duration,
                                      const QuizaTestCalcRatingResultArrayClass& ratings,
                                      const QuizaTestPassStepExtArrayClass& steps,
                                      QuizaActRepeatType& Repeat) {
  platform::db::DateTime storedTime;
  std::string storedVersion;
  std::int32_t storedDuration = 0;
  QuizaTestCalcRatingResultArrayClass storedRatings;
  QuizaTestPassStepExtArrayClass storedSteps;
  // The head alone first: a new run nearly always differs there, and its store then reads one
  // row instead of the whole act.
  const auto headRepeats = [&] {
    return storedVersion == TestContentVer && storedDuration == Duration &&
           storedTime <= DateTime && DateTime <= storedTime.AddSeconds(Repeat.WindowSeconds);
  };
  if (!LoadTestAct(PersonId, TestId, Latest, storedTime, storedVersion, storedDuration,
                   storedRatings, storedSteps, false) ||
      !headRepeats()) {
    return false;
  }
  // LoadTestAct resets every output and reads the head again, so the head is checked once more on
  // the values of this second read.
  if (!LoadTestAct(PersonId, TestId, Latest, storedTime, storedVersion, storedDuration,
                   storedRatings, storedSteps, true)) {
    return false;
  }
  // The size check catches what the maps merge: steps s1, s1 against stored s1 can give equal
  // maps, but the counts 2 and 1 differ.
  if (!headRepeats() || steps.size() != storedSteps.size() ||
      RatingsAsStored(ratings) != RatingsAsStored(storedRatings) ||
      StepsAsStored(steps) != StepsAsStored(storedSteps)) {
    return false;
  }
  Repeat.DateTime = storedTime;
  return true;
}

// Values holds rows laid out Width values each; values past the last whole row are dropped by the
// division. With a limit of 100 and 250 rows, three statements write 100, 100 and 50 rows.
void TQuizaServDataModule::InsertRows(const char* Table, const char* Columns, std::size_t Width,
                                      std::vector<Value> Values) {
  const std::size_t total = Values.size() / Width;
  for (std::size_t from = 0; from < total; from += MaxRowsPerStatement) {
    const std::size_t rows = std::min(MaxRowsPerStatement, total - from);
    std::string sql = std::string("insert into ") + Table + " (" + Columns + ") values " +
                      RowMarkers(rows, Width);
    // Keyed by the whole SQL text, so each table and row count gets one statement, reused by every
    // later batch of that size.
    auto found = RowInserts.find(sql);
    if (found == RowInserts.end()) {
      found = RowInserts.emplace(sql, platform::db::Query(MainConnection, sql)).first;
      found->second.SetKeepPrepared(true);
    }
    platform::db::Query& insert = found->second;
    // Each batch's values are moved out of the by-value vector, not copied.
    const auto first = Values.begin() + static_cast<std::ptrdiff_t>(from * Width);
    insert.SetParams(std::vector<Value>(
        std::make_move_iterator(first),
        std::make_move_iterator(first + static_cast<std::ptrdiff_t>(rows * Width))));
    // A count other than the batch's rows throws, and StoreOnce rolls the whole act back.
    if (insert.Execute() != static_cast<long>(rows)) {
      throw std::runtime_error(std::string("rows not written into ") + Table);
    }
  }
}

// True only when the count is above zero; any error gives false.
bool TQuizaServDataModule::ActExists(const std::string& PersonId, const std::string& TestId,
                                     std::int32_t ActId) {
  try {
    SetActKey(QZActExistsQuery, PersonId, TestId, ActId);
    Dataset rows = QZActExistsQuery.Open();
    rows.First();
    return !rows.Eof() && rows.Get(std::size_t{0}).AsInteger() > 0;
  } catch (...) {
    return false;
  }
}

bool TQuizaServDataModule::LoadTestAct(const std::string& PersonId, const std::string& TestId,
                                       std::int32_t ActId, platform::db::DateTime& DateTime,
                                       std::string& TestContentVer, std::int32_t& Duration,
                                       QuizaTestCalcRatingResultArrayClass& ratings,
                                       QuizaTestPassStepExtArrayClass& steps, bool full) {
  // Outputs are reset first: a missing act leaves the current time, an empty version, zero
  // duration and empty lists. A failure in mid-read can leave the ratings or steps read so far.
  DateTime = platform::db::DateTime::Now();
  TestContentVer.clear();
  Duration = 0;
  ratings.clear();
  steps.clear();
  try {
    auto setKey = [&](platform::db::Query& query) {
      query.SetParam("Person_Id", PersonId);
      query.SetParam("Test_Id", TestId);
      query.SetParam("Act_Id", ActId);
    };
    setKey(QZActSelectQuery);
    Dataset act = QZActSelectQuery.Open();
    act.First();
    if (act.Eof()) {
      return false;
    }
    DateTime = act.AsDateTime("Act_DateTime");
    // A NULL or out-of-range duration makes the whole act unreadable.
    if (!ReadInt32(Duration, act, "Act_Duration")) {
      return false;
    }
    TestContentVer = act.AsString("Test_ContentVer");
    // With full false only the head row is read.
    if (!full) {
      return true;
    }

    setKey(QZActResultSelectQuery);
    Dataset results = QZActResultSelectQuery.Open();
    for (results.First(); !results.Eof(); results.Next()) {
      // Only the id and value are read back; the stored bounds are not.
      QuizaTestCalcRatingResultClass rating(results.AsString("TestRating_Id"));
      if (!ReadInt32(rating.Value, results, "ActRating_Value")) {
        return false;
      }
      ratings.push_back(std::move(rating));
    }

    setKey(QZActStepSelectQuery);
    Dataset stepRows = QZActStepSelectQuery.Open();
    for (stepRows.First(); !stepRows.Eof(); stepRows.Next()) {
      QuizaTestPassStepExtClass step;
      step.StepId = stepRows.AsString("TestStep_Id");
      if (!ReadInt32(step.Duration, stepRows, "TestStep_Duration")) {
        return false;
      }
      // One answer query per step row, bound to the act's key and this step's id.
      setKey(QZActStepAnswerSelectQuery);
      QZActStepAnswerSelectQuery.SetParam("TestStep_Id", step.StepId);
      Dataset answers = QZActStepAnswerSelectQuery.Open();
      for (answers.First(); !answers.Eof(); answers.Next()) {
        step.AnswerIds.push_back(answers.AsString("TestStepAnswer_Id"));
      }
      steps.push_back(std::move(step));
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Creates the module on first use, then forwards; false when it cannot be created.
bool StoreTestAct(std::int32_t& ActId, const platform::db::DateTime& DateTime,
                  const std::string& PersonId, const std::string& TestId,
                  const std::string& TestContentVer, std::int32_t Duration,
                  const QuizaTestCalcRatingResultArrayClass& ratings,
                  const QuizaTestPassStepExtArrayClass& steps,
                  const std::function<bool(std::int32_t)>& beforeCommit,
                  QuizaActRepeatType* Repeat) {
  return EnsureModule() &&
         QuizaServDataModule->StoreTestAct(ActId, DateTime, PersonId, TestId, TestContentVer,
                                           Duration, ratings, steps, beforeCommit, Repeat);
}

bool LoadTestAct(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                 platform::db::DateTime& DateTime, std::string& TestContentVer,
                 std::int32_t& Duration, QuizaTestCalcRatingResultArrayClass& ratings,
                 QuizaTestPassStepExtArrayClass& steps, bool full) {
  return EnsureModule() &&
         QuizaServDataModule->LoadTestAct(PersonId, TestId, ActId, DateTime, TestContentVer,
                                          Duration, ratings, steps, full);
}

bool LoadTestActFull(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                     platform::db::DateTime& DateTime, std::string& TestContentVer,
                     std::int32_t& Duration, QuizaTestCalcRatingResultArrayClass& ratings,
                     QuizaTestPassStepExtArrayClass& steps) {
  return LoadTestAct(PersonId, TestId, ActId, DateTime, TestContentVer, Duration, ratings, steps,
                     true);
}

// Reads the head alone and keeps only the version; the other outputs are discarded.
bool LoadTestActInfo(const std::string& PersonId, const std::string& TestId, std::int32_t ActId,
                     std::string& TestContentVer) {
  platform::db::DateTime dateTime;
  std::int32_t duration = 0;
  QuizaTestCalcRatingResultArrayClass ratings;
  QuizaTestPassStepExtArrayClass steps;
  return LoadTestAct(PersonId, TestId, ActId, dateTime, TestContentVer, duration, ratings, steps,
                     false);
}
