// Fills an empty Quiza database with one demo employee, an access code for them and a testing
// plan that assigns every current test of the test folder to them; prints the employee's id and
// access code. A database that already has employees is left as it is: the demo employee's id
// and code are printed when they are there.
//
//   quiza_demo_seed DATA-SOURCE TEST-FOLDER [USER PASSWORD]
//
// Output: one line "PersonId=<id> PersonAuthCode=<code>", or nothing when there is no demo
// employee; exit code 0, or 1 on a database error.
//
//   quiza_demo_seed --settings FILE PORT [DATA-SOURCE]
//
// Writes a settings file with its defaults and the port when FILE does not exist (an existing
// one is never touched) and prints the port the server will listen on.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "core/QuizaKeyGen.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "platform/db/Connection.h"
#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

namespace {

constexpr const char* DemoPersonTNum = "DEMO";
constexpr const char* DemoPersonName = "Демонстрационный сотрудник";

void PrintDemoPerson(platform::db::Connection& Connection) {
  platform::db::Query Query(Connection,
                            "select p.Person_Id, a.PersonAuth_Code from QZ_Person p, "
                            "QZ_PersonAuth a where p.Person_Id = a.Person_Id "
                            "and p.Person_TNum = :TNum order by p.Person_Id");
  Query.SetParam("TNum", DemoPersonTNum);
  platform::db::Dataset Rows = Query.Open();
  Rows.First();
  if (!Rows.Eof()) {
    std::printf("PersonId=%s PersonAuthCode=%s\n", Rows.AsString("Person_Id").c_str(),
                Rows.AsString("PersonAuth_Code").c_str());
  }
}

void Seed(platform::db::Connection& Connection, const std::string& TestFolder) {
  QuizaListClass Active;
  QuizaListClass Archived;
  QuizaListClass Editing;
  ScanTestBase(TestFolder, Active, Archived, Editing);

  const std::string PersonId = MakePersonId();
  const std::string AuthCode = MakePersonAuthCode();
  platform::db::DateTime From = platform::db::DateTime::Now();
  From.hour = 0;
  From.minute = 0;
  From.second = 0;
  platform::db::DateTime To = From;
  To.year += 1;

  Connection.BeginTransaction();
  platform::db::Query Person(Connection,
                             "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, "
                             "Person_Gender, Person_Status) values (?, ?, ?, 'M', 'WORK')");
  Person.SetParams({PersonId, DemoPersonTNum, DemoPersonName});
  Person.Execute();
  platform::db::Query Auth(Connection,
                           "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values (?, ?)");
  Auth.SetParams({PersonId, AuthCode});
  Auth.Execute();
  platform::db::Query Plan(Connection,
                           "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, "
                           "Plan_Text) values (1, ?, ?, ?)");
  Plan.SetParams({From, To, "Демонстрационный план"});
  Plan.Execute();
  platform::db::Query PlanPerson(Connection,
                                 "insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, ?)");
  PlanPerson.SetParams({PersonId});
  PlanPerson.Execute();
  for (const QuizaListEntryClass& Entry : Active) {
    platform::db::Query PlanTest(Connection,
                                 "insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, ?)");
    PlanTest.SetParams({Entry.TestHeader.TestId});
    PlanTest.Execute();
  }
  Connection.Commit();
}

int WriteSettings(int argc, char** argv) {
  const std::string File = argv[2];
  QuizaSetupHeaderClass Settings;
  if (std::FILE* Existing = std::fopen(File.c_str(), "rb")) {
    std::fclose(Existing);
    if (!Settings.LoadFromFile(File)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], File.c_str());
      return 1;
    }
  } else {
    Settings.WebServerPort = argv[3];
    if (argc == 5) {
      Settings.DataSourceName = argv[4];
    }
    if (!Settings.SaveToFile(File)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], File.c_str());
      return 1;
    }
  }
  std::printf("%d\n", Settings.GetWebServerPort());
  return 0;
}

bool ReadFirstLine(const char* FileName, std::string& Line) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    return false;
  }
  std::getline(In, Line);
  if (!Line.empty() && Line.back() == '\r') {
    Line.pop_back();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 5 && std::string(argv[1]) == "--settings") {
    return WriteSettings(argc, argv);
  }
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s DATA-SOURCE TEST-FOLDER [USER PASSWORD-FILE]\n", argv[0]);
    return 2;
  }
  // The password comes from the first line of a file: a command line is seen by every user.
  std::string Password;
  if (argc == 5 && !ReadFirstLine(argv[4], Password)) {
    std::fprintf(stderr, "%s: cannot read the password file %s\n", argv[0], argv[4]);
    return 2;
  }
  try {
    platform::db::Connection Connection;
    Connection.Open({argv[1], argc == 5 ? argv[3] : "", Password});
    platform::db::Dataset Count =
        platform::db::Query(Connection, "select count(*) as N from QZ_Person").Open();
    Count.First();
    if (Count.AsInteger("N") == 0) {
      Seed(Connection, argv[2]);
    }
    PrintDemoPerson(Connection);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], Error.what());
    return 1;
  }
  return 0;
}
