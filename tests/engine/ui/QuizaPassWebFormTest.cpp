// The in-browser host end to end: the sample tests run in a real browser inside an MDI area, a
// script answers and submits, and the result page shows the scale values; a stored act opens in
// review. Nothing is stored by a run. Screenshots go to the build's artifacts folder.
#include "engine/ui/QuizaPassWebFormUnit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLFunctions.h"
#include "engine/QuizaServDataModule.h"
#include "engine/QuizaTestResult.h"
#include "lib/ui/IEFrameUnit.h"
#include "platform/base/Messages.h"
#include "platform/db/Query.h"
#include "tests/platform/base/RecordingMessages.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using quiza_test::DbEngine;

// An upper bound only: WaitFor returns as soon as its condition holds, so this matters only when a
// step fails.
constexpr int kWaitMs = 60000;

const std::string kExamId = "6578F3B27A10C5D2";
const std::string kExamPath = "TestBase/Охрана труда/Test_6578F3B27A10C5D2_6578F3B27A10C5D2.xml";
const std::string kCalcId = "6578F2A13C9D4E7B";
const std::string kCalcPath = "TestBase/Психология/Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml";
// The tables a stored act writes to. ActRows sums their row counts to prove whether a run stored
// anything.
const char* const kActTables[] = {"QZ_Act", "QZ_ActResult", "QZ_ActStep", "QZ_ActStepAnswer"};

// Checks once before spinning, so a condition that already holds costs no event loop. Otherwise it
// polls every 5 ms in a nested loop that keeps browser events flowing, and quits at the timeout.
// The final check decides the result. Passing a condition that is always false turns it into a
// plain pause.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  if (condition())
    return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (condition())
      loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return condition();
}

