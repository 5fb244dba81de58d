#include "platform/db/RowFetch.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/db/DbError.h"
#include "platform/db/DbText.h"
#include "platform/db/OdbcHandles.h"
#include "platform/text/TextConvert.h"

namespace platform::db::odbc {

namespace {

void CheckStmt(SQLHSTMT stmt, SQLRETURN rc, const char* what) {
  Check(rc, SQL_HANDLE_STMT, stmt, what);
}

bool IsExactNumber(SQLSMALLINT sqlType) {
  return sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL;
}

// Where the texts of a large read's rows go: into an arena of the read's own, each text once per
// page of rows (an employee's name on each of the employee's rows is one block).
class PageTexts {
 public:
  Value Make(std::string_view text) {
    if (text.size() <= Value::kInPlaceChars)
      return Value(text);
    if (const auto found = seen_.find(text); found != seen_.end())
      return found->second;
    Value made = Value::OfTextBlock(arena_.New(text));
    seen_.emplace(*made.TextIf(), made);
    return made;
  }
  // The texts seen so far stay in their blocks; the next page keeps its own.
  void NewPage() { seen_.clear(); }

 private:
  TextArena arena_;
  std::unordered_map<std::string_view, Value> seen_;
};

// A value that came as text: date-times and numbers are read from it as NumberInText says; a
// text that is none of them (SQLite keeps whatever another program stored) stays that text, its
// bytes that are no UTF-8 each shown as "?", whichever path read it. texts: where a large read
// keeps its texts (nullptr: on the heap).
Value FromText(FieldType type, std::string_view utf8, PageTexts* texts = nullptr) {
  if (type == FieldType::DateTime) {
    if (auto d = DateTime::Parse(utf8))
      return Value(*d);
  } else if (type == FieldType::Integer) {
    if (auto number = NumberInText(FieldType::Integer, utf8))
      return *number;
  } else if (type == FieldType::Float) {
    // Exact decimals arrive as text; a whole number stays an integer.
    if (auto number = NumberInText(FieldType::Integer, utf8))
      return *number;
    if (auto number = NumberInText(FieldType::Float, utf8))
      return *number;
  }
  if (!platform::IsValidUtf8(utf8)) {
    const std::string shown = platform::MakeValidUtf8(utf8);
    return texts ? texts->Make(shown) : Value(shown);
  }
  return texts ? texts->Make(utf8) : Value(utf8);
}

// Reads a column's value with SQLGetData, piece by piece as the driver hands it over: as UTF-16
// (SQL_C_WCHAR) or as the driver's own bytes (SQL_C_CHAR: SQLite's UTF-8, or whatever else its
// engine stores); none for NULL. buffer and pieces: the caller's, kept from value to value (a
// fetch reads hundreds of thousands of them); a value that fits the buffer is seen in it, a longer
// one is gathered in pieces.
template <class Char>
std::optional<std::basic_string_view<Char>> ReadPieces(SQLHSTMT stmt, SQLUSMALLINT column,
                                                       std::basic_string<Char>& buffer,
                                                       std::basic_string<Char>& pieces) {
  constexpr SQLSMALLINT cType = sizeof(Char) == sizeof(char) ? SQL_C_CHAR : SQL_C_WCHAR;
  if (buffer.size() < 4096)
    buffer.assign(4096, Char{});
  pieces.clear();
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer.data(),
                                    static_cast<SQLLEN>(buffer.size() * sizeof(Char)), &indicator);
    if (rc == SQL_NO_DATA)
      break;
    CheckStmt(stmt, rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA)
      return std::nullopt;
    const std::size_t capacity = buffer.size() - 1;
    std::size_t got = capacity;
    if (indicator != SQL_NO_TOTAL)
      got = std::min<std::size_t>(static_cast<std::size_t>(indicator) / sizeof(Char), capacity);
    else if (rc == SQL_SUCCESS)
      got = std::char_traits<Char>::length(buffer.data());  // the last piece, to its terminator
    if (rc == SQL_SUCCESS && pieces.empty())
      return std::basic_string_view<Char>(buffer.data(), got);
    pieces.append(buffer.data(), got);
    if (rc == SQL_SUCCESS)
      break;
  }
  return std::basic_string_view<Char>(pieces);
}

// The buffers of the values read with SQLGetData, kept from value to value (a fetch reads
// hundreds of thousands of them). utf8: the driver hands over its engine's bytes (SQL_C_CHAR).
struct CellBuffers {
  bool utf8 = false;
  std::u16string wide;
  std::u16string widePieces;
  std::string bytes;
  std::string bytePieces;
};

