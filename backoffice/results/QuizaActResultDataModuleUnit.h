#pragma once

#include <QObject>

#include "backoffice/results/QuizaActResultQuery.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

// The queries of the full result list and the staff look-up tables that every result window
// uses. Made once, the first time a result window opens, and kept until the program ends; it only
// reads the database.
class TQuizaActResultDataModule : public QObject {
 public:
  // Opens the look-up tables on the connection (MainConnection when none is given); the queries
  // stay closed until the results window shows one. A database error passes on.
  explicit TQuizaActResultDataModule(QObject* Owner = nullptr,
                                     platform::db::Connection* Connection = nullptr);
  ~TQuizaActResultDataModule() override;
  TQuizaActResultDataModule(const TQuizaActResultDataModule&) = delete;
  TQuizaActResultDataModule& operator=(const TQuizaActResultDataModule&) = delete;

  // Reads a look-up table ("SELECT * FROM" the table) into its dataset.
  void OpenLookup(platform::db::Dataset& Table, const char* TableName);
  void OpenDepAndWPosLookups();
  // The look-ups for a result query of another window.
  QuizaActResultLookups Lookups() const;

  platform::db::Connection* Connection;
  QuizaActResultQuery ActResultFullDataSet;
  QuizaActResultQuery ActResultLastDataSet;
  // The dataset the full-list grid shows; starts on ActResultFullDataSet.
  platform::db::Dataset* ActResultDataSource;
  platform::db::Dataset PersonDepLookupDataSet;
  platform::db::Dataset PersonWPosLookupDataSet;
  platform::db::Dataset PGenderLookupDataSet;
  platform::db::Dataset PGradeLookupDataSet;
  platform::db::Dataset PStatusLookupDataSet;
};

// The one instance; empty until the first result window.
extern TQuizaActResultDataModule* QuizaActResultDataModule;
// Creates the instance when there is none; a database error passes on and leaves none.
TQuizaActResultDataModule* CreateQuizaActResultDataModule();
// Destroys it (end of program, tests).
void FreeQuizaActResultDataModule();
