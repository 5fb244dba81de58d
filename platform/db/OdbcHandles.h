#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "platform/db/DbError.h"

namespace platform::db::odbc {

// The diagnostic records of a handle, in order.
std::vector<DiagRecord> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws DbError with the handle's diagnostics when rc is an error; `what` names the step for
// the case that the driver gives no record.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

// Steps an executed statement that returns rows through all of them, keeping none. A driver that
// steps its engine's statement as it is fetched (sqliteodbc with StepAPI) runs a statement with a
// result, a PRAGMA that sets something among them, only as far as it is fetched.
void RunToEnd(SQLHSTMT stmt);

}  // namespace platform::db::odbc
