#include "tests/backoffice/OtherSystemCompany.h"

#include "platform/db/Query.h"

namespace backoffice_test {

const std::string& OtherSystemCompany::LongText() {
  static const std::string Text = "длинный текст из другой системы, 40 симв";
  return Text;
}

const std::vector<std::string>& OtherSystemCompany::Values() {
  static const std::vector<std::string> Stored = {
      "5", "9", "10", "nan", "abc", "1a", "9200000000000000000", LongText()};
  return Stored;
}

void OtherSystemCompany::Add(platform::db::Connection& Conn, bool SQLite, const std::string& Dep,
                             const std::string& TestId, const std::string& RatingId) {
  if (!SQLite) {
    Conn.ExecuteDirect("alter table QZ_Person alter column Person_Grade type text");
    if (!TestId.empty())
      Conn.ExecuteDirect("alter table QZ_ActResult alter column ActRating_Value type text");
  }
  for (std::size_t K = 0; K < Values().size(); ++K) {
    const std::string Id = "X" + std::to_string(K + 1);
    const std::string Name = K > 0 ? "Сотрудник " + Id : SQLite ? BadName : "Другой Иван";
    platform::db::Query Person(Conn,
                               "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                               "Person_Dep, Person_Grade) values (?, ?, ?, ?, ?)");
    Person.SetParams({Id, "N" + Id, Name, Dep, Values()[K]});
    Person.Execute();
    if (TestId.empty())
      continue;
    const int Act = static_cast<int>(K) + 1;
    platform::db::Query A(Conn,
                          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                          "Act_Duration, Test_ContentVer) values (?, ?, ?, ?, 60, 'v1')");
    A.SetParams({Id, TestId, Act, platform::db::DateTime{2026, 2, Act, 9, 0, 0}});
    A.Execute();
    platform::db::Query R(Conn,
                          "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
                          "ActRating_Value, ActRating_MinValue, ActRating_MaxValue) "
                          "values (?, ?, ?, ?, ?, 0, 10)");
    R.SetParams({Id, TestId, Act, RatingId, Values()[K]});
    R.Execute();
  }
}

}  // namespace backoffice_test
