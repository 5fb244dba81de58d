#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/NovixDataSetCopy.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

// The testing plans: the plan list and, for the current plan, its employees, its tests, the
// pairs still waiting to be passed and the acts that fall under it. The database derives the
// waiting pairs and the acts from the plan tables; only the plan rows and the two membership
// lists are written here. Every statement runs on MainConnection with bound values.
class TQuizaPlanDataModule : public QObject {
 public:
  explicit TQuizaPlanDataModule(QObject* Owner = nullptr);
  ~TQuizaPlanDataModule() override;

  // The plan list (refilled in place, so that views bound to it follow).
  void OpenPlanGrid();
  // The four lists of the plan with that number (empty lists for a plan not yet written).
  void OpenPlanDetails(std::int64_t PlanId);
  void OpenPlanWait(std::int64_t PlanId);
  void OpenPlanAct(std::int64_t PlanId);
  void OpenPlanPersons(std::int64_t PlanId);
  void OpenPlanTests(std::int64_t PlanId);

  // The plan row's editing, as the table's events do it: a new row starts at now for both ends;
  // posting a new row refuses the untouched one (start equals end, no text) with the silent
  // post/cancel exception, otherwise numbers it one above the highest number and inserts it; an
  // edited row is updated. Delete removes the plan row only.
  void PlanGridDataSetAfterInsert();
  void PlanGridDataSetBeforePost();
  void InsertPlan();
  void EditPlan();
  void PostPlan();
  void CancelPlan();
  void DeletePlan();
  // The highest plan number plus 1; 1 for an empty table.
  std::int64_t NextPlanId();

  // Replaces the plan's employees (tests) by the rows of Source, which carry PERSON_ID (TEST_ID),
  // in one transaction; a failure rolls back, keeps the earlier list and passes on.
  void ReplacePlanPersons(platform::db::Dataset* Source);
  void ReplacePlanTests(platform::db::Dataset* Source);

  platform::db::Dataset PlanGridDataSet;
  platform::db::Dataset PlanWaitDataSet;
  platform::db::Dataset PlanActDataSet;
  platform::db::Dataset PlanPersonDataSet;
  platform::db::Dataset PlanTestDataSet;
  platform::db::Dataset PlanPersonSelectDataSet;
  platform::db::Dataset PlanTestSelectDataSet;

  platform::db::Query PlanWaitQuery;
  platform::db::Query PlanActQuery;
  platform::db::Query PlanPersonQuery;
  platform::db::Query PlanTestQuery;
  platform::db::Query PlanPersonDeleteQuery;
  platform::db::Query PlanTestDeleteQuery;
  platform::db::Query PlanPersonSelectQuery;
  platform::db::Query PlanTestSelectQuery;
  platform::db::Query PlanMaxIdQuery;

  // Whether PLAN_ID may be written (only while a new plan is numbered).
  bool PlanIdWritable = false;
  // The grids over the plan list. A grid posts the row it leaves, and a new row would be left at
  // once when the grid follows the cursor onto it; they are kept quiet while a row is appended.
  std::vector<QPointer<QAbstractItemView>> PlanGridViews;

 private:
  void ReplaceMembers(platform::db::Query& DeleteQuery, platform::db::Query& SelectQuery,
                      platform::db::Dataset& SelectDataSet,
                      NovixDataSetScanRecordActionAppendFromDataSetActionClass& Action,
                      platform::db::Dataset* Source, const char* Table, const char* Field);
};

extern TQuizaPlanDataModule* QuizaPlanDataModule;

// Fill a new membership row: PLAN_ID from the held plan field, then PERSON_ID (TEST_ID) from the
// source row. Without a held field the row is refused.
class QuizaPlanItemPersonAppendFromDataSetActionClass
    : public NovixDataSetScanRecordActionAppendFromDataSetActionClass {
 public:
  // The plan dataset whose current row's PLAN_ID is the plan; not owned.
  explicit QuizaPlanItemPersonAppendFromDataSetActionClass(platform::db::Dataset* PlanIdField)
      : PlanIdField(PlanIdField) {}
  bool AssignRecord(platform::db::Dataset* Target, platform::db::Dataset* Source) override;
  platform::db::Dataset* PlanIdField;
};

class QuizaPlanItemTestAppendFromDataSetActionClass
    : public NovixDataSetScanRecordActionAppendFromDataSetActionClass {
 public:
  explicit QuizaPlanItemTestAppendFromDataSetActionClass(platform::db::Dataset* PlanIdField)
      : PlanIdField(PlanIdField) {}
  bool AssignRecord(platform::db::Dataset* Target, platform::db::Dataset* Source) override;
  platform::db::Dataset* PlanIdField;
};

// Month steps of the card's date buttons: the time of day kept, the day clamped to the length of
// the target month.
platform::db::DateTime AddPlanMonths(const platform::db::DateTime& Value, int Months);