// Integers are read as their text: a driver converts a stored text that is no number to NULL, or
// to the number it starts with (SQLite's does), where the text itself must come.
Value ReadValue(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT sqlType, CellBuffers& buffers) {
  const FieldType type = MapType(sqlType);
  if (type == FieldType::Float && !IsExactNumber(sqlType)) {
    double v = 0;
    SQLLEN indicator = 0;
    CheckStmt(stmt, SQLGetData(stmt, column, SQL_C_DOUBLE, &v, sizeof v, &indicator), "SQLGetData");
    if (indicator == SQL_NULL_DATA)
      return Value();
    return Value(v);
  }
  if (buffers.utf8) {
    const std::optional<std::string_view> bytes =
        ReadPieces(stmt, column, buffers.bytes, buffers.bytePieces);
    return bytes ? FromText(type, *bytes) : Value();
  }
  const std::optional<std::u16string_view> wide =
      ReadPieces(stmt, column, buffers.wide, buffers.widePieces);
  return wide ? FromText(type, Utf16ToUtf8(*wide)) : Value();
}

// Reads the columns from `first` on with SQLGetData into the row: the whole row of a fetch a cell
// at a time, or the unbound columns after a block's bound ones.
template <class Column>
void ReadCells(SQLHSTMT stmt, const std::vector<Column>& columns, std::size_t first,
               std::span<Value> row, CellBuffers& buffers) {
  for (std::size_t c = first; c < columns.size(); ++c)
    if (columns[c].field != ResultColumn::kDropped)
      row[columns[c].field] =
          ReadValue(stmt, static_cast<SQLUSMALLINT>(c + 1), columns[c].sqlType, buffers);
}

// The widest text bound to a buffer, in characters (an employee's notes); wider or unknown ones
// are read with SQLGetData.
constexpr SQLULEN MaxBoundText = 1024;
// The buffer of a date-time or an exact decimal as text, in UTF-16 units.
constexpr std::size_t DateTimeWidth = 64;
// The buffer of an integer as SQLite's text: a 64-bit number's 20 characters and its sign, with
// room for a short text stored in its place.
constexpr std::size_t IntegerTextWidth = 32;
// The rows of one fetch: as many as fit this many bytes of buffers, at most kMaxBlockRows.
constexpr std::size_t BlockBytes = 1 << 20;

enum class Transfer { Integer, Real, Timestamp, Text, Unbound };

// One column's buffers, one cell per row of the block.
struct BoundColumn {
  Transfer transfer = Transfer::Unbound;
  FieldType type = FieldType::Other;
  SQLSMALLINT sqlType = 0;
  std::size_t field = ResultColumn::kDropped;
  bool asUtf8 = false;    // texts: read as the driver's UTF-8 bytes (SQL_C_CHAR)
  std::size_t width = 0;  // texts: UTF-16 units (or bytes) per cell, the terminator included
  std::vector<SQLBIGINT> integers;
  std::vector<double> reals;
  std::vector<SQL_TIMESTAMP_STRUCT> timestamps;
  // Texts as UTF-16 (text) or, from a driver that hands over its UTF-8, as bytes (utf8). Not
  // cleared: a block of notes is a megabyte, and a query of a few rows touches only the pages it
  // fills.
  std::unique_ptr<char16_t[]> text;
  std::unique_ptr<char[]> utf8;
  std::vector<SQLLEN> indicators;
};

BoundColumn Plan(const ResultColumn& column, bool utf8) {
  BoundColumn b;
  b.asUtf8 = utf8;
  b.field = column.field;
  b.sqlType = column.sqlType;
  b.type = MapType(column.sqlType);
  switch (b.type) {
    case FieldType::Integer:
      // SQLite hands over what it stores, which may be a text where a number was declared; its
      // driver would turn that text into NULL. A text too long for the cell is read on by itself.
      b.transfer = utf8 ? Transfer::Text : Transfer::Integer;
      b.width = utf8 ? IntegerTextWidth : 0;
      break;
    case FieldType::Float:
      if (!IsExactNumber(column.sqlType)) {
        b.transfer = Transfer::Real;
      } else if (column.size > 0 && column.size <= MaxBoundText) {
        // Digits, sign, point and exponent.
        b.transfer = Transfer::Text;
        b.width = std::max<std::size_t>(column.size + 8, DateTimeWidth);
      }
      break;
    case FieldType::DateTime:
      // A driver that converts from its own text (psqlODBC) hands the parts over: no text made
      // and parsed again per value. SQLite's stored text is read as it is.
      b.transfer = utf8 ? Transfer::Text : Transfer::Timestamp;
      b.width = utf8 ? DateTimeWidth : 0;
      break;
    case FieldType::Text:
      if (column.size > 0 && column.size <= MaxBoundText) {
        // A character outside the basic plane takes two UTF-16 units, or four bytes.
        b.transfer = Transfer::Text;
        b.width = column.size * (utf8 ? 4 : 2) + 1;
      }
      break;
    default:
      break;
  }
  return b;
}

