/*
 * Generates a company-sized database into an empty schema and describes the generated tests for
 * the test library. Each table gets a BulkInsert that collects rows and writes them as multi-row
 * inserts, one transaction per Flush. FillCompanyDatabase fills the tables in dependency order:
 * departments and positions, then employees with their access codes, then acts with their scale
 * values and steps, then plans with members and tests, then queued letters. Each master is flushed
 * before its details. CompanyTests rebuilds the same test ids, content versions, step counts and
 * scales that the act generator writes, so the two stay consistent.
 */
#include "bench/company/CompanyDatabase.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/db/Query.h"

namespace company_db {

namespace {

using platform::db::Connection;
using platform::db::DateTime;
using platform::db::Query;
using platform::db::Value;

// Bound values per insert statement, within SQLite's oldest limit (999).
constexpr std::size_t kValuesPerStatement = 200;
// Rows per transaction.
constexpr std::size_t kRowsPerTransaction = 50000;

const char* const kSurnames[] = {"Абрамов", "Белов",   "Воронов", "Гусев",   "Дмитриев",
                                 "Ёлкин",   "Ежов",    "Жуков",   "Зайцев",  "Иванов",
                                 "Козлов",  "Лебедев", "Морозов", "Новиков", "Орлов",
                                 "Петров",  "Романов", "Соколов", "Тихонов", "Яковлев"};
const char* const kNames[] = {"Алексей", "Борис", "Виктор", "Григорий", "Дмитрий",
                              "Евгений", "Иван",  "Кирилл", "Леонид",   "Михаил",
                              "Николай", "Олег",  "Павел",  "Роман",    "Сергей"};
const char* const kPatronymics[] = {"Александрович", "Борисович", "Викторович", "Иванович",
                                    "Петрович",      "Сергеевич", "Юрьевич"};

// Rows gathered for one table and written in multi-row inserts, a transaction per Flush; the
// caller flushes masters before their details.
class BulkInsert {
 public:
  BulkInsert(Connection& Conn, std::string Table, std::vector<std::string> Columns)
      : Conn_(Conn), Table_(std::move(Table)), Columns_(std::move(Columns)) {}
  void Add(std::vector<Value> Row) { Rows_.push_back(std::move(Row)); }
  std::size_t Pending() const { return Rows_.size(); }

  // Writes every pending row in one transaction and leaves the buffer empty, whether it succeeds
  // or throws; an empty buffer opens no transaction.
  void Flush() {
    if (Rows_.empty())
      return;
    // Rows per statement, chosen so that no statement binds more than 200 values. For example, 7
    // columns give 28 rows (196 values) and 10 columns give 20. A table with more than 200 columns
    // still gets one row per statement.
    const std::size_t PerStatement =
        std::max<std::size_t>(1, kValuesPerStatement / Columns_.size());
    Conn_.BeginTransaction();
    try {
      Query Insert;
      std::size_t Prepared = 0;
      for (std::size_t First = 0; First < Rows_.size(); First += PerStatement) {
        const std::size_t Count = std::min(PerStatement, Rows_.size() - First);
        // The statement is prepared again only when the row count changes. Every full chunk reuses
        // one prepared statement, and only a shorter last chunk costs a second prepare; 50 rows at
        // 28 a statement run as 28 and then 22.
        if (Count != Prepared) {
          Insert = Query(Conn_, Sql(Count));
          Prepared = Count;
        }
        std::vector<Value> Values;
        Values.reserve(Count * Columns_.size());
        // The values are moved out of Rows_, so the buffered rows are spent after this point and
        // must be cleared either way.
        for (std::size_t Row = First; Row < First + Count; ++Row)
          for (Value& V : Rows_[Row])
            Values.push_back(std::move(V));
        Insert.SetParams(std::move(Values));
        Insert.Execute();
      }
      Conn_.Commit();
    } catch (...) {
      // A failure rolls back whatever this Flush wrote and drops the pending rows before
      // rethrowing, so a retry starts from an empty buffer.
      if (Conn_.InTransaction())
        Conn_.Rollback();
      Rows_.clear();
      throw;
    }
    Rows_.clear();
  }

