#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanItemFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Dataset.h"
#include "platform/db/DbValue.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

namespace plans_test {

// Now plus some seconds, to the second.
inline platform::db::DateTime Shifted(long long Seconds) {
  const QDateTime T = QDateTime::currentDateTime().addSecs(Seconds);
  return platform::db::DateTime{T.date().year(), T.date().month(),  T.date().day(),
                                T.time().hour(), T.time().minute(), T.time().second()};
}

// A fresh database as the main connection, and the mail module that a plan's notices go to.
class PlanDatabase : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    ASSERT_TRUE(ConnectDatabase(0, Db->dataSource(), "", ""));
    QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
  }
  void TearDown() override {
    delete QuizaMailDataModule;
    QuizaMailDataModule = nullptr;
    FreeQuizaMainDataModule();
    Db.reset();
  }

  std::unique_ptr<quiza_test::TestDatabase> Db;
};

// The same with the plans' data module over it, and the card as the plan list opens it.
class PlanModuleDatabase : public PlanDatabase {
 protected:
  void SetUp() override {
    PlanDatabase::SetUp();
    if (!HasFatalFailure())
      Module = std::make_unique<TQuizaPlanDataModule>();
  }
  void TearDown() override {
    Module.reset();
    PlanDatabase::TearDown();
  }

  // Opens the plan list on the plan and a card over it.
  std::unique_ptr<TQuizaPlanItemForm> CardOn(int PlanId) {
    Module->OpenPlanGrid();
    platform::db::Dataset& Plans = Module->PlanGridDataSet;
    for (Plans.First(); !Plans.Eof() && Plans.AsInteger("PLAN_ID") != PlanId; Plans.Next()) {
    }
    auto Card = std::make_unique<TQuizaPlanItemForm>(Module.get());
    Card->CloseOnOk = false;
    Card->CloseOnCancel = false;
    return Card;
  }

  std::unique_ptr<TQuizaPlanDataModule> Module;
};

}  // namespace plans_test
