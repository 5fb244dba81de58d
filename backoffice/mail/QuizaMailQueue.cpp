/*
 * Queues e-mail notices into QZ_MailMess in bulk. QueueMailMessages opens or joins a transaction,
 * locks the table on PostgreSQL and reads the waiting notices that would duplicate entries of the
 * list. It skips those and any repeats within the list. Each new notice gets its key from
 * SubIdDrawer, made of a second and a random number free in it. The rows go out in multi-row
 * inserts of up to kRowsPerInsert. QueuePlanMails turns a plan's test and person pairs into
 * notices of the plan model.
 */
#include "backoffice/mail/QuizaMailQueue.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_set>

#include "core/QuizaMainDataModule.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/PlannerStatistics.h"
#include "platform/db/Query.h"

namespace {

using platform::db::Connection;
using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::DbError;
using platform::db::Query;
using platform::db::Value;

// Rows per insert statement: seven values each, well inside every engine's parameter limit.
constexpr std::size_t kRowsPerInsert = 100;
// MailMess_SubId is a pseudo-random number 0 ... 32767.
constexpr int kSubIdCount = 32768;

// Throws DbError rather than dereferencing a missing main data module.
Connection& MainConn() {
  if (QuizaMainDataModule == nullptr)
    throw DbError("No database connection");
  return QuizaMainDataModule->MainConnection;
}

// Maps the empty test id and, below, plan -1 to NULL for the insert.
Value TestValue(const std::string& TestId) {
  return TestId.empty() ? Value() : Value(TestId);
}
Value PlanValue(int PlanId) {
  return PlanId == -1 ? Value() : Value(PlanId);
}

using NoticeKey = std::tuple<std::string, std::string, int>;

// Builds a key comparable with a list entry: a NULL test reads as an empty string and a NULL plan
// as -1. For example, person "A" with a NULL test and plan 5 gives ("A", "", 5).
NoticeKey KeyOf(const Value& Person, const Value& Test, const Value& Plan) {
  return {Person.AsString(), Test.IsNull() ? std::string() : Test.AsString(),
          Plan.IsNull() ? -1 : static_cast<int>(Plan.AsInteger())};
}

// The waiting notices of the model that equal one of the list's, read per plan (or, without a
// plan, per employee) instead of per notice.
std::set<NoticeKey> WaitingNotices(Connection& Conn, int Model,
                                   const std::vector<QuizaMailNotice>& Notices) {
  // The list is grouped first so each plan and each plan-less person is queried once. For example,
  // 1000 notices spread over 2 plans make two queries. Extra waiting rows that are not in the list
  // do no harm, because only list entries are looked up.
  std::set<NoticeKey> Waiting;
  std::set<int> Plans;
  std::set<std::string> PlanlessPersons;
  for (const QuizaMailNotice& Notice : Notices) {
    if (Notice.PlanId == -1)
      PlanlessPersons.insert(Notice.PersonId);
    else
      Plans.insert(Notice.PlanId);
  }
  const auto Collect = [&Waiting](Query& Q) {
    const Dataset Rows = Q.Open();
    for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row)
      Waiting.insert(KeyOf(Rows.ValueAt(Row, 0), Rows.ValueAt(Row, 1), Rows.ValueAt(Row, 2)));
  };
  // MailMess_PassCode 0 is the waiting state.
  Query ByPlan(Conn,
               "select Person_Id, Test_Id, Plan_Id from QZ_MailMess where MailMess_PassCode = 0 "
               "and Plan_Id = ? and MailMess_Model = ?");
  for (const int Plan : Plans) {
    ByPlan.SetParams({Plan, Model});
    Collect(ByPlan);
  }
  Query ByPerson(Conn,
                 "select Person_Id, Test_Id, Plan_Id from QZ_MailMess where Person_Id = ? and "
                 "Plan_Id is NULL and MailMess_PassCode = 0 and MailMess_Model = ?");
  for (const std::string& Person : PlanlessPersons) {
    ByPerson.SetParams({Person, Model});
    Collect(ByPerson);
  }
  return Waiting;
}

// Draws the keys of new notices: the second of queueing and a random number not taken in it.
// Called while the table is locked, so the numbers read as free stay free.
class SubIdDrawer {
 public:
  // Starts at the current second, loading the numbers already stored under it.
  explicit SubIdDrawer(Connection& Conn)
      : Taken_(Conn, "select MailMess_SubId from QZ_MailMess where MailMess_DateTime = ?") {
    Load(DateTime::Now());
  }

  std::pair<DateTime, int> Next() {
    // A second whose numbers are all taken: the notice goes to the next one.
    while (Used_.size() >= static_cast<std::size_t>(kSubIdCount))
      Load(Stamp_.AddSeconds(1));
    // Draws again until a number not yet in Used_ comes up. The insert marks it as taken, so later
    // calls in the same batch never repeat it.
    int SubId = std::rand() % kSubIdCount;
    while (!Used_.insert(SubId).second)
      SubId = std::rand() % kSubIdCount;
    return {Stamp_, SubId};
  }

