// A smoke run of the back office: a good start, then every enabled menu command of the main window
// one by one. Work windows must show and close; modal dialogs are dismissed as soon as they run;
// nothing may throw, and the program must still respond and end normally afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "platform/db/Connection.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestDatabase.h"

using namespace backoffice_test;
using quiza_test::DbEngine;
using quiza_test::TestDatabase;
namespace fs = std::filesystem;

namespace {

// A few rows so that the lists have something to show: two departments, two employees, a plan
// and a stored act.
void Seed(const TestDatabase& Db) {
  auto Connection = Db.Connect();
  const char* Statements[] = {
      "insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D1', 'Отдел один')",
      "insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D2', 'Отдел два')",
      "insert into QZ_Person (Person_Id, Person_FullName, Person_Dep, Person_TNum) "
      "values ('P1', 'Иванов', 'D1', 'N1')",
      "insert into QZ_Person (Person_Id, Person_FullName, Person_Dep, Person_TNum) "
      "values ('P2', 'Петров', 'D2', 'N2')",
      "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
      "values (1, '2026-01-01 09:00:00', '2026-02-01 18:00:00', 'План')",
      "insert into QZ_PlanPerson (Plan_Id, Person_Id) values (1, 'P1')",
      "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration, "
      "Test_ContentVer) values ('P1', 'T1', 1, '2026-01-10 10:00:00', 61, 'v1')",
      "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, ActRating_Value, "
      "ActRating_MinValue, ActRating_MaxValue) values ('P1', 'T1', 1, 'R1', 7, 0, 10)",
  };
  for (const char* Sql : Statements) {
    Connection->ExecuteDirect(Sql);
  }
}

void CollectActions(const QList<QAction*>& Actions, std::vector<QAction*>& Into) {
  for (QAction* Action : Actions) {
    if (Action->isSeparator()) {
      continue;
    }
    if (QMenu* Sub = Action->menu()) {
      CollectActions(Sub->actions(), Into);
    } else if (std::find(Into.begin(), Into.end(), Action) == Into.end()) {
      Into.push_back(Action);
    }
  }
}

std::string Plain(const QString& Caption) {
  return QString(Caption).remove('&').toStdString();
}

class BackOfficeSmokeTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    App();
    Work.emplace("quiza-smoke-");
    Folder = Work->Path();
  }
  void TearDown() override { Work.reset(); }
  int Run(const std::string& DataSource) { return RunBackOfficeStartupWithDataSource(DataSource); }

  // Runs one command: notes the modal dialogs it opened (dismissed by the closer), the work
  // windows it showed (closed again) and the messages it gave.
  void RunAction(QAction* Action, MessageRecorder& Recorder) {
    TQuizaMainForm* Main = QuizaMainForm;
    const QList<QMdiSubWindow*> Before = Main->MainMDIArea->subWindowList();
    const std::size_t MessagesBefore = Recorder.Messages().size();
    Modals.clear();
    std::string Line = "[" + Plain(Action->text()) + "]";
    try {
      Action->trigger();
    } catch (const std::exception& Error) {
      ADD_FAILURE() << Plain(Action->text()) << " threw: " << Error.what();
    } catch (...) {
      ADD_FAILURE() << Plain(Action->text()) << " threw";
    }
    QTest::qWait(50);
    ASSERT_EQ(QuizaMainForm, Main) << Plain(Action->text()) << " ended the main window";
    for (const std::string& Modal : Modals) {
      Line += " modal: " + Modal + ";";
    }
    // The dialog commands must have shown their dialog, not failed quietly.
    const QAction* DialogCommands[] = {Main->SetUpAction,      Main->BackupAction,
                                       Main->RestoreAction,    Main->HelpAboutAction,
                                       Main->WindowListAction, Main->MailSendAction};
    if (std::find(std::begin(DialogCommands), std::end(DialogCommands), Action) !=
        std::end(DialogCommands)) {
      EXPECT_EQ(Modals.size(), 1u) << Plain(Action->text());
    }
    for (QMdiSubWindow* Sub : Main->MainMDIArea->subWindowList()) {
      if (Before.contains(Sub)) {
        continue;
      }
      EXPECT_TRUE(Sub->isVisible()) << Plain(Action->text());
      Line += " window: " + Plain(Sub->windowTitle()) + (Sub->isVisible() ? "" : " (hidden)") + ";";
      QPointer<QMdiSubWindow> Guard(Sub);
      Sub->close();
      QTest::qWait(20);
      EXPECT_TRUE(Guard.isNull() || !Guard->isVisible())
          << Plain(Action->text()) << ": the window does not close";
    }
    for (std::size_t I = MessagesBefore; I < Recorder.Messages().size(); ++I) {
      Line += " message: " + Recorder.Messages()[I].Text + ";";
    }
    std::cout << Line << std::endl;
  }

  std::optional<ScratchWorkingFolder> Work;
  fs::path Folder;
  std::vector<std::string> Modals;
};