std::size_t CellBytes(const BoundColumn& b) {
  switch (b.transfer) {
    case Transfer::Integer:
      return sizeof(SQLBIGINT) + sizeof(SQLLEN);
    case Transfer::Real:
      return sizeof(double) + sizeof(SQLLEN);
    case Transfer::Timestamp:
      return sizeof(SQL_TIMESTAMP_STRUCT) + sizeof(SQLLEN);
    case Transfer::Text:
      return b.width * (b.asUtf8 ? sizeof(char) : sizeof(char16_t)) + sizeof(SQLLEN);
    case Transfer::Unbound:
      break;
  }
  return 0;
}

// Binds the column's buffers for `rows` rows.
SQLRETURN Bind(SQLHSTMT stmt, SQLUSMALLINT number, BoundColumn& b, std::size_t rows) {
  b.indicators.assign(rows, 0);
  switch (b.transfer) {
    case Transfer::Integer:
      b.integers.assign(rows, 0);
      return SQLBindCol(stmt, number, SQL_C_SBIGINT, b.integers.data(), sizeof(SQLBIGINT),
                        b.indicators.data());
    case Transfer::Real:
      b.reals.assign(rows, 0);
      return SQLBindCol(stmt, number, SQL_C_DOUBLE, b.reals.data(), sizeof(double),
                        b.indicators.data());
    case Transfer::Timestamp:
      b.timestamps.assign(rows, SQL_TIMESTAMP_STRUCT{});
      return SQLBindCol(stmt, number, SQL_C_TYPE_TIMESTAMP, b.timestamps.data(),
                        sizeof(SQL_TIMESTAMP_STRUCT), b.indicators.data());
    case Transfer::Text:
      if (b.asUtf8) {
        b.utf8 = std::make_unique_for_overwrite<char[]>(rows * b.width);
        return SQLBindCol(stmt, number, SQL_C_CHAR, b.utf8.get(), static_cast<SQLLEN>(b.width),
                          b.indicators.data());
      }
      b.text = std::make_unique_for_overwrite<char16_t[]>(rows * b.width);
      return SQLBindCol(stmt, number, SQL_C_WCHAR, b.text.get(),
                        static_cast<SQLLEN>(b.width * sizeof(char16_t)), b.indicators.data());
    case Transfer::Unbound:
      break;
  }
  return SQL_SUCCESS;
}

// The length of a bound text cell in its units, or none when the text did not fit it.
template <class Char>
std::optional<std::size_t> CellLength(std::basic_string_view<Char> cell, SQLLEN indicator) {
  const std::size_t capacity = cell.size() - 1;
  std::size_t length;
  if (indicator == SQL_NO_TOTAL) {
    // Up to the driver's terminator, never past the cell.
    length = cell.find(Char{});
    if (length == std::basic_string_view<Char>::npos || length >= capacity)
      return std::nullopt;
  } else {
    length = static_cast<std::size_t>(indicator) / sizeof(Char);
    if (length > capacity)
      return std::nullopt;
  }
  return length;
}