 private:
  // Switching to a new second forgets the old numbers and reads those already stored for the new
  // one.
  void Load(const DateTime& Stamp) {
    Stamp_ = Stamp;
    Used_.clear();
    Taken_.SetParams({Stamp_});
    const Dataset Rows = Taken_.Open();
    for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row)
      Used_.insert(static_cast<int>(Rows.ValueAt(Row, 0).AsInteger()));
  }

  Query Taken_;
  DateTime Stamp_;
  std::unordered_set<int> Used_;
};

// Sends the rows in chunks of kRowsPerInsert, reusing the prepared statement while the chunk size
// is unchanged. For example, 250 rows give chunks of 100, 100 and 50, which need two statements.
// Each row must hold seven values in column order.
void InsertNotices(Connection& Conn, const std::vector<std::vector<Value>>& Rows) {
  const std::string Head =
      "insert into QZ_MailMess (  MailMess_DateTime,  MailMess_SubId,  MailMess_Model,  "
      "MailMess_PassCode,  Person_Id,  Test_Id,  Plan_Id ) values ";
  Query Insert;
  std::size_t Prepared = 0;
  for (std::size_t First = 0; First < Rows.size(); First += kRowsPerInsert) {
    const std::size_t Count = std::min(kRowsPerInsert, Rows.size() - First);
    if (Count != Prepared) {
      std::string Sql = Head;
      for (std::size_t Row = 0; Row < Count; ++Row)
        Sql += Row == 0 ? "(?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?)";
      Insert = Query(Conn, Sql);
      Prepared = Count;
    }
    std::vector<Value> Values;
    Values.reserve(Count * 7);
    for (std::size_t Row = First; Row < First + Count; ++Row)
      Values.insert(Values.end(), Rows[Row].begin(), Rows[Row].end());
    Insert.SetParams(std::move(Values));
    // Each insert must report exactly Count new rows; otherwise the whole call fails and is rolled
    // back.
    if (Insert.Execute() != static_cast<long>(Count))
      throw std::runtime_error("Error insert into QZ_MailMess");
  }
}

}  // namespace

void QueueMailMessages(int Model, const std::vector<QuizaMailNotice>& Notices) {
  if (Notices.empty())
    return;
  Connection& Conn = MainConn();
  // Own is true only when this call began the transaction, and only then does the call commit or
  // roll back.
  const bool Own = !Conn.InTransaction();
  if (Own)
    Conn.BeginTransaction();
  try {
    // SQLite's write transaction holds the lock already; on PostgreSQL a second writer of the
    // table waits here until this transaction ends (readers do not).
    if (Conn.engine() == platform::db::Engine::PostgreSQL)
      Conn.ExecuteDirect("LOCK TABLE QZ_MailMess IN SHARE ROW EXCLUSIVE MODE");
    // Read after the lock, so no other writer can add a waiting duplicate between this check and
    // the insert.
    std::set<NoticeKey> Queued = WaitingNotices(Conn, Model, Notices);
    SubIdDrawer Keys(Conn);
    std::vector<std::vector<Value>> Rows;
    for (const QuizaMailNotice& Notice : Notices) {
      // The insert into Queued skips both the notices already waiting and the repeats earlier in
      // the same list.
      if (!Queued.insert({Notice.PersonId, Notice.TestId, Notice.PlanId}).second)
        continue;
      const auto [Stamp, SubId] = Keys.Next();
      Rows.push_back({Stamp, SubId, Model, MailMessPassWaiting, Notice.PersonId,
                      TestValue(Notice.TestId), PlanValue(Notice.PlanId)});
    }
    InsertNotices(Conn, Rows);
    if (Own)
      Conn.Commit();
  } catch (...) {
    if (Own && Conn.InTransaction())
      Conn.Rollback();
    throw;
  }
  // Statistics are refreshed only after a committed batch of this call's own that has at least 100
  // notices.
  if (Own && Notices.size() >= kRowsPerInsert)
    platform::db::RefreshPlannerStatistics(Conn);
}

void QueuePlanMails(int PlanId,
                    const std::vector<std::pair<std::string, std::string>>& TestPersonPairs) {
  std::vector<QuizaMailNotice> Notices;
  Notices.reserve(TestPersonPairs.size());
  // Each pair is (test, person), reordered into the notice's person-first fields.
  for (const auto& [TestId, PersonId] : TestPersonPairs)
    Notices.push_back({PersonId, TestId, PlanId});
  QueueMailMessages(MailMessModelPlan, Notices);
}
