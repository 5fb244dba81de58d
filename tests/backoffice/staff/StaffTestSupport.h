#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "core/QuizaMainDataModule.h"
#include "lib/NovixBaseVersInfoDataModule.h"
#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "platform/db/Query.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

namespace staff_test {

// Types a text into an edit as a user does (the edit then reports it as edited); QTest's key
// clicks cannot type letters outside ASCII.
inline void Type(QLineEdit* Edit, const char* Text) {
  const QString T = Edit->text() + QString::fromUtf8(Text);
  Edit->setText(T);
  emit Edit->textEdited(T);
}

// Clicks a register's filter button and, once its filter dialog is up, lets Answer act on it as
// the user (Answer ends it with one of its buttons).
inline void AnswerFilterDialog(QAbstractButton* FilterButton,
                               const std::function<void(TNovixDataSetFilterForm&)>& Answer) {
  bool Answered = false;
  // The answer goes with this call: a click that opened no dialog leaves no answer behind for a
  // later dialog, which would find this call's values gone.
  QObject Scope;
  QTimer::singleShot(0, &Scope, [&] {
    if (auto* Dialog = dynamic_cast<TNovixDataSetFilterForm*>(QApplication::activeModalWidget())) {
      Answered = true;
      Answer(*Dialog);
    }
  });
  QTest::mouseClick(FilterButton, Qt::LeftButton);
  EXPECT_TRUE(Answered) << "no filter dialog came up";
}

// The first row of the filter dialog: the edit of the first field it offers.
inline QLineEdit* FirstFilterEdit(TNovixDataSetFilterForm& Dialog) {
  for (QLineEdit* Edit : Dialog.FieldEdits) {
    if (Edit != nullptr) {
      return Edit;
    }
  }
  ADD_FAILURE() << "the filter dialog offers no field";
  return nullptr;
}

// A fresh database on one engine as the program's MainConnection, with the version table bound
// and the mail queue's data module, as the back office has them when its windows open.
class StaffDbTest : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override {
    backoffice_test::App();
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    QuizaMainDataModule = new TQuizaMainDataModule();
    QuizaMainDataModule->MainConnection.Open(Db->params());
    ASSERT_TRUE(BindBaseVersInfoTable(&Conn(), "QZ_A_Ver"));
    QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
  }
  void TearDown() override {
    delete QuizaMailDataModule;
    FreeBaseVersInfoDataModule();
    delete QuizaMainDataModule;
    QuizaMainDataModule = nullptr;
    Db.reset();
  }
  platform::db::Connection& Conn() { return QuizaMainDataModule->MainConnection; }
  void Exec(const std::string& Sql) { platform::db::Query(Conn(), Sql).Execute(); }
  void Exec(const std::string& Sql, std::vector<platform::db::Value> Values) {
    platform::db::Query Q(Conn(), Sql);
    Q.SetParams(std::move(Values));
    Q.Execute();
  }
  long long Count(const std::string& Sql, std::vector<platform::db::Value> Values = {}) {
    platform::db::Query Q(Conn(), Sql);
    Q.SetParams(std::move(Values));
    return Q.Open().ValueAt(0, 0).AsInteger();
  }
  std::string Text(const std::string& Sql, std::vector<platform::db::Value> Values = {}) {
    platform::db::Query Q(Conn(), Sql);
    Q.SetParams(std::move(Values));
    const platform::db::Dataset D = Q.Open();
    if (D.IsEmpty() || D.ValueAt(0, 0).IsNull()) {
      return "<null>";
    }
    return D.ValueAt(0, 0).AsString();
  }
  // Marks a staff register as kept by another system.
  void AddOptionColumn(const std::string& Column) {
    Exec("alter table QZ_A_Ver add " + Column + " integer");
  }

  std::unique_ptr<quiza_test::TestDatabase> Db;
};

}  // namespace staff_test
