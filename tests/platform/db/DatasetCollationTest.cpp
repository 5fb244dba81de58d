// The order and the case-insensitive matching of user text in datasets read from both engines:
// a collator's order ("Ё" with "Е", accented Latin letters beside their base letters) and full
// Unicode case folding.
#include <gtest/gtest.h>

#include "platform/db/DatasetView.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;

namespace {

class DatasetCollation : public quiza_test::ConnectedDatabaseTest {
 protected:
  // Loads twelve named persons, in Cyrillic and in Latin with accents and ß, plus P0 with a NULL
  // name, then reads them all into rows_. The sorting and filtering in the tests act on that
  // dataset after it has been read.
  void SetUp() override {
    ConnectedDatabaseTest::SetUp();
    int n = 0;
    for (const char* name : {"Яковлев", "ёжиков", "Zeta", "Ёлкин", "Éclair", "Абрамов", "ältere",
                             "Ежов", "Łukasz Nowak", "Straße", "eclair", "ELKA"}) {
      Query q(*c_, "insert into QZ_Person (Person_Id, Person_FullName) values (?, ?)");
      q.SetParams({"P" + std::to_string(++n), name});
      q.Execute();
    }
    Query q(*c_, "insert into QZ_Person (Person_Id) values ('P0')");
    q.Execute();
    rows_ = Query(*c_, "select * from QZ_Person").Open();
  }

  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    const std::size_t field = rows_.FieldIndex("Person_FullName");
    // VisibleRows gives row indexes in the current sort and filter order; a NULL name is shown as
    // the text NULL.
    for (const std::size_t row : VisibleRows(rows_))
      names.push_back(rows_.ValueAt(row, field).IsNull() ? "NULL"
                                                         : rows_.ValueAt(row, field).AsString());
    return names;
  }

  Dataset rows_;
};

TEST_P(DatasetCollation, SortsByTheCollatorNotByCodePoints) {
  // The capitalised field name still matches Person_FullName; the NULL row sorts first ascending
  // and last descending, and lower-case eclair comes before Éclair.
  rows_.SetSort("PERSON_FULLNAME");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"NULL", "ältere", "eclair", "Éclair", "ELKA",
                                               "Łukasz Nowak", "Straße", "Zeta", "Абрамов",
                                               "ёжиков", "Ежов", "Ёлкин", "Яковлев"}));
  rows_.SetSort("Person_FullName DESC");
  EXPECT_EQ(Shown().front(), "Яковлев");
  EXPECT_EQ(Shown().back(), "NULL");
}

TEST_P(DatasetCollation, FiltersFoldLetterCaseForEveryScript) {
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {
      {"PERSON_FULLNAME = 'łukasz nowak'", {"Łukasz Nowak"}},
      {"PERSON_FULLNAME LIKE 'ŁUK%'", {"Łukasz Nowak"}},
      {"PERSON_FULLNAME = 'STRASSE'", {"Straße"}},
      {"PERSON_FULLNAME LIKE 'ёЖ%'", {"ёжиков"}},
      {"PERSON_FULLNAME = 'ÉCLAIR'", {"Éclair"}},
      {"PERSON_FULLNAME LIKE 'ÄL%'", {"ältere"}},
  };
  rows_.SetSort("PERSON_FULLNAME");
  for (const Case& c : cases) {
    // Each filter replaces the previous one, and SetFiltered(true) applies it; every case expects
    // exactly one row matched across letter case, with SS matching ß and ё matching Ё.
    rows_.SetFilter(c.filter);
    rows_.SetFiltered(true);
    EXPECT_EQ(Shown(), c.names) << c.filter;
  }
}

// Runs each test in this suite once per engine.
INSTANTIATE_TEST_SUITE_P(Db, DatasetCollation, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