// The value of one bound cell; false when its text did not fit the buffer.
bool CellValue(const BoundColumn& b, std::size_t row, Value& out, PageTexts* texts) {
  const SQLLEN indicator = b.indicators[row];
  if (indicator == SQL_NULL_DATA) {
    out = Value();
    return true;
  }
  if (b.transfer == Transfer::Integer) {
    out = Value(static_cast<long long>(b.integers[row]));
    return true;
  }
  if (b.transfer == Transfer::Real) {
    out = Value(b.reals[row]);
    return true;
  }
  if (b.transfer == Transfer::Timestamp) {
    // To the second, as the stored form (a fraction is dropped).
    const SQL_TIMESTAMP_STRUCT& t = b.timestamps[row];
    out = Value(DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
    return true;
  }
  if (b.asUtf8) {
    const std::optional<std::size_t> length =
        CellLength(std::string_view(b.utf8.get() + row * b.width, b.width), indicator);
    if (!length)
      return false;
    out = FromText(b.type, std::string_view(b.utf8.get() + row * b.width, *length), texts);
    return true;
  }
  const char16_t* cell = b.text.get() + row * b.width;
  const std::optional<std::size_t> length =
      CellLength(std::u16string_view(cell, b.width), indicator);
  if (!length)
    return false;
  out = FromText(b.type, Utf16ToUtf8(std::u16string_view(cell, *length)), texts);
  return true;
}

// Laid-out pages that a large read did not fill, kept for the next one, whose first pages are
// then ready at once. At most a few pages are kept (some megabytes).
class LeftoverPages {
 public:
  static LeftoverPages& Instance() {
    static LeftoverPages pages;
    return pages;
  }
  // A page of NULLs, empty when none is kept.
  Dataset::Page Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.empty())
      return {};
    Dataset::Page page = std::move(pages_.back());
    pages_.pop_back();
    return page;
  }
  void Keep(Dataset::Page page) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.size() < kKept && !page.empty())
      pages_.push_back(std::move(page));
  }

 private:
  static constexpr std::size_t kKept = 2;
  std::mutex mutex_;
  std::vector<Dataset::Page> pages_;
};

// Hands full pages of rows to the hook on a thread of its own while the driver fetches the next
// block: a large read then takes about the longer of the two instead of their sum. The hook sees
// the rows one at a time and in order, and each page joins the dataset as it is, without a copy;
// the dataset is the finisher's until Finish. A third thread lays out the next empty pages: the
// first writes to fresh memory (a page fault each 4 KB) then stay off the fetch's way and the
// hook's.
class RowFinisher {
 public:
  // A thread that cannot be started throws DbError; the one already running is stopped first.
  RowFinisher(const RowHook& hook, Dataset& rows) : hook_(hook), rows_(rows) {
    try {
      thread_ = std::thread([this] { Run(); });
      layout_ = std::thread([this, width = rows.FieldCount()] { LayOut(width); });
    } catch (const std::system_error& error) {
      Stop(/*discard=*/true);
      throw DbError(std::string("Cannot start a thread to read the rows: ") + error.what());
    }
  }
  // A read that ends early (an error, a text too long for its cell) drops the blocks not yet
  // finished: the caller throws the rows away or reads them again.
  ~RowFinisher() { Stop(/*discard=*/true); }
  RowFinisher(const RowFinisher&) = delete;
  RowFinisher& operator=(const RowFinisher&) = delete;

  // An empty page of kPageRows rows of NULLs laid out beside the fetch, when one is ready.
  Dataset::Page TakeSpare() {
    Dataset::Page spare;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (spares_.empty())
        return LeftoverPages::Instance().Take();
      spare = std::move(spares_.front());
      spares_.pop_front();
    }
    spareWake_.notify_one();
    return spare;
  }
  // page: whole rows, their values one after the other.
  void Add(Dataset::Page page) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      blocks_.push_back(std::move(page));
    }
    wake_.notify_one();
  }
  // Waits for every row handed over; the hook's exception passes on.
  void Finish() {
    Stop(/*discard=*/false);
    if (error_)
      std::rethrow_exception(error_);
  }

 private:
  void Stop(bool discard) {
    if (!thread_.joinable() && !layout_.joinable())
      return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (discard)
        blocks_.clear();
      done_ = true;
    }
    wake_.notify_one();
    spareWake_.notify_one();
    if (thread_.joinable())
      thread_.join();
    if (layout_.joinable())
      layout_.join();
    for (Dataset::Page& spare : spares_)
      LeftoverPages::Instance().Keep(std::move(spare));
    spares_.clear();
  }
  void Run() {
    const std::size_t width = rows_.FieldCount();
    for (;;) {
      Dataset::Page page;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ || !blocks_.empty(); });
        if (blocks_.empty())
          return;
        page = std::move(blocks_.front());
        blocks_.pop_front();
      }
      if (error_)
        continue;  // the rest is dropped: the read fails
      try {
        for (std::size_t at = 0; at < page.size(); at += width)
          hook_(std::span<Value>(page.data() + at, width));
        rows_.AppendRows(std::move(page));
      } catch (...) {
        error_ = std::current_exception();
      }
    }
  }
  void LayOut(std::size_t width) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        spareWake_.wait(lock, [this] { return done_ || spares_.size() < kSpares; });
        if (done_)
          return;
      }
      try {
        Dataset::Page spare = LeftoverPages::Instance().Take();
        spare.resize(Dataset::kPageRows * width);
        const std::lock_guard<std::mutex> lock(mutex_);
        spares_.push_back(std::move(spare));
      } catch (...) {
        return;  // out of memory: the fetch lays out its pages itself, and fails there
      }
    }
  }

  const RowHook& hook_;
  Dataset& rows_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable spareWake_;
  std::deque<Dataset::Page> blocks_;
  // Pages laid out ahead: two, so that one is ready while the next is being laid out.
  static constexpr std::size_t kSpares = 2;
  std::deque<Dataset::Page> spares_;
  bool done_ = false;
  std::exception_ptr error_;  // the hook thread's alone until it is joined
  std::thread thread_;
  std::thread layout_;
};

