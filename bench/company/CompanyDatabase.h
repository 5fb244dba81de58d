#pragma once

#include <string>
#include <vector>

#include "core/QuizaTestLibrary.h"
#include "platform/db/Connection.h"

// A database the size of a company, generated into an empty schema on either engine: employees
// with their access records, departments and positions, acts with their scale values and steps,
// plans with their members and tests, and queued notices. Used by bench_company and, at a smaller
// size, by the tests of what only shows at size.
namespace company_db {

struct CompanySize {
  int Employees = 10000;
  int Acts = 200000;  // every act has 1 or 2 scale values (1.75 on average) and 4 or 5 steps
  int Plans = 40;     // plan 1 takes every employee; the others share the remaining members
  int Memberships = 54000;
  int QueuedLetters = 30000;
  int Tests = 16;  // a multiple of 4
};

// Employee i (0-based): "E" and nine digits.
std::string PersonId(int Index);
// Test t (0-based): sixteen hexadecimal digits.
std::string TestId(int Index);
// The test's content version (one per test).
std::string TestContentVer(int Index);

// Fills the database (an empty schema) in a few transactions of multi-row inserts, then brings
// the planner's statistics up to date as a database in use would have them.
void FillCompanyDatabase(platform::db::Connection& Connection, const CompanySize& Size);

// The test library entries of the generated tests, with their scales, for ActiveTests.
QuizaListClass CompanyTests(const CompanySize& Size);

}  // namespace company_db
