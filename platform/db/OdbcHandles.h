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

}  // namespace platform::db::odbc
