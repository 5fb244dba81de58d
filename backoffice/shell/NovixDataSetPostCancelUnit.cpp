/*
 * Lets a dataset's handler refuse a record by throwing NovixDataSetPostCancelExpection; the
 * module's TApplicationEvents receives it from TQuizaApplication::HandleException, calls
 * CancelDataSetPost and sets Cancel, so no older component and no standard error box sees it.
 */
#include "backoffice/shell/NovixDataSetPostCancelUnit.h"

#include "platform/base/Messages.h"

TNovixDataSetPostCancelDataModule* NovixDataSetPostCancelDataModule = nullptr;

NovixDataSetPostCancelExpection::NovixDataSetPostCancelExpection(platform::db::Dataset* DataSet,
                                                                 const std::string& Message,
                                                                 bool ShowMessageFlag)
    : std::runtime_error(Message), DataSet(DataSet), ShowMessageFlag(ShowMessageFlag) {}

void NovixDataSetPostCancelExpection::CancelDataSetPost() {
  // what()[0] tests for an empty message without building a string.
  if (ShowMessageFlag && what()[0] != '\0') {
    platform::ShowMessage(ApplicationTitle(), what(), platform::MessageKind::Error,
                          platform::MessageButtons::Ok);
  }
  // A dataset already browsing has nothing to cancel; with a null dataset only the message is
  // shown.
  if (DataSet != nullptr && DataSet->state() != platform::db::DatasetState::Browse) {
    DataSet->Cancel();
  }
}

TNovixDataSetPostCancelDataModule::TNovixDataSetPostCancelDataModule(QObject* Owner)
    : QObject(Owner), DataSetPostCancelExceptionApplicationEvents(new TApplicationEvents(this)) {
  DataSetPostCancelExceptionApplicationEvents->OnException = [this](std::exception_ptr Exception,
                                                                    bool& Cancel) {
    DataSetPostCancelExceptionApplicationEventsException(Exception, Cancel);
  };
}

TNovixDataSetPostCancelDataModule::~TNovixDataSetPostCancelDataModule() {
  if (NovixDataSetPostCancelDataModule == this) {
    NovixDataSetPostCancelDataModule = nullptr;
  }
}

void TNovixDataSetPostCancelDataModule::DataSetPostCancelExceptionApplicationEventsException(
    std::exception_ptr Exception, bool& Cancel) {
  try {
    // Rethrowing is the way to learn the type behind an exception_ptr; catching by reference also
    // takes subclasses, whose CancelDataSetPost overrides then run.
    std::rethrow_exception(Exception);
  } catch (NovixDataSetPostCancelExpection& PostCancel) {
    PostCancel.CancelDataSetPost();
    Cancel = true;
  } catch (...) {
    // Not ours: the next component or the standard error box takes it.
  }
}
