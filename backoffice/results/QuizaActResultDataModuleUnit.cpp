#include "backoffice/results/QuizaActResultDataModuleUnit.h"

#include <memory>
#include <string>

#include "core/QuizaMainDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

TQuizaActResultDataModule* QuizaActResultDataModule = nullptr;

TQuizaActResultDataModule::TQuizaActResultDataModule(QObject* Owner, platform::db::Connection* Conn)
    : QObject(Owner),
      Connection(Conn ? Conn
                      : (QuizaMainDataModule ? &QuizaMainDataModule->MainConnection : nullptr)),
      ActResultFullDataSet("ActResultFullDataSet", QuizaActResultSqlLines(false)),
      ActResultLastDataSet("ActResultLastDataSet", QuizaActResultSqlLines(true)),
      ActResultDataSource(&ActResultFullDataSet.DataSet) {
  if (!Connection)
    throw platform::db::DbError("Нет подключения к БД");
  OpenDepAndWPosLookups();
  OpenLookup(PGenderLookupDataSet, "QZ_PGENDER");
  OpenLookup(PGradeLookupDataSet, "QZ_PGRADE");
  OpenLookup(PStatusLookupDataSet, "QZ_PSTATUS");
  for (QuizaActResultQuery* Query : {&ActResultFullDataSet, &ActResultLastDataSet}) {
    Query->Connection = Connection;
    Query->Lookups = Lookups();
    // Every act of every employee: each employee's columns would come with dozens of rows.
    Query->PersonsApart = true;
    Query->ReadInPieces = true;
  }
  // Neither list is read here: the results window reads the one it shows when it opens. At a
  // company's size each takes seconds and hundreds of megabytes, and the list by tests and the
  // analysis show neither.
}

TQuizaActResultDataModule::~TQuizaActResultDataModule() {
  if (QuizaActResultDataModule == this)
    QuizaActResultDataModule = nullptr;
}

void TQuizaActResultDataModule::OpenLookup(platform::db::Dataset& Table, const char* TableName) {
  platform::db::Query Query(Connection, std::string("SELECT * FROM ") + TableName);
  Table = Query.Open();
  Table.SetName(TableName);
}

void TQuizaActResultDataModule::OpenDepAndWPosLookups() {
  OpenLookup(PersonDepLookupDataSet, "QZ_PDEP");
  OpenLookup(PersonWPosLookupDataSet, "QZ_PWPOS");
}

QuizaActResultLookups TQuizaActResultDataModule::Lookups() const {
  return {&PersonDepLookupDataSet, &PersonWPosLookupDataSet, &PGenderLookupDataSet,
          &PGradeLookupDataSet, &PStatusLookupDataSet};
}

TQuizaActResultDataModule* CreateQuizaActResultDataModule() {
  if (!QuizaActResultDataModule)
    QuizaActResultDataModule = new TQuizaActResultDataModule();
  return QuizaActResultDataModule;
}

void FreeQuizaActResultDataModule() {
  delete QuizaActResultDataModule;
  QuizaActResultDataModule = nullptr;
}
