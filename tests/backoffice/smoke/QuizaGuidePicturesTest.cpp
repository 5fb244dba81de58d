// The windows of the personnel department's guide, in the order the department works: the back
// office started over a database with a company's plan, notices and results of the sample tests,
// each window opened by its command as a user opens it. Each must show and draw; with
// QUIZA_DOC_PICTURES set, their pictures go there (scripts/doc-pictures.sh refreshes the guides').
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "platform/db/Connection.h"
#include "tests/DocPictures.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using namespace backoffice_test;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;
namespace fs = std::filesystem;

namespace {

constexpr const char* kExam = "6578F3B27A10C5D2";
constexpr const char* kStress = "6578F2A13C9D4E7B";

// A small company: two departments, six employees with access codes, a plan of two sample tests
// for all of them, its notices, and the runs some of them took with their scales' values.
void Seed(const TestDatabase& Db) {
  auto Connection = Db.Connect();
  std::vector<std::string> Sql = {
      "insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D1', 'Отдел продаж')",
      "insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D2', 'Бухгалтерия')",
      "insert into QZ_PWPos (Person_WPos, PersonWPos_Name) values ('W1', 'Менеджер')",
      "insert into QZ_PWPos (Person_WPos, PersonWPos_Name) values ('W2', 'Бухгалтер')",
      "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) values "
      "(1, '2026-12-01 09:00:00', '2026-12-31 18:00:00', 'Аттестация по охране труда')",
      std::string("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, '") + kExam + "')",
      std::string("insert into QZ_PlanTest (Plan_Id, Test_Id) values (1, '") + kStress + "')",
  };
  const char* Names[] = {"Иванов Иван Петрович",      "Петрова Анна Сергеевна",
                         "Сидоров Олег Викторович",   "Кузнецова Мария Ивановна",
                         "Смирнов Андрей Николаевич", "Волкова Елена Олеговна"};
  for (int N = 1; N <= 6; ++N) {
    const std::string Id = "P" + std::to_string(N);
    const std::string Dep = N <= 3 ? "D1" : "D2";
    const std::string WPos = N <= 3 ? "W1" : "W2";
    Sql.push_back(
        "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_Dep, "
        "Person_WPos, Person_EMail) values ('" +
        Id + "', '10" + std::to_string(N) + "', '" + Names[N - 1] + "', '" + Dep + "', '" + WPos +
        "', 'employee" + std::to_string(N) + "@example.org')");
    Sql.push_back("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values ('" + Id +
                  "', 'A1B2C3D" + std::to_string(N) + "')");
    Sql.push_back("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, '" + Id + "')");
    for (const char* Test : {kExam, kStress}) {
      Sql.push_back(
          "insert into QZ_MailMess (MailMess_DateTime, MailMess_SubId, MailMess_Model, "
          "MailMess_PassCode, MailMess_PassDateTime, Person_Id, Test_Id, Plan_Id) values "
          "('2026-12-01 09:00:00', " +
          std::to_string(N * 2 + (Test == kExam ? 0 : 1)) + ", 21, " +
          (N <= 4 ? "1, '2026-12-01 09:05:00'" : "0, null") + ", '" + Id + "', '" + Test + "', 1)");
    }
    if (N == 6) {
      continue;  // the last one has not taken the tests yet
    }
    const std::string Day = "2026-12-0" + std::to_string(N + 1);
    Sql.push_back(
        "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
        "Test_ContentVer) values ('" +
        Id + "', '" + kExam + "', 1, '" + Day + " 10:00:00', " + std::to_string(200 + N * 17) +
        ", '" + kExam + "')");
    Sql.push_back(
        "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
        "ActRating_MinValue, ActRating_MaxValue) values ('" +
        Id + "', '" + kExam + "', 1, '1', " + std::to_string(6 - N % 4) + ", 0, 6)");
    Sql.push_back(
        "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
        "ActRating_MinValue, ActRating_MaxValue) values ('" +
        Id + "', '" + kExam + "', 1, '2', " + std::to_string(N % 4) + ", 0, 6)");
    if (N <= 3) {
      Sql.push_back(
          "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
          "Test_ContentVer) values ('" +
          Id + "', '" + kStress + "', 1, '" + Day + " 11:00:00', 420, '" + kStress + "')");
      Sql.push_back(
          "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
          "ActRating_Value, ActRating_MinValue, ActRating_MaxValue) values ('" +
          Id + "', '" + kStress + "', 1, '1', " + std::to_string(4 + N * 2) + ", 0, 12)");
      Sql.push_back(
          "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
          "ActRating_Value, ActRating_MinValue, ActRating_MaxValue) values ('" +
          Id + "', '" + kStress + "', 1, '2', " + std::to_string(9 - N * 2) + ", 0, 11)");
    }
  }
  for (const std::string& Statement : Sql) {
    Connection->ExecuteDirect(Statement);
  }
}

// What one command showed.
struct Shown {
  std::string Picture;
  std::string Kind;  // "modal", "window" (a work window in the main window) or "top-level"
  QImage Image;
};

class GuidePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Work.emplace("quiza-guide-pictures-");
    fs::remove_all(Work->Path() / "TestBase");
    fs::copy(fs::path(QUIZA_SOURCE_DIR) / "web" / "TestBase", Work->Path() / "TestBase",
             fs::copy_options::recursive);
    // The shipped report templates, which the report's dialog lists.
    fs::copy(fs::path(QUIZA_SOURCE_DIR) / "web" / "rep_tpl", Work->Path() / "rep_tpl",
             fs::copy_options::recursive);
    QuizaSetupHeaderClass Setup;
    Setup.OrgName = "ООО Пример";
    Setup.TestBasePath = (Work->Path() / "TestBase").string();
    Setup.WebServerPort = "8080";
    Setup.MailAddr = "personnel@example.org";
    ASSERT_TRUE(Setup.SaveToFile(SetupFileName));
  }
  void TearDown() override { Work.reset(); }

  // Runs Command and takes the picture of what it showed: a modal dialog as it runs (then
  // dismissed, after Prepare has worked in it), a window of its own, or the main window with the
  // new work window filling it.
  void Take(const std::string& Picture, const std::function<void()>& Command,
            const std::function<void(QWidget*)>& Prepare = {}) {
    TQuizaMainForm* Main = QuizaMainForm;
    const QList<QMdiSubWindow*> Before = Main->MainMDIArea->subWindowList();
    std::set<QWidget*> Windows;
    for (QWidget* W : QApplication::topLevelWidgets()) {
      if (W->isVisible()) {
        Windows.insert(W);
      }
    }
    std::optional<Shown> Seen;
    // A modal dialog runs its own loop inside the command: it is found from that loop.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (Modal == nullptr || Seen) {
        return;
      }
      Poll.stop();
      QTest::qWait(300);
      if (Prepare) {
        Prepare(Modal);
        QTest::qWait(300);
      }
      Seen = Shown{Picture, "modal", quiza_test::SaveDocPicture(Modal, Picture)};
      if (auto* Dialog = qobject_cast<QDialog*>(Modal)) {
        Dialog->reject();
      } else {
        Modal->close();
      }
    });
    Poll.start(20);
    Command();
    QTest::qWait(300);
    Poll.stop();
    for (QMdiSubWindow* Sub : Main->MainMDIArea->subWindowList()) {
      if (!Seen && !Before.contains(Sub)) {
        Sub->showMaximized();
        QTest::qWait(300);
        Seen = Shown{Picture, "window", quiza_test::SaveDocPicture(Main, Picture)};
      }
    }
    for (QWidget* W : QApplication::topLevelWidgets()) {
      if (!Seen && W->isVisible() && Windows.count(W) == 0) {
        QTest::qWait(300);
        Seen = Shown{Picture, "top-level", quiza_test::SaveDocPicture(W, Picture)};
        W->close();
      }
    }
    ASSERT_TRUE(Seen.has_value()) << Picture << ": the command showed no window";
    EXPECT_TRUE(quiza_test::ShowsSomething(Seen->Image)) << Picture << " is blank";
    EXPECT_GE(Seen->Image.width(), 300) << Picture;
    Taken.push_back(*Seen);
  }

  std::optional<ScratchWorkingFolder> Work;
  std::vector<Shown> Taken;
};

