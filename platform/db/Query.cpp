#include "platform/db/Query.h"

#include <cstring>
#include <optional>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"
#include "platform/db/OdbcHandles.h"
#include "platform/db/RowFetch.h"

namespace platform::db {

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Turns ":Name" markers into "?", recording one entry per marker (empty for "?").
void ParseMarkers(const std::string& sql, std::string& prepared, std::vector<std::string>& names) {
  prepared.clear();
  names.clear();
  const std::size_t n = sql.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted literal or identifier; a doubled quote stays inside it.
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const std::size_t end = j < n ? j + 1 : n;
      prepared.append(sql, i, end - i);
      i = end;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      const std::size_t stop = end == std::string::npos ? n : end;
      prepared.append(sql, i, stop - i);
      i = stop;
    } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      prepared += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && IsNameStart(sql[i + 1]) &&
               (i == 0 || !IsNameChar(sql[i - 1]))) {
      std::size_t j = i + 1;
      while (j < n && IsNameChar(sql[j]))
        ++j;
      names.push_back(sql.substr(i + 1, j - i - 1));
      prepared += '?';
      i = j;
    } else if (c == '?') {
      names.emplace_back();
      prepared += '?';
      ++i;
    } else {
      prepared += c;
      ++i;
    }
  }
}

// Statement handle with its clean-up. A kept statement comes from the connection's cache, already
// prepared, and goes back to it once it has run through (Done); after a failure it is freed.
class Statement {
 public:
  Statement(Connection& c, const std::string& prepared, bool keep)
      : dbc_(static_cast<SQLHDBC>(c.handle())),
        cache_(keep ? &c.statements() : nullptr),
        sql_(prepared) {
    if (cache_ != nullptr)
      stmt_ = static_cast<SQLHSTMT>(cache_->Take(prepared));
    prepared_ = stmt_ != SQL_NULL_HSTMT;
    if (!prepared_)
      odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_HANDLE_DBC, dbc_,
                  "SQLAllocHandle");
  }
  ~Statement() {
    if (cache_ != nullptr && done_)
      cache_->Give(sql_, stmt_);
    else
      SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return stmt_; }
  void Check(SQLRETURN rc, const char* what) const {
    odbc::Check(rc, SQL_HANDLE_STMT, stmt_, what);
  }
  bool IsPrepared() const { return prepared_; }
  void SetPrepared() { prepared_ = true; }
  void Done() { done_ = true; }

 private:
  SQLHDBC dbc_;
  StatementCache* cache_;
  const std::string& sql_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool prepared_ = false;
  bool done_ = false;
};

// The buffers of the bound parameters; they must live until the statement has run.
struct BoundParam {
  std::u16string text;
  std::string bytes;
  SQLBIGINT integer = 0;
  double real = 0;
  SQLLEN indicator = 0;
};

