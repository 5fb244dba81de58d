#pragma once

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "platform/db/Dataset.h"

namespace platform::db::odbc {

// A result column as the driver describes it.
struct ResultColumn {
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;  // characters for texts, precision for numbers; 0 when unknown
};

// The dataset type of a driver's SQL type.
FieldType MapType(SQLSMALLINT sqlType);

// Appends every remaining row of an executed statement to `rows`, one SQLGetData per value:
// works with any driver and any width.
void FetchCells(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows);

// Appends every row of an executed statement to `rows` through bound columns, many rows per
// SQLFetch: a large result costs a few driver calls instead of one per value. Columns whose width
// is unknown or above a note's are read with SQLGetData, one row per fetch. The values equal
// FetchCells's. False, with `rows` partly filled, when the driver refuses a row array or a text
// came longer than its declared width (SQLite does not hold texts to it): the caller then starts
// over: runs the statement again into an empty dataset and reads it with FetchCells. The statement
// is left unbound with single rows.
bool FetchBlocks(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows);

}  // namespace platform::db::odbc
