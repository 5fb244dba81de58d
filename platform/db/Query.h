#pragma once

#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/DbValue.h"

namespace platform::db {

class Connection;

// A last step for each row a read fetches, before the row joins the dataset: a caller that
// completes or converts every row does it while the row is fresh in the processor's cache instead
// of in a second pass over hundreds of megabytes. It may see a row more than once (a read that
// starts over) and must not keep references to it.
using RowHook = std::function<void(std::span<Value>)>;

// A statement with bound parameters. Markers are "?" or ":Name" (letters, digits, "_"); a named
// marker becomes "?" before the text reaches the driver, and the same name may stand several
// times. Markers inside quoted literals ('...', "...") and "::" casts are left alone. Values are
// never written into the SQL text.
//
//   Query q(conn, "select * from QZ_Act where Person_Id = :PersonId and Act_Id > ?");
//   q.SetParam("PersonId", "P1");      // names ignore case
//   q.SetParam(1, 3);                  // or by position of the "?" (0-based over all markers)
//   Dataset rows = q.Open();           // every row fetched into memory
//   long n = q.Execute();              // or: rows inserted, updated or deleted
class Query {
 public:
  Query() = default;
  explicit Query(Connection* connection, std::string sql = {});
  Query(Connection& connection, std::string sql = {}) : Query(&connection, std::move(sql)) {}

  Connection* connection() const { return connection_; }
  void SetConnection(Connection* connection) { connection_ = connection; }

  // Replaces the text; parameters are reset to NULL.
  void SetSQL(std::string sql);
  const std::string& sql() const { return sql_; }

  // The text as the driver gets it, with ":Name" markers turned into "?".
  const std::string& preparedSql() const { return prepared_; }
  // The names of the named markers, in order of appearance, without repetition.
  std::vector<std::string> ParamNames() const;
  // The values bound, one per marker of preparedSql() in order.
  const std::vector<Value>& boundValues() const { return values_; }

  // Whether the text has a named marker of that name (case ignored).
  bool HasParam(const std::string& name) const;
  // Sets every marker of that name (case ignored); an unknown name throws DbError.
  void SetParam(const std::string& name, Value value);
  // Sets the marker at that position (0-based); out of range throws DbError.
  void SetParam(std::size_t position, Value value);
  // Sets all markers in order.
  void SetParams(std::vector<Value> values);
  void ClearParams();

  // Keeps the statement prepared on its connection between runs, for a statement that runs again
  // and again; the connection frees it when it closes. Off by default.
  void SetKeepPrepared(bool keep) { keepPrepared_ = keep; }

  // Runs the statement and fetches all its rows. A connection found dead is reopened and the
  // statement run once more (Connection::RunStatement).
  Dataset Open();
  // The same into rows of the given fields: each column's values go to the data field of its name
  // (case ignored; the first column of a name), the other fields stay NULL and other columns are
  // dropped. A result list of fields of its own (calculated ones among them) is filled so without
  // a second copy of its rows.
  Dataset Open(const std::vector<FieldDef>& fields, const RowHook& hook = {});
  // Runs the statement; the number of rows it inserted, updated or deleted (-1 when the driver
  // cannot tell).
  long Execute();

 private:
  Dataset OpenOnce(const std::vector<FieldDef>* layout, const RowHook& hook = {});
  long ExecuteOnce();

  Connection* connection_ = nullptr;
  std::string sql_;
  std::string prepared_;
  std::vector<std::string> markerNames_;  // per marker; empty for "?"
  std::vector<Value> values_;             // per marker
  // The positions of every named marker by its case-folded name: a statement may carry
  // thousands of names (a selection of employees), each set by name.
  std::unordered_map<std::string, std::vector<std::size_t>> markersByName_;
  std::vector<std::string> paramNames_;  // first spelling of each name, in order
  bool keepPrepared_ = false;
};

// True when the text is a plain SQL identifier (a letter or "_", then letters, digits, "_"), the
// only form in which a table or column name may be put into a statement's text.
bool IsPlainIdentifier(const std::string& name);

}  // namespace platform::db
