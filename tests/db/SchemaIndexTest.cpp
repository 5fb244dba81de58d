// The queries of the employee page, the plan card, the "by tests" window and the notice queue
// find their rows through an index on both engines, instead of reading the whole table.
#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class SchemaIndexes : public quiza_test::ConnectedDatabaseTest {
 protected:
  // The engine's plan of the statement, all lines in one text, in lower case.
  std::string PlanOf(const std::string& sql) {
    std::string explain;
    if (GetParam() == DbEngine::SQLite) {
      explain = "EXPLAIN QUERY PLAN " + sql;
    } else {
      // Any plan that can avoid reading the whole table does.
      c_->ExecuteDirect("SET enable_seqscan = off");
      explain = "EXPLAIN " + sql;
    }
    const Dataset rows = Query(*c_, explain).Open();
    std::string text;
    for (std::size_t r = 0; r < rows.RecordCount(); ++r)
      for (std::size_t f = 0; f < rows.FieldCount(); ++f)
        text += rows.ValueAt(r, f).AsString() + "\n";
    for (char& ch : text)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
  }
};

TEST_P(SchemaIndexes, QueriesByEmployeeTestAndScaleUseAnIndex) {
  const struct {
    const char* query;
    const char* index;
  } cases[] = {
      // The employee page and card: the waiting plans of one employee.
      {"select * from QZ_PersonPlanWait where Person_Id = 'E1'", "qz_planperson_person"},
      // The "by tests" window and the analysis filter: scales and versions of one test.
      {"select Test_Id, TestRating_Id, COUNT(*) from QZ_ActResult where Test_Id = 'T1' "
       "group by Test_Id, TestRating_Id",
       "qz_actresult_testrating"},
      {"select distinct Test_Id, Test_ContentVer from QZ_Act where Test_Id = 'T1'", "qz_act_test"},
      // Queueing notices: a waiting notice of the employee, the waiting notices of a plan.
      {"select COUNT(*) from QZ_MailMess where MailMess_Model = 21 and MailMess_PassCode = 0 "
       "and Person_Id = 'E1' and Test_Id = 'T1' and Plan_Id = 5",
       "qz_mailmess_"},
      {"select Person_Id, Test_Id from QZ_MailMess where MailMess_PassCode = 0 and Plan_Id = 5",
       "qz_mailmess_passcode"},
  };
  for (const auto& c : cases)
    EXPECT_NE(PlanOf(c.query).find(c.index), std::string::npos) << c.query << "\n"
                                                                << PlanOf(c.query);
}

INSTANTIATE_TEST_SUITE_P(Db, SchemaIndexes, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
