// SIGTERM (logout), SIGHUP and SIGINT while the mail window works: the back office ends as its
// close does, a mail run stops after the letter in progress, and no letter is marked that was
// not sent.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <string>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailLetterListFormUnit.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "platform/ui/QtMessages.h"
#include "platform/ui/TerminationSignals.h"
#include "tests/backoffice/BackOfficeTestSupport.h"
#include "tests/backoffice/mail/MailTestSupport.h"

using mail_test::MailDatabase;
using mail_test::SetupGuard;
using mail_test::SmtpSink;
using quiza_test::DbEngine;

namespace {

// The signal's handling is set once a program: each case runs as a program of its own, started
// by the last test. Case "running": the send dialog in the middle of a run (SIGTERM); "waiting":
// the send dialog standing before its run (SIGHUP); "stopped": the dialog standing after the user
// stopped its run at the first letter (SIGINT).
constexpr const char* kSignalCase = "QUIZA_TEST_MAIL_SIGNAL_CASE";
constexpr int kLetters = 40;

class MailSignalTest : public ::testing::TestWithParam<DbEngine> {};

TEST_P(MailSignalTest, ASignalEndsTheMailWindow) {
  const char* Env = ::getenv(kSignalCase);
  if (Env == nullptr)
    GTEST_SKIP() << "run by ASignalStopsTheRunAndMarksOnlyWhatWasSent";
  const std::string Case = Env;
  backoffice_test::App();
  SetupGuard Guard;
  MailDatabase Db(GetParam());
  for (int K = 0; K < kLetters; ++K) {
    const std::string Id = "P" + std::to_string(K);
    Db.AddPerson(Id, "Сотрудник " + std::to_string(K), "M", Id + "@example.org");
    Db.AddAuth(Id, "k" + std::to_string(K), "");
    QueueLoginMail(Id);
  }
  SmtpSink Sink;
  SetupHeader.MailAddr = "bot@example.org";
  SetupHeader.MailSMTPServerAddr = "127.0.0.1";
  SetupHeader.MailSMTPServerPort = std::to_string(Sink.Port());
  SetupHeader.MailSMTPUserName = "";
  SetupHeader.MailSMTPPassword = "";

  const auto Previous = platform::SetMessages(std::make_shared<platform::QtMessages>());
  auto* Main = new TQuizaMainForm;
  QPointer<TQuizaMainForm> Alive = Main;
  QuizaWorkWindowHost = Main;
  Main->resize(785, 560);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
  platform::CloseOnTerminationSignals(Main);
  Main->MailMessGridAction->trigger();
  QPointer<TQuizaMailLetterListForm> List = QuizaMailLetterListForm;
  ASSERT_TRUE(List);
  // The waiting letters selected, as the user clicks their state.
  QTreeWidget* States = List->MailMessPassCodeTreeView;
  for (int K = 0; K < States->topLevelItemCount(); ++K)
    if (States->topLevelItem(K)->text(0) == "Ожидают отправки")
      QTest::mouseClick(States->viewport(), Qt::LeftButton, {},
                        States->visualItemRect(States->topLevelItem(K)).center());
  ASSERT_TRUE(List->SendMailAction->isEnabled());

  bool Signalled = false;
  int SentAtSignal = -1;
  const auto SendForm = [] {
    return dynamic_cast<TQuizaMailSendForm*>(QApplication::activeModalWidget());
  };
  if (Case == "running") {
    backoffice_test::WhenFound(SendForm, [&](QWidget* Found) {
      auto* Form = static_cast<TQuizaMailSendForm*>(Found);
      // The signal once the first letter is out, polled from the run's own event handling.
      auto* Poll = new QTimer(Form);
      QObject::connect(Poll, &QTimer::timeout, Form, [&, Form, Poll] {
        if (Form->SendProcessProgressBar->value() < 1)
          return;
        Poll->stop();
        Signalled = true;
        SentAtSignal = Form->SendProcessProgressBar->value();
        ::raise(SIGTERM);
      });
      Poll->start(1);
      QTest::mouseClick(Form->SendButton, Qt::LeftButton);
    });
  } else if (Case == "waiting") {
    backoffice_test::WhenFound(SendForm, [&](QWidget*) {
      Signalled = true;
      ::raise(SIGHUP);
    });
  } else {
    // The user stops the run at its first letter; the dialog stands with the rest waiting.
    backoffice_test::WhenFound(SendForm, [&](QWidget* Found) {
      auto* Form = static_cast<TQuizaMailSendForm*>(Found);
      QTimer::singleShot(0, Form, [Form] { QTest::mouseClick(Form->SendButton, Qt::LeftButton); });
      QTest::mouseClick(Form->SendButton, Qt::LeftButton);
      EXPECT_EQ(Form->SendButton->text().toStdString(), "Отправить");
      Signalled = true;
      ::raise(SIGINT);
    });
  }
  // "Отправить" on the list's tool bar: the dialog's own loop, until the signal ends it.
  List->ToolBar->widgetForAction(List->SendMailAction)->setFocus();
  QTest::mouseClick(List->ToolBar->widgetForAction(List->SendMailAction), Qt::LeftButton);
  EXPECT_TRUE(Signalled);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive || !Alive->isVisible(); }, 20000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(List);

  // Every letter marked sent went out, once; the rest still wait.
  const long Sent = Db.Count("select COUNT(*) from QZ_MailMess where MailMess_PassCode = 1");
  const long Waiting = Db.Count("select COUNT(*) from QZ_MailMess where MailMess_PassCode = 0");
  EXPECT_EQ(static_cast<long>(Sink.RawMessages().size()), Sent);
  EXPECT_EQ(Sent + Waiting, kLetters);
  if (Case == "running") {
    // Stopped after the letter in progress at the signal.
    EXPECT_GE(Sent, SentAtSignal);
    EXPECT_LE(Sent, SentAtSignal + 1);
    EXPECT_LT(Sent, kLetters);
  } else {
    EXPECT_LE(Sent, 1);
  }
  QuizaWorkWindowHost = nullptr;
  delete Alive.data();
  platform::SetMessages(Previous);
}

TEST_P(MailSignalTest, ASignalStopsTheRunAndMarksOnlyWhatWasSent) {
  if (::getenv(kSignalCase) != nullptr)
    GTEST_SKIP() << "the program of one case";
  const std::string Filter =
      std::string("--gtest_filter=Db/MailSignalTest.ASignalEndsTheMailWindow/") +
      (GetParam() == DbEngine::SQLite ? "SQLite" : "PostgreSQL");
  backoffice_test::RunCasesSideBySide(kSignalCase, "test_backoffice_mail", Filter,
                                      {"running", "waiting", "stopped"}, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Db, MailSignalTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
