#include "lib/NovixDataSetCopy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/db/DbError.h"

using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::DateTime;
using platform::db::FieldDef;
using platform::db::FieldType;
using platform::db::Value;

namespace {

// A selection list of tests: three rows, the second with a NULL description.
Dataset Selection() {
  Dataset source({FieldDef{"TEST_ID", FieldType::Text}, FieldDef{"TEST_DESC", FieldType::Text},
                  FieldDef{"TEST_STEPCOUNT", FieldType::Integer},
                  FieldDef{"ONLY_IN_SOURCE", FieldType::Text}});
  source.AppendRow({"T1", "Охрана труда", 10LL, "x"});
  source.AppendRow({"T2", Value(), 20LL, "y"});
  source.AppendRow({"T3", "Психология", 30LL, "z"});
  return source;
}

// A plan's member table: lower-case names, a field the source lacks, the count as text.
Dataset PlanTests() {
  return Dataset({FieldDef{"plan_id", FieldType::Integer}, FieldDef{"test_id", FieldType::Text},
                  FieldDef{"test_desc", FieldType::Text},
                  FieldDef{"test_stepcount", FieldType::Text}});
}

std::vector<std::string> Column(Dataset& Data, const std::string& Name) {
  std::vector<std::string> values;
  for (Data.First(); !Data.Eof(); Data.Next())
    values.push_back(Data.IsNull(Name) ? "<NULL>" : Data.AsString(Name));
  return values;
}

// As the plan editor's test copier: the plan's id, then the test id only.
class PlanTestCopier : public NovixDataSetScanRecordActionAppendFromDataSetActionClass {
 public:
  explicit PlanTestCopier(std::optional<long long> PlanId, int RefuseAt = -1)
      : PlanId(PlanId), RefuseAt(RefuseAt) {}
  bool AssignRecord(Dataset* TargetSet, Dataset* Source) override {
    if (!PlanId || Calls++ == RefuseAt)
      return false;
    TargetSet->Set("PLAN_ID", Value(*PlanId));
    AssignSameNamedField(TargetSet, Source, "TEST_ID");
    return true;
  }
  std::optional<long long> PlanId;
  int RefuseAt;
  int Calls = 0;
};

TEST(NovixDataSetCopy, AppendsEveryRecordFromTheFirstAndLeavesTheSourcePastItsEnd) {
  Dataset source = Selection();
  source.MoveTo(2);  // on the third record: the copy still starts at the first
  Dataset target = PlanTests();
  AppendRecordsFromDataSet(&target, &source);

  EXPECT_EQ(target.state(), DatasetState::Browse);
  EXPECT_EQ(Column(target, "TEST_ID"), (std::vector<std::string>{"T1", "T2", "T3"}));
  EXPECT_EQ(Column(target, "TEST_DESC"),
            (std::vector<std::string>{"Охрана труда", "<NULL>", "Психология"}));
  // Converted to the target field's kind, and a field the source lacks stays as a new record
  // leaves it.
  target.First();
  EXPECT_TRUE(target.Get("TEST_STEPCOUNT").IsText());
  EXPECT_EQ(Column(target, "TEST_STEPCOUNT"), (std::vector<std::string>{"10", "20", "30"}));
  EXPECT_EQ(Column(target, "PLAN_ID"), (std::vector<std::string>{"<NULL>", "<NULL>", "<NULL>"}));
  EXPECT_TRUE(source.Eof());
  EXPECT_EQ(source.RecNo(), 2u);
}

TEST(NovixDataSetCopy, MissingOrEmptyDatasetsCopyNothingAndReportSuccess) {
  Dataset source = Selection();
  source.MoveTo(1);
  Dataset target = PlanTests();
  NovixDataSetScanRecordActionAppendFromDataSetActionClass action;
  EXPECT_TRUE(action.AppendFromDataSet(nullptr, &source));
  EXPECT_TRUE(action.AppendFromDataSet(&target, nullptr));
  EXPECT_EQ(action.Target, nullptr);
  EXPECT_EQ(source.RecNo(), 1u);  // untouched
  EXPECT_FALSE(source.Eof());

  Dataset empty = Selection();
  empty.Clear();
  EXPECT_TRUE(action.AppendFromDataSet(&target, &empty));
  EXPECT_EQ(action.Target, &target);  // left set
  EXPECT_EQ(target.RecordCount(), 0u);

  // The plain scan does nothing with a record and stops at the first.
  NovixDataSetScanRecordActionClass scan;
  EXPECT_TRUE(scan.ScanDataSet(nullptr));
  EXPECT_FALSE(scan.ScanDataSet(&source));
  EXPECT_EQ(source.RecNo(), 0u);
}

TEST(NovixDataSetCopy, RefusedRecordIsDroppedAndEndsTheCopyOnThatRecord) {
  Dataset source = Selection();
  Dataset target = PlanTests();
  PlanTestCopier copier(7, 1);
  EXPECT_FALSE(copier.AppendFromDataSet(&target, &source));
  ASSERT_EQ(target.RecordCount(), 1u);
  EXPECT_EQ(target.state(), DatasetState::Browse);
  target.First();
  EXPECT_EQ(target.AsInteger("PLAN_ID"), 7);
  EXPECT_EQ(target.AsString("TEST_ID"), "T1");
  EXPECT_TRUE(target.IsNull("TEST_DESC"));  // only what the copier assigns
  EXPECT_EQ(source.RecNo(), 1u);
  EXPECT_FALSE(source.Eof());

  // Without the plan nothing is appended at all.
  Dataset none = PlanTests();
  PlanTestCopier withoutPlan(std::nullopt);
  EXPECT_FALSE(withoutPlan.AppendFromDataSet(&none, &source));
  EXPECT_EQ(none.RecordCount(), 0u);
}

TEST(NovixDataSetCopy, FailingAssignmentCancelsTheNewRecordAndPassesOn) {
  Dataset source = Selection();
  // The first description is no date: its record fails.
  Dataset target(
      {FieldDef{"TEST_ID", FieldType::Text}, FieldDef{"TEST_DESC", FieldType::DateTime}});
  EXPECT_THROW(AppendRecordsFromDataSet(&target, &source), platform::db::DbError);
  EXPECT_EQ(target.RecordCount(), 0u);
  EXPECT_EQ(target.state(), DatasetState::Browse);

  // A target that is not being edited refuses a single assignment.
  Dataset browse = PlanTests();
  browse.AppendRow({1LL, "T9", "old", "1"});
  source.First();
  EXPECT_THROW(AssignSameNamedField(&browse, &source, "TEST_ID"), platform::db::DbError);
}

TEST(NovixDataSetCopy, SameNamedFieldsIgnoreCaseMissingFieldsAndCopyNull) {
  Dataset source = Selection();
  source.MoveTo(1);
  Dataset target = PlanTests();
  target.AppendRow({5LL, "old", "keep me", "0"});
  target.First();
  target.Edit();
  AssignSameNamedField(&target, &source, "NO_SUCH_FIELD");
  AssignSameNamedField(nullptr, &source, "TEST_ID");
  AssignSameNamedField(&target, nullptr, "TEST_ID");
  AssignSameNamedFields(&target, &source);
  target.Post();
  EXPECT_EQ(target.AsInteger("PLAN_ID"), 5);
  EXPECT_EQ(target.AsString("TEST_ID"), "T2");
  EXPECT_TRUE(target.IsNull("TEST_DESC"));  // NULL copied over a value
  EXPECT_EQ(target.AsString("TEST_STEPCOUNT"), "20");

  // Date-times survive a copy into a date-time field and into a text field.
  Dataset acts({FieldDef{"ACT_DATETIME", FieldType::DateTime}});
  acts.AppendRow({DateTime{2009, 3, 5, 14, 7, 9}});
  Dataset copy({FieldDef{"ACT_DATETIME", FieldType::Text}});
  AppendRecordsFromDataSet(&copy, &acts);
  copy.First();
  EXPECT_EQ(copy.AsString("ACT_DATETIME"), "2009-03-05 14:07:09");
}

}  // namespace