// Puts the statement back to one row per fetch without bound columns, as the other paths and the
// statement cache expect it.
void Unbind(SQLHSTMT stmt) {
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

// Asks for a row array of `rows` rows and binds the columns' buffers for them; `rows` becomes the
// number the driver took (a driver may take fewer, never more). None when the driver refuses the
// array and keeps the one it had; false when it took it but not as asked or refused a buffer.
std::optional<bool> BindBlock(SQLHSTMT stmt, std::vector<BoundColumn>& bound,
                              std::size_t boundCount, std::size_t& rows,
                              std::vector<SQLUSMALLINT>& status) {
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                    reinterpret_cast<SQLPOINTER>(SQLULEN{rows}), 0)))
    return std::nullopt;
  SQLULEN granted = 0;
  if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) ||
      granted == 0 || granted > rows)
    return false;
  status.assign(rows, SQL_ROW_NOROW);
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0)))
    return false;
  for (std::size_t c = 0; c < boundCount; ++c)
    if (!SQL_SUCCEEDED(Bind(stmt, static_cast<SQLUSMALLINT>(c + 1), bound[c], rows)))
      return false;
  rows = granted;
  return true;
}

// The rows a read hands over to the hook's thread after, when it fetches a row at a time: as many
// as a block read has fetched before its blocks reach their largest size.
constexpr std::size_t kRowsBeforeHandOver =
    kFirstBlockRows + kFirstBlockRows * kBlockGrowth + kMaxBlockRows;