template <typename Button>
Button* ButtonNamed(QWidget* Window, const QString& Text) {
  for (Button* B : Window->findChildren<Button*>()) {
    if (QString(B->text()).remove('&') == Text && B->isVisible()) {
      return B;
    }
  }
  return nullptr;
}

TEST_F(GuidePictures, EachWindowOfTheDepartmentsWorkShowsAndDraws) {
  MessageRecorder Recorder;
  TestDatabase Db(DbEngine::SQLite);
  Seed(Db);

  bool Ran = false;
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget*) {
        Ran = true;
        TQuizaMainForm* Main = QuizaMainForm;
        QTest::qWait(300);
        Taken.push_back(
            {"backoffice-main", "main", quiza_test::SaveDocPicture(Main, "backoffice-main")});
        const auto Close = [Main] {
          Main->MainMDIArea->closeAllSubWindows();
          QTest::qWait(50);
        };

        Take("backoffice-tests", [Main] { Main->TestGridAction->trigger(); });
        Close();
        Take("backoffice-constructor", [Main] { Main->MakeNewTestAction->trigger(); });
        Close();
        Take("backoffice-staff", [Main] { Main->PersonGridAction->trigger(); });
        Close();
        Take("backoffice-plans", [Main] { Main->PlanGridAction->trigger(); });
        // The plan's card, from the list as the user opens it, at its employees.
        Take(
            "backoffice-plan-card",
            [Main] {
              QMdiSubWindow* Plans = Main->MainMDIArea->subWindowList().value(0);
              ASSERT_NE(Plans, nullptr);
              QPushButton* Card = ButtonNamed<QPushButton>(Plans->widget(), "Свойства");
              ASSERT_NE(Card, nullptr);
              Card->click();
            },
            [](QWidget* Card) {
              auto* Tabs = Card->findChild<QTabWidget*>();
              ASSERT_NE(Tabs, nullptr);
              for (int Tab = 0; Tab < Tabs->count(); ++Tab) {
                if (Tabs->tabText(Tab) == "Сотрудники-учасники") {
                  Tabs->setCurrentIndex(Tab);
                }
              }
              EXPECT_EQ(Tabs->tabText(Tabs->currentIndex()), "Сотрудники-учасники");
            });
        Close();
        Take("backoffice-notices", [Main] { Main->MailMessGridAction->trigger(); });
        Close();
        Take("backoffice-results", [Main] { Main->ActGridAction->trigger(); });
        // The report's template and parameters, from the results as the user opens it.
        Take("backoffice-report", [Main] {
          QMdiSubWindow* Results = Main->MainMDIArea->subWindowList().value(0);
          ASSERT_NE(Results, nullptr);
          auto* Report = Results->widget()->findChild<QPushButton*>("ReportButton");
          ASSERT_NE(Report, nullptr);
          Report->click();
        });
        Close();
        Take("backoffice-results-by-test", [Main] { Main->ActListAction->trigger(); });
        Close();
        Take("backoffice-analysis", [Main] { Main->GraphAction->trigger(); });
        Close();
        Take("backoffice-settings", [Main] { Main->SetUpAction->trigger(); });
        Main->ExitAction->trigger();
      });
  EXPECT_EQ(RunBackOfficeStartupWithDataSource(Db.dataSource()), 0);
  EXPECT_TRUE(Ran);
  std::set<std::string> Pictures;
  for (const Shown& S : Taken) {
    Pictures.insert(S.Picture);
  }
  EXPECT_EQ(Pictures.size(), 12u);
  // The work windows and the dialogs as the guide names them.
  for (const Shown& S : Taken) {
    if (S.Picture == "backoffice-plan-card" || S.Picture == "backoffice-report" ||
        S.Picture == "backoffice-settings") {
      EXPECT_EQ(S.Kind, "modal") << S.Picture;
    }
  }
  // The only messages are the missing manuals of this bare working folder.
  for (const RecordedMessage& M : Recorder.Messages()) {
    EXPECT_EQ(M.Text.rfind("Ошибка открытия файла doc/manual/", 0), 0u) << M.Text;
  }
}

}  // namespace
