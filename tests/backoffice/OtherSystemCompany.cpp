/*
 * Fills a database with people, and optionally test results, whose grade and rating values are
 * text another system might store: numbers, non-numbers, numbers written oddly, and long strings.
 * Add inserts people X1 to X8 and AddMore inserts people Y1 to Y14. Each person gets one act and
 * one rating result for TestId and RatingId, or just a QZ_Person row when TestId is empty. ReadAs
 * gives the expected reading of a stored value as "value|number" or "value|text".
 */
#include "tests/backoffice/OtherSystemCompany.h"

#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

#include <utility>

namespace backoffice_test {

const std::string& OtherSystemCompany::LongText() {
  static const std::string Text = "длинный текст из другой системы, 40 симв";
  return Text;
}

const std::vector<std::string>& OtherSystemCompany::Values() {
  // Value K goes to person X(K+1) both as Person_Grade and as the rating value.
  static const std::vector<std::string> Stored = {
      "5", "9", "10", "nan", "abc", "1a", "9200000000000000000", LongText()};
  return Stored;
}

const std::vector<std::string>& OtherSystemCompany::MoreValues() {
  // Value K goes to person Y(K+1). The last value is a 5000-character string.
  static const std::vector<std::string> Stored = {
      "inf", "-inf", "007x", " 5",  "5 ",  "+5", "0x10",
      "1e3", "3.5",  "",     "005", "5.0", "-0", std::string(5000, 'w')};
  return Stored;
}

const std::vector<std::string>& OtherSystemCompany::MoreNames() {
  // One name per MoreValues entry. The first four names carry a line break, a tab, and two
  // identical names for Y3 and Y4.
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> Made;
    for (std::size_t K = 0; K < MoreValues().size(); ++K)
      Made.push_back("Сотрудник Y" + std::to_string(K + 1));
    Made[0] = "Строка\r\nвторая";
    Made[1] = "Имя\tс табуляцией";
    Made[2] = "Тёзка Иван";
    Made[3] = "Тёзка Иван";
    return Made;
  }();
  return Names;
}

std::string OtherSystemCompany::ReadAs(bool SQLite, const std::string& Stored) {
  // On SQLite, these six texts read as numbers, for example "1e3" gives "1000|number" and " 5"
  // gives "5|number". Anything else is decided by NumberInText as an integer, and when it finds
  // none the stored text is kept with "|text".
  if (SQLite) {
    for (const auto& [Text, Number] : std::vector<std::pair<std::string, std::string>>{
             {" 5", "5"}, {"5 ", "5"}, {"+5", "5"}, {"1e3", "1000"}, {"5.0", "5"}, {"005", "5"}})
      if (Stored == Text)
        return Number + "|number";
  }
  if (const auto Number = platform::db::NumberInText(platform::db::FieldType::Integer, Stored))
    return Number->AsString() + "|number";
  return Stored + "|text";
}

void OtherSystemCompany::AddMore(platform::db::Connection& Conn, bool SQLite,
                                 const std::string& Dep, const std::string& TestId,
                                 const std::string& RatingId) {
  for (std::size_t K = 0; K < MoreValues().size(); ++K) {
    const std::string Id = "Y" + std::to_string(K + 1);
    platform::db::Query Person(Conn,
                               "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                               "Person_Dep, Person_Grade) values (?, ?, ?, ?, ?)");
    // "3.5" is bound as a real number, and every other value is bound as text.
    const platform::db::Value Stored =
        MoreValues()[K] == "3.5" ? platform::db::Value(3.5) : platform::db::Value(MoreValues()[K]);
    Person.SetParams({Id, "N" + Id, MoreNames()[K], Dep, Stored});
    Person.Execute();
    if (TestId.empty())
      continue;
    // Act ids start at 101, clear of Add's ids 1 to 8. Act K is dated 1 to 14 March, by K.
    const int Act = static_cast<int>(K) + 101;
    platform::db::Query A(Conn,
                          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, "
                          "Act_Duration, Test_ContentVer) values (?, ?, ?, ?, 60, 'v1')");
    A.SetParams(
        {Id, TestId, Act, platform::db::DateTime{2026, 3, static_cast<int>(K) + 1, 9, 0, 0}});
    A.Execute();
    platform::db::Query R(Conn,
                          "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
                          "ActRating_Value, ActRating_MinValue, ActRating_MaxValue) "
                          "values (?, ?, ?, ?, ?, 0, 10)");
    R.SetParams({Id, TestId, Act, RatingId, Stored});
    R.Execute();
  }
  (void)SQLite;
}

void OtherSystemCompany::Add(platform::db::Connection& Conn, bool SQLite, const std::string& Dep,
                             const std::string& TestId, const std::string& RatingId) {
  // On other databases, the grade and rating columns are altered to text so non-numeric values can
  // be inserted. SQLite takes them as they are.
  if (!SQLite) {
    Conn.ExecuteDirect("alter table QZ_Person alter column Person_Grade type text");
    if (!TestId.empty())
      Conn.ExecuteDirect("alter table QZ_ActResult alter column ActRating_Value type text");
  }
  for (std::size_t K = 0; K < Values().size(); ++K) {
    const std::string Id = "X" + std::to_string(K + 1);
    // X1 is BadName on SQLite and "Другой Иван" elsewhere. Everyone else is "Сотрудник X(K+1)".
    const std::string Name = K > 0 ? "Сотрудник " + Id : SQLite ? BadName : "Другой Иван";
    platform::db::Query Person(Conn,
                               "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                               "Person_Dep, Person_Grade) values (?, ?, ?, ?, ?)");
    Person.SetParams({Id, "N" + Id, Name, Dep, Values()[K]});
    Person.Execute();
    if (TestId.empty())
      continue;
    // Act ids 1 to 8 double as the day of each act in February.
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
