/*
 * Helpers that make a write by key fail with QuizaRowGoneMessage when the row is gone, and that
 * wrap several statements in one transaction.
 */
#include "backoffice/shell/QuizaKeyedWrite.h"

#include <string>

#include "platform/db/DbError.h"

const char* const QuizaRowGoneMessage =
    "Запись не найдена в базе данных: она удалена другим пользователем. Обновите список.";

long ExecuteByKey(platform::db::Query& Statement) {
  const long Rows = Statement.Execute();
  // -1: the driver cannot tell; both drivers in use always can.
  if (Rows == 0) {
    throw platform::db::DbError(QuizaRowGoneMessage);
  }
  return Rows;
}

void RequireRowByKey(platform::db::Connection& Connection, const char* Table, const char* KeyColumn,
                     const platform::db::Value& Key) {
  platform::db::Query Q(
      Connection, std::string("select count(*) from ") + Table + " where " + KeyColumn + " = ?");
  Q.SetParams({Key});
  const platform::db::Dataset Rows = Q.Open();
  if (Rows.IsEmpty() || Rows.ValueAt(0, 0).AsInteger() == 0) {
    throw platform::db::DbError(QuizaRowGoneMessage);
  }
}

void RunInTransaction(platform::db::Connection& Connection, const std::function<void()>& Work) {
  if (Connection.InTransaction()) {
    Work();
    return;
  }
  Connection.BeginTransaction();
  try {
    Work();
    Connection.Commit();
  } catch (...) {
    // The work or a failed Commit may already have ended the transaction, so rollback is tried
    // only while one is open; the bare throw rethrows the original error.
    if (Connection.InTransaction()) {
      try {
        Connection.Rollback();
      } catch (...) {
        // The first error is the one to report.
      }
    }
    throw;
  }
}