class PassWebForm : public ::testing::TestWithParam<DbEngine> {
 protected:
  // The working directory is set first, because SetTestBasePath and ScanTestBase take the relative
  // "TestBase". A database is opened for the engine parameter and the global QuizaServDataModule
  // points at it. The area is shown because the tests expect new windows to become its active
  // sub-window.
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(QUIZA_WORKDIR);
    SetTestBasePath("TestBase");
    ScanTestBase();
    recorder_ = std::make_shared<RecordingMessages>();
    previous_ = platform::SetMessages(recorder_);
    db_ = std::make_unique<quiza_test::TestDatabase>(GetParam());
    connection_ = db_->Connect();
    module_ = std::make_unique<TQuizaServDataModule>(*connection_);
    QuizaServDataModule = module_.get();
    area_ = std::make_unique<QMdiArea>();
    area_->resize(1024, 768);
    area_->show();
  }
  // Runs in the reverse order of SetUp. The area goes first so its windows close while the data
  // module still exists. The global pointer is cleared before the module is destroyed, and the
  // test lists filled by ScanTestBase are emptied for the next test.
  void TearDown() override {
    area_.reset();
    QuizaServDataModule = nullptr;
    module_.reset();
    connection_.reset();
    db_.reset();
    platform::SetMessages(previous_);
    ActiveTests.clear();
    ArchivedTests.clear();
    EditingTests.clear();
    fs::current_path(old_);
  }

  // Zero before and after a run shows the run wrote no act.
  long ActRows() {
    long n = 0;
    for (const char* table : kActTables)
      n += static_cast<long>(
          platform::db::Query(*connection_, std::string("select count(*) from ") + table)
              .Open()
              .Get(std::size_t{0})
              .AsInteger());
    return n;
  }

  // runJavaScript answers asynchronously, so this blocks in WaitFor until the callback delivers
  // the value. On timeout it records a failure and returns an empty QVariant.
  static QVariant Run(TQuizaPassWebForm* form, const QString& script) {
    QVariant result;
    bool done = false;
    form->IEFrame->WebBrowser->page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; })) << script.toStdString();
    return result;
  }

  // Waits until the page shows an element matching the selector.
  static bool WaitForElement(TQuizaPassWebForm* form, const QString& selector) {
    // The selector is placed inside a single-quoted script string, so it must not contain a single
    // quote.
    return WaitFor(
        [&] { return Run(form, "!!document.querySelector('" + selector + "')").toBool(); });
  }

  // Answers the shown test step by step: the answer ids to choose for each question by its
  // position; an empty list skips the question. Returns when the last question was sent.
  static void Answer(TQuizaPassWebForm* form, const std::map<int, std::vector<int>>& plan) {
    // The map visits question positions in ascending order. For each one it waits until
    // "#qz-step-N" is no longer hidden, then clicks the chosen inputs and ".qz-next", or
    // ".qz-skip" for an empty list. A failed ASSERT returns from Answer only.
    ASSERT_TRUE(WaitForElement(form, "#qz-start"));
    Run(form, "document.getElementById('qz-start').click()");
    for (const auto& [pos, ids] : plan) {
      const QString step = QString("#qz-step-%1").arg(pos);
      ASSERT_TRUE(WaitFor([&] {
        return Run(form, "!document.querySelector('" + step + "').hidden").toBool();
      })) << "question "
          << pos;
      QString script = "(function(){var s=document.querySelector('" + step + "');";
      if (ids.empty()) {
        script += "s.querySelector('.qz-skip').click();";
      } else {
        for (int id : ids)
          script += QString("s.querySelector('input[value=\"%1\"]').click();").arg(id);
        script += "s.querySelector('.qz-next').click();";
      }
      Run(form, script + "})()");
    }
  }

  // Marks the shown document, so that WaitForNewPage can tell the next one from it.
  static void MarkPage(TQuizaPassWebForm* form) { Run(form, "window.quizaOldPage = true"); }
  // Waits until a document other than the marked one shows an element matching the selector.
  static bool WaitForNewPage(TQuizaPassWebForm* form, const QString& selector) {
    // A replaced document has a fresh window object without the flag. Elements still on the old
    // page therefore never satisfy the wait.
    return WaitFor([&] {
      return Run(form, "!window.quizaOldPage && !!document.querySelector('" + selector + "')")
          .toBool();
    });
  }

  static std::string Value(TQuizaPassWebForm* form, const QString& selector) {
    return Run(form, "(function(){var e=document.querySelector('" + selector +
                         "');return e?e.textContent.trim():'<none>';})()")
        .toString()
        .toStdString();
  }

  static void Screenshot(QWidget* widget, const std::string& name) {
    fs::create_directories(QUIZA_ARTIFACTS_DIR);
    // Lets pending paints finish before grabbing the widget.
    QApplication::processEvents();
    const std::string file = std::string(QUIZA_ARTIFACTS_DIR) + "/" + name + ".png";
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(file))) << file;
  }

  // Runs a sample test in the window and returns the window showing its result.
  TQuizaPassWebForm* RunTest(const std::string& path, const std::map<int, std::vector<int>>& plan,
                             const std::string& shot) {
    // Checks that the window became the active sub-window, that its title is the prefix, path and
    // "*", and that the status bar shows the path. The test page's HTML is kept to prove the
    // result replaced it. The page is marked before answering so the wait below finds only the
    // result page.
    TQuizaPassWebForm* form = PassTestInBrowser(path);
    EXPECT_NE(form, nullptr);
    if (form == nullptr)
      return nullptr;
    EXPECT_EQ(qobject_cast<QMdiSubWindow*>(form->parentWidget()), area_->activeSubWindow());
    EXPECT_EQ(form->windowTitle().toStdString(), "Прохождение теста:" + path + "*");
    EXPECT_EQ(form->MainStatusBar->currentMessage().toStdString(), path);
    const std::string testPage = form->IEFrame->GetFrameHTML();
    EXPECT_TRUE(WaitForElement(form, "#qz-start"));
    MarkPage(form);
    Answer(form, plan);
    Screenshot(area_.get(), shot + "-test");
    EXPECT_TRUE(WaitForNewPage(form, ".qz-rating[data-rating-id=\"2\"]"));
    EXPECT_NE(form->IEFrame->GetFrameHTML(), testPage);
    Screenshot(area_.get(), shot + "-result");
    return form;
  }

  fs::path old_;
  std::shared_ptr<RecordingMessages> recorder_;
  std::shared_ptr<platform::MessageInterface> previous_;
  std::unique_ptr<quiza_test::TestDatabase> db_;
  std::unique_ptr<platform::db::Connection> connection_;
  std::unique_ptr<TQuizaServDataModule> module_;
  std::unique_ptr<QMdiArea> area_;
};

using PassWebFormRun = PassWebForm;