// utf8Texts: texts go as the UTF-8 bytes they are (SQL_C_CHAR), for a driver that stores what it
// is handed (SQLite's): no conversion to UTF-16 and back per value.
void BindAndRun(Statement& st, const std::string& prepared, const std::vector<Value>& values,
                std::vector<BoundParam>& buffers, bool utf8Texts) {
  if (!st.IsPrepared()) {
    std::u16string text = Utf8ToUtf16(prepared);
    st.Check(SQLPrepareW(st.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                         static_cast<SQLINTEGER>(text.size())),
             "SQLPrepare");
    st.SetPrepared();
  }
  buffers.resize(values.size());
  // The last parameter first: a driver that grows its parameter list to the number bound (SQLite's
  // by one entry a call, copying the list each time) takes its whole size at once, not a copy per
  // parameter, which for a restore's batch of thousands of values took seconds.
  for (std::size_t i = values.size(); i-- > 0;) {
    const Value& v = values[i];
    BoundParam& b = buffers[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (v.IsNull()) {
      b.indicator = SQL_NULL_DATA;
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                            nullptr, 0, &b.indicator);
    } else if (v.IsInteger()) {
      b.integer = v.AsInteger();
      b.indicator = 0;
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            &b.integer, 0, &b.indicator);
    } else if (v.IsFloat()) {
      b.real = v.AsFloat();
      b.indicator = 0;
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                            &b.real, 0, &b.indicator);
    } else if (v.IsDateTime()) {
      // The stored form as text, declared a timestamp without fraction: SQLite keeps the text,
      // PostgreSQL reads it into timestamp(0).
      b.text = Utf8ToUtf16(v.AsString());
      b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_TYPE_TIMESTAMP, 19,
                            0, b.text.data(), b.indicator, &b.indicator);
    } else if (utf8Texts) {
      // The value's own text, which outlives the run: an input the driver only reads.
      std::string_view text;
      if (const auto own = v.TextIf()) {
        text = *own;
      } else {
        b.bytes = v.AsString();
        text = b.bytes;
      }
      b.indicator = static_cast<SQLLEN>(text.size());
      const SQLULEN size = text.empty() ? 1 : text.size();
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0,
                            const_cast<char*>(text.data()), b.indicator, &b.indicator);
    } else {
      b.text = Utf8ToUtf16(v.AsString());
      b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
      const SQLULEN size = b.text.empty() ? 1 : b.text.size();
      rc = SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                            b.text.data(), b.indicator, &b.indicator);
    }
    st.Check(rc, "SQLBindParameter");
  }
  st.Check(SQLExecute(st.get()), "SQLExecute");
}

}  // namespace

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || !IsNameStart(name[0]))
    return false;
  for (char c : name)
    if (!IsNameChar(c))
      return false;
  return true;
}

Query::Query(Connection* connection, std::string sql) : connection_(connection) {
  SetSQL(std::move(sql));
}

void Query::SetSQL(std::string sql) {
  sql_ = std::move(sql);
  ParseMarkers(sql_, prepared_, markerNames_);
  values_.assign(markerNames_.size(), Value());
  markersByName_.clear();
  paramNames_.clear();
  for (std::size_t i = 0; i < markerNames_.size(); ++i) {
    if (markerNames_[i].empty())
      continue;
    auto& positions = markersByName_[FoldNameCase(markerNames_[i])];
    if (positions.empty())
      paramNames_.push_back(markerNames_[i]);
    positions.push_back(i);
  }
}

std::vector<std::string> Query::ParamNames() const {
  return paramNames_;
}

bool Query::HasParam(const std::string& name) const {
  return markersByName_.count(FoldNameCase(name)) > 0;
}

void Query::SetParam(const std::string& name, Value value) {
  const auto found = markersByName_.find(FoldNameCase(name));
  if (found == markersByName_.end())
    throw DbError("Parameter '" + name + "' not found");
  for (const std::size_t i : found->second)
    values_[i] = value;
}

void Query::SetParam(std::size_t position, Value value) {
  if (position >= values_.size())
    throw DbError("Parameter position " + std::to_string(position) + " out of range");
  values_[position] = std::move(value);
}

void Query::SetParams(std::vector<Value> values) {
  if (values.size() != values_.size())
    throw DbError("The statement has " + std::to_string(values_.size()) + " parameters, not " +
                  std::to_string(values.size()));
  values_ = std::move(values);
}

void Query::ClearParams() {
  values_.assign(markerNames_.size(), Value());
}

long Query::Execute() {
  if (connection_ == nullptr)
    throw DbError("Нет подключения к базе данных");
  long rows = -1;
  connection_->RunStatement([&] { rows = ExecuteOnce(); });
  return rows;
}

Dataset Query::Open() {
  if (connection_ == nullptr)
    throw DbError("Нет подключения к базе данных");
  std::optional<Dataset> rows;
  connection_->RunStatement([&] { rows.emplace(OpenOnce(nullptr)); });
  return std::move(*rows);
}

