#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/Query.h"

namespace platform::db::odbc {

// A result column as the driver describes it, and the dataset field its values go to.
struct ResultColumn {
  static constexpr std::size_t kDropped = static_cast<std::size_t>(-1);
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;              // characters for texts, precision for numbers; 0 when unknown
  std::size_t field = kDropped;  // kDropped: the value is not kept
};

// The dataset type of a driver's SQL type.
FieldType MapType(SQLSMALLINT sqlType);

// Appends every remaining row of an executed statement to `rows` (each column's values into its
// field, the other fields NULL), one SQLGetData per value: works with any driver and any width.
// utf8Texts as for FetchBlocks. hook (may be empty) sees each row before it is appended.
void FetchCells(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows,
                bool utf8Texts = false, const RowHook& hook = {});

// The rows of FetchBlocks's first fetch; each full block makes the next kBlockGrowth times as
// large, up to kMaxBlockRows (fewer for wide rows).
constexpr std::size_t kFirstBlockRows = 4;
constexpr std::size_t kBlockGrowth = 8;
constexpr std::size_t kMaxBlockRows = 256;

// Appends every row of an executed statement to `rows` through bound columns, many rows per
// SQLFetch: a large result costs a few driver calls instead of one per value. Columns whose width
// is unknown or above a note's are read with SQLGetData, one row per fetch. The values equal
// FetchCells's. False, with `rows` partly filled, when the driver refuses a row array or, from a
// driver other than SQLite's, a text came longer than its declared width: the caller then starts
// over: runs the statement again into an empty dataset and reads it with FetchCells. The statement
// is left unbound with single rows. utf8Texts: for a driver that hands over the bytes its engine
// stores (SQLite's): texts, integers and date-times are read as SQL_C_CHAR (two conversions a
// value fewer), one row per fetch, and a text of any length in any column comes whole in the same
// read (SQLite holds no column to its declared type or width); otherwise date-times are read as
// their parts (SQL_C_TYPE_TIMESTAMP).
bool FetchBlocks(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows,
                 bool utf8Texts = false, const RowHook& hook = {});

}  // namespace platform::db::odbc