// The act tables are empty before and after, so a scored run stores nothing. Rating 1 must read 4
// and rating 2 must read 1 for this plan.
TEST_P(PassWebFormRun, ExamRunsAndShowsItsScoresWithoutStoring) {
  ASSERT_EQ(ActRows(), 0);
  // Right answers to 1, 2 and one of 4; question 3 skipped; a wrong answer to 5.
  TQuizaPassWebForm* form =
      RunTest(kExamPath, {{1, {1}}, {2, {2}}, {3, {}}, {4, {1, 3}}, {5, {3}}}, "exam");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Value(form, ".qz-rating[data-rating-id=\"1\"] .qz-value"), "4");
  EXPECT_EQ(Value(form, ".qz-rating[data-rating-id=\"2\"] .qz-value"), "1");
  EXPECT_TRUE(recorder_->Texts.empty());

  // "Сброс" shows the result again, not the test.
  const std::string result = form->IEFrame->GetFrameHTML();
  MarkPage(form);
  // Reset restores the result HTML at once; WaitForNewPage then shows that a new document was
  // loaded with it.
  form->ResetButton->click();
  EXPECT_EQ(form->IEFrame->GetFrameHTML(), result);
  ASSERT_TRUE(WaitForNewPage(form, ".qz-rating[data-rating-id=\"2\"]"));

  // A link of the result page to the application's pages starts the test over.
  Run(form,
      "(function(){var a=document.createElement('a');a.href='/Person_TestAct?x=1';"
      "document.body.appendChild(a);a.click();})()");
  ASSERT_TRUE(WaitForNewPage(form, "#qz-start"));
  EXPECT_NE(form->IEFrame->GetFrameHTML(), result);
  EXPECT_EQ(ActRows(), 0);

  // "Выход" closes the window and its sub-window.
  QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  // The QPointer becomes null once the sub-window is deleted, which proves the close reached it.
  form->CloseButton->click();
  EXPECT_TRUE(WaitFor([&] { return sub.isNull(); }));
  EXPECT_TRUE(area_->subWindowList().isEmpty());
}

// A different plan on another sample test, where both ratings must read 5.
TEST_P(PassWebFormRun, CalcRunsAndShowsThePagesScoresWithoutStoring) {
  ASSERT_EQ(ActRows(), 0);
  TQuizaPassWebForm* form =
      RunTest(kCalcPath, {{1, {2}}, {2, {3}}, {3, {1}}, {4, {}}, {5, {1}}, {6, {3}}}, "calc");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Value(form, ".qz-rating[data-rating-id=\"1\"] .qz-value"), "5");
  EXPECT_EQ(Value(form, ".qz-rating[data-rating-id=\"2\"] .qz-value"), "5");
  EXPECT_TRUE(recorder_->Texts.empty());
  EXPECT_EQ(ActRows(), 0);
}

TEST_P(PassWebFormRun, ATestWrittenToLeakTheCodeShowsItsFormattingOnly) {
  // Its texts try to load from another host, refresh the page there and plant a sign-in.
  const std::string path = std::string(QUIZA_SOURCE_DIR) + "/tests/web/data/Test_CodeLeak.xml";
  TQuizaPassWebForm* form = PassTestInBrowser(path);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(WaitForElement(form, "#qz-start"));
  EXPECT_EQ(Value(form, ".qz-header-text p"), "Описание теста");
  const QString gone =
      "meta[http-equiv=\"refresh\" i], meta[name=\"referrer\" i], [referrerpolicy], [target], "
      "a[href*=\"127.0.0.1\"], img[src*=\"127.0.0.1\"], input[name=\"PersonId\"]";
  EXPECT_EQ(Run(form, "document.querySelectorAll('" + gone + "').length").toInt(), 0);
  EXPECT_FALSE(Run(form, "document.documentElement.outerHTML.includes('PLANTED')").toBool());
  MarkPage(form);
  Answer(form, {{1, {1}}, {2, {1}}});
  // The result page's verdict keeps its formatting; its picture from elsewhere has no source.
  ASSERT_TRUE(WaitForNewPage(form, ".qz-rating[data-rating-id=\"1\"] .qz-verdict b"));
  EXPECT_EQ(Value(form, ".qz-verdict b"), "Хорошо");
  // The outside picture stays in the verdict but without a src, so nothing is fetched while the
  // bold formatting remains.
  EXPECT_EQ(Run(form, "document.querySelectorAll('.qz-verdict img:not([src])').length").toInt(), 1);
  EXPECT_EQ(Run(form, "document.querySelectorAll('img[src*=\"127.0.0.1\"]').length").toInt(), 0);
  EXPECT_TRUE(recorder_->Texts.empty());
  qobject_cast<QMdiSubWindow*>(form->parentWidget())->close();
}