 private:
  // Builds one insert text with Count placeholder groups; columns a and b with Count 2 give
  // "insert into T (a, b) values (?,?),(?,?)".
  std::string Sql(std::size_t Count) const {
    std::string Names;
    std::string Marks = "(";
    for (std::size_t I = 0; I < Columns_.size(); ++I) {
      Names += (I ? ", " : "") + Columns_[I];
      Marks += I ? ",?" : "?";
    }
    Marks += ")";
    std::string Text = "insert into " + Table_ + " (" + Names + ") values ";
    for (std::size_t Row = 0; Row < Count; ++Row)
      Text += (Row ? "," : "") + Marks;
    return Text;
  }

  Connection& Conn_;
  std::string Table_;
  std::vector<std::string> Columns_;
  std::vector<std::vector<Value>> Rows_;
};

// Tests whose index is a multiple of 4 have one scale and four steps, and the rest have two scales
// and five steps. Over 16 tests used evenly this gives 1.75 scale values an act. CompanyTests
// relies on the same two functions.
int ScaleCount(int Test) {
  return Test % 4 == 0 ? 1 : 2;
}
int StepCount(int Test) {
  return Test % 4 == 0 ? 4 : 5;
}

}  // namespace

// Zero-padded to nine digits; index 42 gives "E000000042".
std::string PersonId(int Index) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "E%09d", Index);
  return Text;
}

// A fixed prefix followed by eight hexadecimal digits of a constant plus the index, so each index
// below the constant's headroom gets its own id.
std::string TestId(int Index) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "6578F3B2%08X", 0xA0000000u + static_cast<unsigned>(Index));
  return Text;
}

std::string TestContentVer(int Index) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "6578F3B3%08X", 0xB0000000u + static_cast<unsigned>(Index));
  return Text;
}

