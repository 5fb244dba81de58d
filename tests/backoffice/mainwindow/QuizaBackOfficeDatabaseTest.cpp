// The back office when its database server restarts or goes down: a list refreshed after a
// restart reads again through a reopened connection; while the server is down the refresh shows
// the database's error in a message box, and the window goes on working once it is back.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <string>

#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"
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
