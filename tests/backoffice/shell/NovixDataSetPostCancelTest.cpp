/*
 * Tests NovixDataSetPostCancelExpection, the post-cancel hook and the startup handler.
 * CancelDataSetPost cancels its dataset's pending insert or edit, and shows its message as an
 * error only when asked and when the text is not empty. While TNovixDataSetPostCancelDataModule
 * exists, such an exception thrown from an event handler is absorbed silently; any other exception
 * is shown. HandleStartupExceptions turns each kind into an exit code. MessageRecorder collects
 * the messages shown so that each case can be checked.
 */
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <stdexcept>

#include "backoffice/mainwindow/QuizaBackOfficeMain.h"
#include "backoffice/shell/MouseWheelFixUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

using namespace backoffice_test;
using platform::db::Dataset;
using platform::db::DatasetState;
using platform::db::FieldType;

namespace {

// A dataset with one stored row and a new one being inserted.
Dataset Inserting() {
  // One row is posted, and the second is left unposted in Insert state. The record count is
  // therefore 1 before and after a cancel.
  Dataset Data({{"NAME", FieldType::Text}});
  Data.Append();
  Data.Set("NAME", std::string("kept"));
  Data.Post();
  Data.Append();
  Data.Set("NAME", std::string("refused"));
  return Data;
}

// Throws what it is told from its event handler, as a before-post handler would from a grid.
class Thrower : public QObject {
 public:
  std::function<void()> Throw;

 protected:
  bool event(QEvent* Event) override {
    if (Event->type() == QEvent::User) {
      Throw();
      return true;
    }
    return QObject::event(Event);
  }
};

void Deliver(Thrower& Target) {
  QEvent Event(QEvent::User);
  // sendEvent delivers synchronously, so the throw happens inside this call.
  QCoreApplication::sendEvent(&Target, &Event);
}

TEST(PostCancelTest, CancelDataSetPostDropsTheRecordAndShowsOnlyWhenAsked) {
  App();
  MessageRecorder Recorder;
  {
    Dataset Data = Inserting();
    NovixDataSetPostCancelExpection Silent(&Data, "Указанные значения не могут быть записаны",
                                           false);
    Silent.CancelDataSetPost();
    EXPECT_EQ(Data.state(), DatasetState::Browse);
    EXPECT_EQ(Data.RecordCount(), 1u);
    EXPECT_TRUE(Recorder.Messages().empty());
  }
  {
    Dataset Data = Inserting();
    NovixDataSetPostCancelExpection Shown(&Data, "Нельзя", true);
    Shown.CancelDataSetPost();
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Text, "Нельзя");
    EXPECT_EQ(Recorder.Messages()[0].Kind, platform::MessageKind::Error);
    EXPECT_EQ(Data.RecordCount(), 1u);
  }
  {
    // An edit goes back to the stored values; an empty message shows nothing.
    Dataset Data = Inserting();
    // The insert is dropped first so that the stored row can be edited instead.
    Data.Cancel();
    Data.Edit();
    Data.Set("NAME", std::string("changed"));
    NovixDataSetPostCancelExpection Empty(&Data, "", true);
    Empty.CancelDataSetPost();
    EXPECT_EQ(Data.AsString("NAME"), "kept");
    EXPECT_EQ(Data.state(), DatasetState::Browse);
    // The recorder is shared across the blocks, so the count stays at the one message from the
    // second block.
    EXPECT_EQ(Recorder.Messages().size(), 1u);
  }
  // A null dataset is allowed, and cancelling it is expected to do nothing.
  NovixDataSetPostCancelExpection NoDataSet(nullptr, "", false);
  NoDataSet.CancelDataSetPost();
}

TEST(PostCancelTest, ApplicationHookAbsorbsOnlyPostCancelExceptions) {
  App();
  MessageRecorder Recorder;
  // The wheel module is installed too, so the hook is checked alongside it.
  TMouseWheelFixDataModule Wheel(QApplication::instance());
  TNovixDataSetPostCancelDataModule Hook(QApplication::instance());
  Dataset Data = Inserting();
  Thrower Target;

  Target.Throw = [&Data] { throw NovixDataSetPostCancelExpection(&Data, "скрыто", false); };
  Deliver(Target);
  EXPECT_EQ(Data.state(), DatasetState::Browse);
  EXPECT_EQ(Data.RecordCount(), 1u);
  EXPECT_TRUE(Recorder.Messages().empty());

  Target.Throw = [] { throw std::runtime_error("Другая ошибка"); };
  Deliver(Target);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "Другая ошибка");
  EXPECT_EQ(Recorder.Messages()[0].Kind, platform::MessageKind::Error);

  Target.Throw = [] { throw 42; };
  Deliver(Target);
  ASSERT_EQ(Recorder.Messages().size(), 2u);
  // An exception that is not a std::exception is shown with a fixed generic text.
  EXPECT_EQ(Recorder.Messages()[1].Text, "Внутрення ошибка приложения");
}

TEST(PostCancelTest, WithoutTheHookThePostCancelExceptionIsShown) {
  App();
  MessageRecorder Recorder;
  Dataset Data = Inserting();
  Thrower Target;
  Target.Throw = [&Data] { throw NovixDataSetPostCancelExpection(&Data, "текст", false); };
  Deliver(Target);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "текст");
  // Without the hook the message is shown and the insert stays pending.
  EXPECT_EQ(Data.state(), DatasetState::Insert);
}

TEST(PostCancelTest, StartupHandlersGiveTheExitCodes) {
  App();
  MessageRecorder Recorder;
  Dataset Data = Inserting();
  // A post-cancel at startup ends with code 0 and still drops the pending record.
  EXPECT_EQ(HandleStartupExceptions(
                [&Data]() -> int { throw NovixDataSetPostCancelExpection(&Data, "", false); }),
            0);
  EXPECT_EQ(Data.RecordCount(), 1u);
  EXPECT_TRUE(Recorder.Messages().empty());

  EXPECT_EQ(HandleStartupExceptions([]() -> int { throw std::runtime_error("сбой"); }), 1);
  EXPECT_EQ(HandleStartupExceptions([]() -> int { throw 1; }), 1);
  ASSERT_EQ(Recorder.Messages().size(), 2u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "сбой");
  EXPECT_EQ(Recorder.Messages()[1].Text, "Внутрення ошибка приложения");

  // When nothing is thrown, the function's own return value passes through.
  EXPECT_EQ(HandleStartupExceptions([] { return 7; }), 7);
}

}  // namespace
