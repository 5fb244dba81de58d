#pragma once

#include <QObject>
#include <exception>
#include <stdexcept>
#include <string>

#include "backoffice/shell/QuizaApplication.h"
#include "platform/db/Dataset.h"

// Raised by a dataset's before-post handler to refuse a record: the application-wide hook
// cancels the dataset instead of leaving it in edit or insert state, and shows the message only
// when asked.
class NovixDataSetPostCancelExpection : public std::runtime_error {
 public:
  NovixDataSetPostCancelExpection(platform::db::Dataset* DataSet, const std::string& Message,
                                  bool ShowMessageFlag);

  // Shows the message in the standard error box when asked and it is not empty, then cancels
  // the dataset (pending changes dropped, an inserted record removed).
  virtual void CancelDataSetPost();

  platform::db::Dataset* DataSet;  // not owned; may be null
  bool ShowMessageFlag;
};

// The hook: an application-events component whose exception handler takes the post/cancel
// exceptions and stops their dispatch; every other exception passes on untouched.
class TNovixDataSetPostCancelDataModule : public QObject {
 public:
  explicit TNovixDataSetPostCancelDataModule(QObject* Owner);
  ~TNovixDataSetPostCancelDataModule() override;

  void DataSetPostCancelExceptionApplicationEventsException(std::exception_ptr Exception,
                                                            bool& Cancel);

  TApplicationEvents* DataSetPostCancelExceptionApplicationEvents;
};

extern TNovixDataSetPostCancelDataModule* NovixDataSetPostCancelDataModule;