// Departments and positions come first because employees refer to them by the "D<n>" and "W<n>"
// ids built here.
void FillCompanyDatabase(Connection& Conn, const CompanySize& Size) {
  const int Deps = 50;
  const int Positions = 100;
  {
    BulkInsert Dep(Conn, "QZ_PDep", {"Person_Dep", "PersonDep_Name"});
    for (int D = 0; D < Deps; ++D)
      Dep.Add({"D" + std::to_string(D), "Отдел " + std::to_string(D + 1)});
    BulkInsert Pos(Conn, "QZ_PWPos", {"Person_WPos", "PersonWPos_Name"});
    for (int W = 0; W < Positions; ++W)
      Pos.Add({"W" + std::to_string(W), "Должность " + std::to_string(W + 1)});
    Dep.Flush();
    Pos.Flush();
  }
  {
    BulkInsert Person(
        Conn, "QZ_Person",
        {"Person_Id", "Person_TNum", "Person_FullName", "Person_Dep", "Person_WPos", "Person_BDate",
         "Person_Gender", "Person_Grade", "Person_Status", "Person_EMail"});
    BulkInsert Auth(Conn, "QZ_PersonAuth", {"Person_Id", "PersonAuth_Code"});
    for (int P = 0; P < Size.Employees; ++P) {
      // Surname, first name and patronymic cycle at different rates: surnames change every
      // employee, names every 20 and patronymics every 300. Full names repeat only after 2,100
      // employees; employee 20, for example, gets the first surname and the second name.
      const std::string Name =
          std::string(kSurnames[P % std::size(kSurnames)]) + " " +
          kNames[(P / std::size(kSurnames)) % std::size(kNames)] + " " +
          kPatronymics[(P / (std::size(kSurnames) * std::size(kNames))) % std::size(kPatronymics)];
      // Birth days run only 1 to 28 so that every month gives a valid date. Every third employee
      // is "F", and grades run 1 to 5.
      Person.Add({PersonId(P), std::to_string(100000 + P), Name, "D" + std::to_string(P % Deps),
                  "W" + std::to_string(P % Positions),
                  DateTime{1960 + P % 40, 1 + P % 12, 1 + P % 28}, P % 3 == 0 ? "F" : "M",
                  1 + P % 5, "WORK", "e" + std::to_string(P) + "@example.com"});
      char Code[16];
      std::snprintf(Code, sizeof Code, "%08X", 0x10000000u + static_cast<unsigned>(P) * 7919u);
      Auth.Add({PersonId(P), std::string(Code)});
      // Employees and their access codes are flushed together every 50,000 employees, person
      // before access record, so a transaction never holds more than that.
      if (Person.Pending() >= kRowsPerTransaction) {
        Person.Flush();
        Auth.Flush();
      }
    }
    Person.Flush();
    Auth.Flush();
  }
  {
    BulkInsert Act(
        Conn, "QZ_Act",
        {"Person_Id", "Test_Id", "Act_Id", "Act_DateTime", "Act_Duration", "Test_ContentVer"});
    BulkInsert Result(Conn, "QZ_ActResult",
                      {"Person_Id", "Test_Id", "Act_Id", "TestRating_Id", "ActRating_Value",
                       "ActRating_MinValue", "ActRating_MaxValue"});
    BulkInsert Step(Conn, "QZ_ActStep",
                    {"Person_Id", "Test_Id", "Act_Id", "TestStep_Id", "TestStep_Duration"});
    const DateTime Start{2024, 1, 9, 8, 0, 0};
    // Acts cycle first over employees, then over tests, and only then raise the act number. With
    // 10,000 employees and 16 tests, Round is 160,000, and K = 170,000 gives employee 0, test 1,
    // act 2.
    const long long Round = static_cast<long long>(Size.Employees) * Size.Tests;
    for (int K = 0; K < Size.Acts; ++K) {
      const int P = K % Size.Employees;
      const int T = (K / Size.Employees) % Size.Tests;
      const int ActId = static_cast<int>(K / Round) + 1;
      const std::string Person = PersonId(P);
      const std::string Test = TestId(T);
      // Acts are spaced 293 seconds apart from the fixed start, and each lasts 60 to 959 seconds.
      Act.Add({Person, Test, ActId, Start.AddSeconds(K * 293LL), 60 + K % 900, TestContentVer(T)});
      for (int R = 0; R < ScaleCount(T); ++R)
        Result.Add({Person, Test, ActId, "R" + std::to_string(R + 1), (K * 7 + R) % 11, 0, 10});
      for (int S = 0; S < StepCount(T); ++S)
        Step.Add({Person, Test, ActId, std::to_string(S + 1), 5 + (K + S) % 50});
      // The step table, the largest of the three, decides when to flush, and acts go before their
      // results and steps. The last act also flushes, so nothing stays pending after the loop.
      if (Step.Pending() >= kRowsPerTransaction || K + 1 == Size.Acts) {
        Act.Flush();
        Result.Flush();
        Step.Flush();
      }
    }
  }
  {
    BulkInsert Plan(Conn, "QZ_Plan",
                    {"Plan_Id", "Plan_FromDateTime", "Plan_ToDateTime", "Plan_Text"});
    BulkInsert Member(Conn, "QZ_PlanPerson", {"Plan_Id", "Person_Id"});
    BulkInsert PlanTest(Conn, "QZ_PlanTest", {"Plan_Id", "Test_Id"});
    const DateTime Now = DateTime::Now();
    int Left = Size.Memberships;
    for (int Id = 1; Id <= Size.Plans; ++Id) {
      // A quarter of the plans are running now; the others ended.
      const bool Running = Id % 4 == 1;
      const DateTime From = Now.AddSeconds(Running ? -30LL * 86400 : -400LL * 86400 + Id * 86400LL);
      const DateTime To = From.AddSeconds(Running ? 60LL * 86400 : 30LL * 86400);
      Plan.Add({Id, From, To, "План " + std::to_string(Id)});
      // Plan 1 takes everyone, up to the remaining budget. Each later plan takes an even share of
      // what is left over the plans still to come, capped at the employee count. With the
      // defaults, plan 1 takes 10,000, leaving 44,000, and plan 2 takes 44,000 / 39 = 1,128.
      int Members;
      if (Id == 1)
        Members = std::min(Size.Employees, Left);
      else
        Members = Left / (Size.Plans - Id + 1);
      Members = std::min(Members, Size.Employees);
      Left -= Members;
      // Members are a consecutive run of employees that wraps around; each later plan starts its
      // run at a different offset.
      const int FirstMember = Id == 1 ? 0 : (Id * 251) % Size.Employees;
      for (int M = 0; M < Members; ++M)
        Member.Add({Id, PersonId((FirstMember + M) % Size.Employees)});
      // Each plan gets two tests, five apart in index, both wrapped by the test count.
      for (int T = 0; T < 2; ++T)
        PlanTest.Add({Id, TestId((Id + T * 5) % Size.Tests)});
    }
    Plan.Flush();
    Member.Flush();
    PlanTest.Flush();
  }
  {
    BulkInsert Mail(Conn, "QZ_MailMess",
                    {"MailMess_DateTime", "MailMess_SubId", "MailMess_Model", "MailMess_PassCode",
                     "Person_Id", "Test_Id", "Plan_Id"});
    const DateTime Start = DateTime::Now().AddSeconds(-20LL * 86400);
    for (int L = 0; L < Size.QueuedLetters; ++L) {
      // Letters are spread over plans 2 to Plans, so plan 1 gets none.
      const int Plan = 2 + L % (Size.Plans > 1 ? Size.Plans - 1 : 1);
      // A hundred letters share each second of the timestamp, and their sub-ids are 300 apart.
      Mail.Add({Start.AddSeconds(L / 100), (L % 100) * 300 + L % 7, 21, 0,
                PersonId((L * 37) % Size.Employees), TestId(L % Size.Tests), Plan});
    }
    Mail.Flush();
  }
  // A database in use has its statistics (SQLite gathers them only when told) and, on PostgreSQL,
  // has been vacuumed by autovacuum: its rows' hint bits and the visibility map are set. Without
  // that the first reader writes the hint bits of a million new rows, and autovacuum starts on
  // the new tables at a moment of its own, perhaps in the middle of a measurement.
  if (Conn.engine() == platform::db::Engine::PostgreSQL)
    Conn.ExecuteDirect("VACUUM ANALYZE");
  else
    Conn.ExecuteDirect("ANALYZE");
}

// Each entry carries the same id, content version, step count and scales R1, R2, … (range 0 to 10)
// that FillCompanyDatabase writes for that test index.
QuizaListClass CompanyTests(const CompanySize& Size) {
  QuizaListClass Tests;
  for (int T = 0; T < Size.Tests; ++T) {
    QuizaListEntryClass Entry;
    Entry.TestHeader.TestId = TestId(T);
    Entry.TestHeader.TestContentVer = TestContentVer(T);
    Entry.TestHeader.TestDesc = "Тест " + std::to_string(T + 1);
    Entry.TestHeader.StepCount = StepCount(T);
    for (int R = 0; R < ScaleCount(T); ++R) {
      QuizaListTestRatingClass Rating;
      Rating.RatingId = "R" + std::to_string(R + 1);
      Rating.RatingDesc = "Шкала " + std::to_string(R + 1);
      Rating.RatingMinValue = 0;
      Rating.RatingMaxValue = 10;
      Entry.TestHeader.Ratings.push_back(Rating);
    }
    Entry.FileName =
        "Test_" + Entry.TestHeader.TestId + "_" + Entry.TestHeader.TestContentVer + ".xml";
    Tests.push_back(std::move(Entry));
  }
  return Tests;
}

}  // namespace company_db