// rowByRow: one row per fetch, and a text too long for its cell read on with SQLGetData. For a
// driver that can give no earlier row of a block again (SQLite's: neither SQL_GD_BLOCK nor a row
// position on its forward cursor) and does not hold texts to their declared width, so that any
// text comes whole in the same read; its own work per row dwarfs a fetch call's.
bool FetchBound(SQLHSTMT stmt, std::vector<BoundColumn>& bound, Dataset& rows, bool rowByRow,
                const RowHook& hook) {
  // Columns read with SQLGetData come after the last bound one, as every driver allows; then
  // the block is one row.
  std::size_t boundCount = 0;
  while (boundCount < bound.size() && bound[boundCount].transfer != Transfer::Unbound)
    ++boundCount;
  std::size_t rowBytes = 0;
  for (std::size_t c = 0; c < boundCount; ++c)
    rowBytes += CellBytes(bound[c]);
  std::size_t maxRows = 1;
  if (boundCount == bound.size() && !rowByRow)
    maxRows =
        std::clamp<std::size_t>(BlockBytes / std::max<std::size_t>(rowBytes, 1), 1, kMaxBlockRows);
  // Most statements return a row or a few (a sign-in check, the next number): the first block is
  // small, and the buffers grow only while full blocks keep coming.
  std::size_t blockRows = std::min(kFirstBlockRows, maxRows);

  SQLULEN fetched = 0;
  std::vector<SQLUSMALLINT> status;
  if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) ||
      BindBlock(stmt, bound, boundCount, blockRows, status) != true)
    return false;

  CellBuffers buffers;
  buffers.utf8 = rowByRow;
  // Rows of full blocks of the largest size go to the hook on a thread of its own; the first,
  // small blocks (most results end there) are finished here, without a thread made.
  std::optional<RowFinisher> finisher;
  const std::size_t fieldCount = rows.FieldCount();
  // The page being filled for the finisher, laid out whole beforehand, and the rows it takes: the
  // first one ends where the dataset's page ends, so that every later one joins the dataset as a
  // page of its own.
  Dataset::Page page;
  std::size_t pageRows = 0;
  std::size_t pageFilled = 0;
  std::size_t readRows = 0;
  // The texts of the rows handed over: a large read's, kept in its own arena.
  std::optional<PageTexts> texts;
  for (;;) {
    fetched = 0;
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      break;
    CheckStmt(stmt, rc, "SQLFetch");
    const bool handOver =
        hook && fieldCount > 0 &&
        (maxRows > 1 ? blockRows == maxRows : rowByRow && readRows >= kRowsBeforeHandOver);
    for (std::size_t r = 0; r < fetched && r < blockRows; ++r) {
      if (status[r] == SQL_ROW_ERROR)
        CheckStmt(stmt, SQL_ERROR, "SQLFetch");
      if (status[r] == SQL_ROW_NOROW)
        continue;
      std::span<Value> row;
      if (handOver) {
        if (!finisher)
          finisher.emplace(hook, rows);
        if (pageRows == 0) {
          if (!texts)
            texts.emplace();
          texts->NewPage();
          pageRows = Dataset::kPageRows - readRows % Dataset::kPageRows;
          page = finisher->TakeSpare();
          if (page.size() != pageRows * fieldCount)
            page.resize(pageRows * fieldCount);
          pageFilled = 0;
        }
        row = std::span<Value>(page.data() + pageFilled * fieldCount, fieldCount);
        ++pageFilled;
      } else {
        row = rows.AppendNullRow();
      }
      ++readRows;
      for (std::size_t c = 0; c < boundCount; ++c) {
        if (bound[c].field == ResultColumn::kDropped ||
            CellValue(bound[c], r, row[bound[c].field], handOver ? &*texts : nullptr))
          continue;
        if (!rowByRow)
          return false;
        row[bound[c].field] =
            ReadValue(stmt, static_cast<SQLUSMALLINT>(c + 1), bound[c].sqlType, buffers);
      }
      ReadCells(stmt, bound, boundCount, row, buffers);
      if (handOver) {
        if (pageFilled == pageRows) {
          if (!finisher)
            finisher.emplace(hook, rows);
          finisher->Add(std::exchange(page, {}));
          pageRows = 0;
        }
        continue;
      }
      if (hook)
        hook(row);
    }
    if (fetched == blockRows && blockRows < maxRows) {
      std::size_t larger = std::min(blockRows * kBlockGrowth, maxRows);
      const std::optional<bool> grown = BindBlock(stmt, bound, boundCount, larger, status);
      if (grown == false)
        return false;
      // A driver that keeps the array it has goes on with it.
      if (!grown || larger <= blockRows)
        maxRows = blockRows;
      else
        blockRows = larger;
    }
  }
  if (pageRows > 0 && pageFilled > 0) {
    page.resize(pageFilled * fieldCount);
    if (!finisher)
      finisher.emplace(hook, rows);
    finisher->Add(std::move(page));
  }
  if (finisher)
    finisher->Finish();
  return true;
}

}  // namespace

FieldType MapType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return FieldType::Text;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
      return FieldType::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return FieldType::Float;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
      return FieldType::DateTime;
    default:
      return FieldType::Other;
  }
}

void FetchCells(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows,
                bool utf8Texts, const RowHook& hook) {
  CellBuffers buffers;
  buffers.utf8 = utf8Texts;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA)
      break;
    CheckStmt(stmt, rc, "SQLFetch");
    const std::span<Value> row = rows.AppendNullRow();
    ReadCells(stmt, columns, 0, row, buffers);
    if (hook)
      hook(row);
  }
}

bool FetchBlocks(SQLHSTMT stmt, const std::vector<ResultColumn>& columns, Dataset& rows,
                 bool utf8Texts, const RowHook& hook) {
  std::vector<BoundColumn> bound;
  bound.reserve(columns.size());
  for (const ResultColumn& column : columns)
    bound.push_back(Plan(column, utf8Texts));
  bool done = false;
  try {
    done = FetchBound(stmt, bound, rows, /*rowByRow=*/utf8Texts, hook);
  } catch (...) {
    Unbind(stmt);
    throw;
  }
  Unbind(stmt);
  return done;
}

}  // namespace platform::db::odbc