TEST_P(BackOfficeSmokeTest, EveryEnabledMenuCommandRunsAndTheProgramStillResponds) {
  MessageRecorder Recorder;
  TestDatabase Db(GetParam());
  Seed(Db);

  // Any modal dialog is noted and dismissed as soon as it runs, so that no command blocks.
  QTimer Closer;
  Closer.setInterval(20);
  QObject::connect(&Closer, &QTimer::timeout, [this] {
    if (QWidget* Modal = QApplication::activeModalWidget()) {
      Modals.push_back(std::string(Modal->metaObject()->className()) + " \"" +
                       Plain(Modal->windowTitle()) + "\"");
      if (auto* Dialog = qobject_cast<QDialog*>(Modal)) {
        Dialog->reject();
      } else {
        Modal->close();
      }
    }
  });
  Closer.start();

  bool Ran = false;
  bool StillResponds = false;
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget*) {
        Ran = true;
        std::vector<QAction*> Actions;
        CollectActions(QuizaMainForm->menuBar()->actions(), Actions);
        for (QAction* Action : Actions) {
          if (Action == QuizaMainForm->ExitAction) {
            continue;
          }
          if (!Action->isEnabled()) {
            std::cout << "[" << Plain(Action->text()) << "] disabled" << std::endl;
            continue;
          }
          // The window commands get two work windows to arrange, list and close.
          QMdiArea* Area = QuizaMainForm->MainMDIArea;
          const bool WindowCommand = Action == QuizaMainForm->WindowCascadeAction ||
                                     Action == QuizaMainForm->WindowMinimizeAllAction ||
                                     Action == QuizaMainForm->WindowArrangeAction ||
                                     Action == QuizaMainForm->WindowCloseAction ||
                                     Action == QuizaMainForm->WindowListAction;
          if (WindowCommand) {
            QuizaMainForm->TestGridAction->trigger();
            QuizaMainForm->PersonGridAction->trigger();
            QTest::qWait(20);
            ASSERT_EQ(Area->subWindowList().size(), 2);
          }
          RunAction(Action, Recorder);
          if (QuizaMainForm == nullptr) {
            return;
          }
          if (WindowCommand) {
            EXPECT_EQ(Area->subWindowList().size(),
                      Action == QuizaMainForm->WindowCloseAction ? 1 : 2)
                << Plain(Action->text());
            Area->closeAllSubWindows();
            QTest::qWait(20);
            EXPECT_TRUE(Area->subWindowList().isEmpty()) << Plain(Action->text());
          }
        }
        // Still alive: the event loop turns, the window is there and a work window opens again.
        bool Fired = false;
        QTimer::singleShot(0, [&Fired] { Fired = true; });
        QTest::qWait(20);
        QuizaMainForm->TestGridAction->trigger();
        QTest::qWait(20);
        StillResponds = Fired && QuizaMainForm->isVisible() &&
                        !QuizaMainForm->MainMDIArea->subWindowList().isEmpty();
        QuizaMainForm->ExitAction->trigger();
      });
  EXPECT_EQ(Run(Db.dataSource()), 0);
  Closer.stop();
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(StillResponds);
  EXPECT_EQ(QuizaMainForm, nullptr);
  // The only messages are the missing manuals of this bare working folder.
  for (const RecordedMessage& M : Recorder.Messages()) {
    EXPECT_EQ(M.Text.rfind("Ошибка открытия файла doc/manual/", 0), 0u) << M.Text;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, BackOfficeSmokeTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