Dataset Query::Open(const std::vector<FieldDef>& fields, const RowHook& hook) {
  if (connection_ == nullptr)
    throw DbError("Нет подключения к базе данных");
  std::optional<Dataset> rows;
  connection_->RunStatement([&] { rows.emplace(OpenOnce(&fields, hook)); });
  return std::move(*rows);
}

long Query::ExecuteOnce() {
  Statement st(*connection_, prepared_, keepPrepared_);
  std::vector<BoundParam> buffers;
  BindAndRun(st, prepared_, values_, buffers, connection_->engine() == Engine::SQLite);
  SQLLEN rows = -1;
  st.Check(SQLRowCount(st.get(), &rows), "SQLRowCount");
  odbc::RunToEnd(st.get());
  st.Done();
  return static_cast<long>(rows);
}

Dataset Query::OpenOnce(const std::vector<FieldDef>* layout, const RowHook& hook) {
  Statement st(*connection_, prepared_, keepPrepared_);
  std::vector<BoundParam> buffers;
  BindAndRun(st, prepared_, values_, buffers, connection_->engine() == Engine::SQLite);

  SQLSMALLINT columns = 0;
  st.Check(SQLNumResultCols(st.get(), &columns), "SQLNumResultCols");
  if (columns <= 0)
    throw DbError("The statement returns no rows: " + sql_);
  std::vector<FieldDef> fields;
  std::vector<odbc::ResultColumn> described;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    st.Check(SQLDescribeColW(st.get(), c, name, static_cast<SQLSMALLINT>(std::size(name)),
                             &nameLength, &type, &size, &digits, &nullable),
             "SQLDescribeCol");
    FieldDef def;
    def.name = Utf16ToUtf8(std::u16string_view(
        reinterpret_cast<const char16_t*>(name),
        std::min<std::size_t>(static_cast<std::size_t>(nameLength), std::size(name) - 1)));
    def.type = odbc::MapType(type);
    def.nullable = nullable != SQL_NO_NULLS;
    def.size = def.type == FieldType::Text ? static_cast<long>(size) : 0;
    fields.push_back(std::move(def));
    described.push_back({type, size, c - 1u});
  }
  if (layout) {
    // Each data field takes the first column of its name.
    for (odbc::ResultColumn& column : described)
      column.field = odbc::ResultColumn::kDropped;
    for (std::size_t f = 0; f < layout->size(); ++f) {
      if ((*layout)[f].kind != FieldKind::Data)
        continue;
      for (std::size_t c = 0; c < fields.size(); ++c)
        if (NamesEqualIgnoreCase(fields[c].name, (*layout)[f].name)) {
          if (described[c].field == odbc::ResultColumn::kDropped)
            described[c].field = f;
          break;
        }
    }
    fields = *layout;
  }
  Dataset result(fields);
  // SQLite's driver hands over the UTF-8 that the engine stores (no code page on Linux).
  if (odbc::FetchBlocks(st.get(), described, result, connection_->engine() == Engine::SQLite,
                        hook)) {
    st.Done();
  } else {
    // A driver without row arrays, or one other than SQLite's that gave a text longer than its
    // column's declared width: the statement runs again and is read value by value. It runs on a
    // handle of its own: a driver that steps its engine's statement (sqliteodbc with StepAPI) would
    // go on where the first read stopped, and the first handle, left part-read, is not kept for
    // another run.
    st.Check(SQLFreeStmt(st.get(), SQL_CLOSE), "SQLFreeStmt");
    Statement again(*connection_, prepared_, /*keep=*/false);
    std::vector<BoundParam> againBuffers;
    BindAndRun(again, prepared_, values_, againBuffers, connection_->engine() == Engine::SQLite);
    result = Dataset(std::move(fields));
    odbc::FetchCells(again.get(), described, result, connection_->engine() == Engine::SQLite, hook);
  }
  result.First();
  return result;
}

}  // namespace platform::db
