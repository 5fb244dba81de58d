#pragma once

#include <functional>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

// The back office's writes of rows by their key. A row that another user or the external register
// deleted meanwhile must not pass as stored: every update or delete of one row by its key goes
// through ExecuteByKey, and every change that spans several statements through
// RunInTransaction.

// Shown when the row to write is no longer in the database.
extern const char* const QuizaRowGoneMessage;

// Runs an update or delete of one row by its key; throws platform::db::DbError with
// QuizaRowGoneMessage when the statement touched no row. Returns the row count.
long ExecuteByKey(platform::db::Query& Statement);

// Throws the same error when no row of the table has the key (for a change that writes no
// column of the row itself). Table and column are plain identifiers.
void RequireRowByKey(platform::db::Connection& Connection, const char* Table, const char* KeyColumn,
                     const platform::db::Value& Key);

// Runs the work in one transaction: begins one unless the connection is already in one (the
// outer transaction then decides), commits when the work ends, rolls back and passes the error
// on when it throws.
void RunInTransaction(platform::db::Connection& Connection, const std::function<void()>& Work);
