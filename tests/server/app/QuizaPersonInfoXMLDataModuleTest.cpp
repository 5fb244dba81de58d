// The employee document and the sign-in check on a real database (SQLite and PostgreSQL).
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "core/QuizaTestLibrary.h"
#include "platform/xml/XmlDocument.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"

namespace {

// Each test runs once per database engine from the instantiation below; a fresh application server
// is built before each test and freed after it, so rows a test inserts never reach another.
class PersonInfo : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<apptest::AppServer>(GetParam()); }
  void TearDown() override { App.reset(); }
  std::unique_ptr<apptest::AppServer> App;
};

TEST_P(PersonInfo, SignInNeedsTheEmployeesOwnCode) {
  // Only the seeded employee's own code signs in; the same code less its last character, an empty
  // code, an empty id and another employee's id all fail.
  EXPECT_TRUE(CheckPersonAccess(apptest::PersonId, apptest::AuthCode));
  EXPECT_FALSE(CheckPersonAccess(apptest::PersonId, "AC0DE12"));
  EXPECT_FALSE(CheckPersonAccess(apptest::PersonId, ""));
  EXPECT_FALSE(CheckPersonAccess("", apptest::AuthCode));
  EXPECT_FALSE(CheckPersonAccess("P000000002", apptest::AuthCode));
  // An employee without an access record can neither sign in nor get a document.
  App->Execute("insert into QZ_Person (Person_Id, Person_FullName) values ('P000000002', 'X')");
  // This employee has no access record, so even an empty code fails.
  EXPECT_FALSE(CheckPersonAccess("P000000002", ""));
  platform::XmlDocument Doc = platform::XmlDocument::Create();
  // BuildPersonInfoXml returns false for an employee who has no access record.
  EXPECT_FALSE(BuildPersonInfoXml(Doc, "P000000002"));
}

TEST_P(PersonInfo, DocumentHoldsRecordActsPlansAndTests) {
  const std::string Exam = apptest::ExamTestId;
  // Test 'GONE' at version 'V9' is not in the library, so the document names this act by its ids,
  // as "<GONE:V9>".
  App->Execute(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) values ('P000000001', 'GONE', 1, '2009-01-02 14:05:09', 30, "
      "'V9')");
  // This act is dated later than the 'GONE' act, so it must come first among the acts.
  App->Execute(
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) values ('P000000001', '" +
      Exam + "', 1, '2010-05-06 07:08:09', 40, '" + Exam + "')");
  // The plan runs from 2000 to 2100, so it is current whenever the test runs.
  App->Execute(
      "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
      "values (1, '2000-01-01 00:00:00', '2100-01-01 00:00:00', 'P')");
  App->Execute("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, 'P000000001')");
  // 'MISSING' has no act and is not a current test, so it is listed as waiting, under its id in
  // angle brackets.
  App->Execute("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, 'MISSING')");
  App->Execute("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, '" + Exam + "')");

  platform::XmlDocument Doc = platform::XmlDocument::Create();
  ASSERT_TRUE(BuildPersonInfoXml(Doc, apptest::PersonId));
  // If saving fails, the text is empty and every check below fails, printing the empty document.
  const std::string Xml = Doc.SaveToText().value_or("");
  // Has checks one fragment and prints it beside the whole document on failure, so each check is
  // reported on its own.
  const auto Has = [&](const std::string& Part) {
    EXPECT_NE(Xml.find(Part), std::string::npos) << Part << "\n" << Xml;
  };
  Has("<PersonInfo><Person Person_Id=\"P000000001\"><Person_TNum>T-1</Person_TNum>"
      "<Person_FullName>Иванов Иван</Person_FullName><Person_Dep> </Person_Dep>");
  Has("<Person_BDate>1975-03-09</Person_BDate>");
  Has("<PersonAuth_Code>AC0DE123</PersonAuth_Code><PersonAuth_XEmail> </PersonAuth_XEmail>"
      "</Person>");
  // Neither the password column's name nor its stored hash may appear anywhere in the document.
  EXPECT_EQ(Xml.find("PersonAuth_Password"), std::string::npos);
  EXPECT_EQ(Xml.find("secret-hash"), std::string::npos);
  // Acts, newest first; a version the library no longer has is named by its ids.
  Has("<PersonTestActs><PersonTestAct TestId=\"" + Exam +
      "\" TestDesc=\"Охрана труда и пожарная безопасность в офисе\" ActId=\"1\" "
      "ActDuration=\"40\" ActDateTime=\"2010-05-06 07:08:09\" ActTestContentVer=\"" +
      Exam +
      "\"/><PersonTestAct TestId=\"GONE\" TestDesc=\"&lt;GONE:V9&gt;\" ActId=\"1\" "
      "ActDuration=\"30\" ActDateTime=\"2009-01-02 14:05:09\" "
      "ActTestContentVer=\"V9\"/></PersonTestActs>");
  // Plans: the done one with its act, then the waiting one of a test that is not current.
  Has("<PersonTestPlans><PersonTestPlan TestId=\"" + Exam +
      "\" TestDesc=\"Охрана труда и пожарная безопасность в офисе\" "
      "PlanToDateTime=\"2100-01-01 00:00:00\" ActId=\"1\"");
  Has("<PersonTestPlan TestId=\"MISSING\" TestDesc=\"&lt;MISSING&gt;\" "
      "PlanToDateTime=\"2100-01-01 00:00:00\"/></PersonTestPlans>");
  Has("<TestsList><TestInfo TestId=\"");
  Has("TestInfoCategory=\"Охрана труда\"");
  // Counts every "<TestInfo " opening; each search starts one byte past the last match.
  std::size_t Tests = 0;
  for (std::size_t At = Xml.find("<TestInfo "); At != std::string::npos;
       At = Xml.find("<TestInfo ", At + 1)) {
    ++Tests;
  }
  // The test list must hold one entry for each entry in ActiveTests.
  EXPECT_EQ(Tests, ActiveTests.size());
}

TEST_P(PersonInfo, TheTestListIsASnapshotUntilTheModuleIsFreed) {
  platform::XmlDocument First = platform::XmlDocument::Create();
  ASSERT_TRUE(BuildPersonInfoXml(First, apptest::PersonId));
  // Clearing ActiveTests after the first build must not change the second document: the module
  // kept its own list.
  ActiveTests.clear();
  platform::XmlDocument Second = platform::XmlDocument::Create();
  ASSERT_TRUE(BuildPersonInfoXml(Second, apptest::PersonId));
  EXPECT_NE(Second.SaveToText().value_or("").find("<TestInfo "), std::string::npos);
  // Once the module is freed, the next build reads the now-empty ActiveTests and writes an empty
  // TestsList element.
  FreePersonInfoModule();
  platform::XmlDocument Third = platform::XmlDocument::Create();
  ASSERT_TRUE(BuildPersonInfoXml(Third, apptest::PersonId));
  EXPECT_NE(Third.SaveToText().value_or("").find("<TestsList/>"), std::string::npos);
}

// Runs the suite on every engine that AllDbEngines yields, each run named by DbEngineParamName.
INSTANTIATE_TEST_SUITE_P(Db, PersonInfo, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