TEST_P(PassWebFormRun, TheWindowFitsASmallerWorkArea) {
  // The main window's default size leaves a work area below 800 by 600.
  area_->resize(785, 500);
  QApplication::processEvents();
  TQuizaPassWebForm* form = PassTestInBrowser(kExamPath);
  ASSERT_NE(form, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(area_->viewport()->rect().contains(sub->geometry()))
      << sub->geometry().width() << "x" << sub->geometry().height();
  sub->close();
}

TEST_P(PassWebFormRun, ATestThatCannotBeShownGivesTheMessageAndNoWindow) {
  // A missing file gives a null window, exactly the prepare-error message and no sub-window.
  EXPECT_EQ(PassTestInBrowser("TestBase/missing.xml"), nullptr);
  EXPECT_EQ(recorder_->Texts, std::vector<std::string>{QuizaPassTestPrepareErrorText});
  EXPECT_TRUE(area_->subWindowList().isEmpty());
}

// The run tests use SQLite only; the review suite below runs on every engine.
INSTANTIATE_TEST_SUITE_P(Db, PassWebFormRun, ::testing::Values(DbEngine::SQLite),
                         quiza_test::DbEngineParamName());

using PassWebFormReview = PassWebForm;

TEST_P(PassWebFormReview, AStoredActOpensInReviewThatCannotLeaveItself) {
  // Store one run of the Exam test as employee P1 would through the web server.
  platform::XmlDocument testDoc;
  ASSERT_TRUE(LoadXMLDocumentFromFile(testDoc, kExamPath, false, false));
  platform::XmlDocument run;
  ASSERT_TRUE(LoadXMLDocumentFromText(
      run,
      "<TestResult TestId=\"" + kExamId + "\" TestContentVer=\"" + kExamId +
          "\" Duration=\"60\"><StepsResults>"
          "<StepResult StepId=\"1\" Duration=\"10\"><StepResultAnswer AnswerId=\"1\"/></StepResult>"
          "<StepResult StepId=\"2\" Duration=\"10\"><StepResultAnswer AnswerId=\"1\"/></StepResult>"
          "</StepsResults></TestResult>",
      false, false));
  platform::XmlDocument act;
  // Stores one act for P1 through the same scoring a submission uses, so there is a stored act to
  // review.
  ASSERT_TRUE(ProcessTestResult(act, run, testDoc, "P1", kExamId, kExamId, true));
  const long rows = ActRows();
  ASSERT_GT(rows, 0);

  std::unique_ptr<TQuizaPassWebForm> form = CreateActReviewForm("P1", kExamId, 1);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle().toStdString(),
            "Результаты прохождения теста:Охрана труда и пожарная безопасность в офисе");
  // The status bar joins test id, content version, person and act number as "id/ver:P1:1".
  EXPECT_EQ(form->MainStatusBar->currentMessage().toStdString(), kExamId + "/" + kExamId + ":P1:1");
  form->resize(1024, 768);
  form->show();
  ASSERT_TRUE(WaitForElement(form.get(), ".qz-rating[data-rating-id=\"2\"]"));
  EXPECT_EQ(Value(form.get(), ".qz-rating[data-rating-id=\"1\"] .qz-num"), "1");
  EXPECT_EQ(Value(form.get(), ".qz-rating[data-rating-id=\"2\"] .qz-num"), "1");
  Screenshot(form.get(), std::string("review-") + quiza_test::DbEngineName(GetParam()));

  // Neither links nor submissions leave the page.
  const std::string page = form->IEFrame->GetFrameHTML();
  // window.stay survives only if the document is not replaced. The 300 ms pause gives the link and
  // the form time to navigate if they could.
  Run(form.get(),
      "window.stay=1;(function(){var a=document.createElement('a');"
      "a.href='/Person_Test';document.body.appendChild(a);a.click();"
      "var f=document.createElement('form');f.method='post';"
      "f.action='/Person_TestResult';document.body.appendChild(f);f.submit();})()");
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Run(form.get(), "window.stay").toInt(), 1);
  EXPECT_EQ(form->IEFrame->GetFrameHTML(), page);
  form.reset();

  // The modal entry point shows the same window and returns when it is closed.
  bool shown = false;
  // ShowActInBrowser blocks in a modal loop. This timer fires inside that loop, waits for the
  // modal widget, and clicks Close, so ShowActInBrowser returns. shown records that the modal was
  // the pass form.
  QTimer::singleShot(0, [&] {
    WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitMs);
    if (auto* modal = qobject_cast<TQuizaPassWebForm*>(QApplication::activeModalWidget())) {
      shown = true;
      modal->CloseButton->click();
    }
  });
  ShowActInBrowser("P1", kExamId, 1);
  EXPECT_TRUE(shown);

  // Act 2 was never stored, so the review shows the prepare-error message and the row count is
  // unchanged.
  ShowActInBrowser("P1", kExamId, 2);  // no such act
  EXPECT_EQ(recorder_->Texts, std::vector<std::string>{QuizaActReviewPrepareErrorText});
  EXPECT_EQ(ActRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Db, PassWebFormReview, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

}  // namespace
