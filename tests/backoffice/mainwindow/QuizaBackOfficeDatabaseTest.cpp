// The back office when its database server restarts, goes down or stops answering: a list
// refreshed after a restart reads again through a reopened connection; while the server is down,
// or once a statement has waited its limit on a server that does not answer, the refresh shows
// the database's error in a message box, and the window goes on working once it is back.
#include <signal.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"
#include "backoffice/staff/QuizaPersonGridFormUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/platform/db/TestCluster.h"

using namespace backoffice_test;

TEST(BackOfficeDatabase, AListReadsAgainAfterTheServerRestartsAndShowsTheErrorWhileItIsDown) {
  App();
  ScratchWorkingFolder Work("quiza-reconnect-");
  MessageRecorder Recorder;
  quiza_test::TestCluster Cluster;
  const std::string Source = Cluster.CreateDatabase();
  {
    platform::db::Connection Seed;
    Seed.Open({Source, "", ""});
    platform::db::Query(Seed,
                        "insert into QZ_PDep (Person_Dep, PersonDep_Name) values ('D1', 'Отдел')")
        .Execute();
  }

  std::size_t AfterRestart = 0;
  std::size_t WhileDown = 99;
  std::size_t AfterStart = 0;
  std::size_t MessagesWhileUp = 99;
  std::string DownMessage;
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget*) {
        QuizaMainForm->PersonDepGridAction->trigger();
        ASSERT_TRUE(QTest::qWaitFor([] { return QuizaPersonDepGridForm != nullptr; }, 60000));
        TQuizaPersonDepGridForm* Form = QuizaPersonDepGridForm;
        const std::size_t MessagesBefore = Recorder.Messages().size();

        Cluster.Restart();
        QTest::mouseClick(Form->GridRefreshButton, Qt::LeftButton);
        AfterRestart = Form->GridDataSet.RecordCount();
        MessagesWhileUp = Recorder.Messages().size() - MessagesBefore;

        Cluster.Stop();
        QTest::mouseClick(Form->GridRefreshButton, Qt::LeftButton);
        WhileDown = Form->GridDataSet.RecordCount();
        if (Recorder.Messages().size() > MessagesBefore) {
          DownMessage = Recorder.Messages().back().Text;
        }

        Cluster.Start();
        QTest::mouseClick(Form->GridRefreshButton, Qt::LeftButton);
        AfterStart = Form->GridDataSet.RecordCount();
        QuizaMainForm->ExitAction->trigger();
      });
  EXPECT_EQ(RunBackOfficeStartupWithDataSource(Source), 0);
  EXPECT_EQ(AfterRestart, 1u);
  EXPECT_EQ(MessagesWhileUp, 0u);
  EXPECT_EQ(WhileDown, 0u);
  EXPECT_NE(DownMessage.find("connect"), std::string::npos) << DownMessage;
  EXPECT_EQ(AfterStart, 1u);
}

// The back office's own session (its backend paused, as a server that stops answering is): the
// employee register's refresh ends after the statement limit, shorter here through the setting,
// with the database's error in a message box, while the backend is still paused; once it goes
// on, the next refresh reads the register again.
TEST(BackOfficeDatabase, ARefreshOnADatabaseThatStoppedAnsweringEndsWithTheError) {
  App();
  ScratchWorkingFolder Work("quiza-stall-");
  MessageRecorder Recorder;
  quiza_test::TestCluster Cluster;
  const std::string Source = Cluster.CreateDatabase();
  platform::db::Connection Seed;
  Seed.Open({Source, "", ""});
  platform::db::Query(Seed,
                      "insert into QZ_Person (Person_Id, Person_FullName) values ('P1', 'Иванов')")
      .Execute();
  const platform::db::SessionLimits Kept = GetQuizaMainConnectionLimits();
  platform::db::SessionLimits Short = Kept;
  Short.statementMs = 1000;
  SetQuizaMainConnectionLimits(Short);

  std::size_t BeforePause = 0;
  std::size_t WhilePaused = 99;
  std::size_t AfterPause = 0;
  bool EndedWhilePaused = false;
  std::string PausedMessage;
  WhenFound(
      []() -> QWidget* {
        return QuizaMainForm != nullptr && QuizaMainForm->isVisible() ? QuizaMainForm : nullptr;
      },
      [&](QWidget*) {
        QuizaMainForm->PersonGridAction->trigger();
        QTest::qWait(20);
        ASSERT_NE(QuizaPersonGridForm, nullptr);
        TQuizaPersonGridForm* Form = QuizaPersonGridForm;
        BeforePause = QuizaPersonDataModule->PersonGridDataSet.RecordCount();

        // The back office's backends: every session of the database but the seed's.
        std::vector<pid_t> Backends;
        const platform::db::Dataset Rows =
            platform::db::Query(Seed,
                                "select pid from pg_stat_activity where datname = "
                                "current_database() and pid <> pg_backend_pid() and "
                                "backend_type = 'client backend'")
                .Open();
        for (std::size_t Row = 0; Row < Rows.RecordCount(); ++Row) {
          Backends.push_back(static_cast<pid_t>(Rows.ValueAt(Row, 0).AsInteger()));
        }
        ASSERT_FALSE(Backends.empty());
        for (pid_t Pid : Backends) {
          ::kill(Pid, SIGSTOP);
        }
        // Should the refresh wait without limit, the backends go on after a minute and the
        // test fails instead of hanging.
        std::promise<void> Ended;
        auto Resume = std::async(std::launch::async, [&Backends, Done = Ended.get_future()] {
          Done.wait_for(std::chrono::seconds(60));
          for (pid_t Pid : Backends) {
            ::kill(Pid, SIGCONT);
          }
        });
        const std::size_t MessagesBefore = Recorder.Messages().size();
        QTest::mouseClick(Form->GridRefreshButton, Qt::LeftButton);
        EndedWhilePaused = Resume.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        Ended.set_value();
        Resume.get();
        WhilePaused = QuizaPersonDataModule->PersonGridDataSet.RecordCount();
        if (Recorder.Messages().size() > MessagesBefore) {
          PausedMessage = Recorder.Messages().back().Text;
        }

        QTest::mouseClick(Form->GridRefreshButton, Qt::LeftButton);
        AfterPause = QuizaPersonDataModule->PersonGridDataSet.RecordCount();
        QuizaMainForm->ExitAction->trigger();
      });
  EXPECT_EQ(RunBackOfficeStartupWithDataSource(Source), 0);
  SetQuizaMainConnectionLimits(Kept);
  EXPECT_EQ(BeforePause, 1u);
  EXPECT_TRUE(EndedWhilePaused);
  EXPECT_EQ(WhilePaused, 0u);
  EXPECT_NE(PausedMessage.find("не ответил"), std::string::npos) << PausedMessage;
  EXPECT_EQ(AfterPause, 1u);
}
