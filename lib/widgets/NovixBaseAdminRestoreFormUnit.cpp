#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/FreedMemory.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "platform/ui/TerminationSignals.h"

using platform::db::FieldType;
using platform::db::Value;

namespace {

const char* const kSetupNotSet = "NovixBaseAdmin - Setup info is not set";

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

std::string Trimmed(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  const auto last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(first, last - first + 1);
}

// Trims bytes of value 32 or less at both ends.
std::string TrimControl(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= 32)
    ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= 32)
    --last;
  return Text.substr(first, last - first);
}

bool FileExists(const std::string& Name) {
  std::error_code ec;
  return !Name.empty() && std::filesystem::is_regular_file(Name, ec);
}

std::string Format1(const std::string& Format, const std::string& Value) {
  return FormatBaseAdminText(Format, Value);
}

// "Text(*.x)|*.x|All(*.*)|*.*" as a file dialog's name filters.
QString DialogFilter(const std::string& Filter) {
  const QStringList parts = Q(Filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    if (pattern == "*.*")
      pattern = "*";
    filters << parts[i] + " (" + pattern + ")";
  }
  return filters.join(";;");
}

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// True when the file starts with the UTF-8 byte order mark, which is then skipped; otherwise
// the file is read again from its start.
bool SkipUtf8ByteOrderMark(int& Handle, bool& Ok) {
  char bytes[3] = {};
  std::uint32_t got = 0;
  FileHandleRead(Handle, bytes, 3, &got);
  if (got == 3 && std::string_view(bytes, 3) == Utf8ByteOrderMark)
    return true;
  Ok = FileHandleSeek(Handle, 0);
  return false;
}

// A save point around each insert that may fail, so that a failed one leaves the transaction
// usable (PostgreSQL refuses every further statement of a transaction after an error).
class RowSavePoint {
 public:
  explicit RowSavePoint(platform::db::Connection* Connection)
      : Connection(Connection && Connection->InTransaction() ? Connection : nullptr) {
    if (this->Connection)
      this->Connection->ExecuteDirect("SAVEPOINT quiza_restore_row");
  }
  void Keep() {
    if (Connection)
      Connection->ExecuteDirect("RELEASE SAVEPOINT quiza_restore_row");
  }
  void Undo() {
    if (!Connection)
      return;
    Connection->ExecuteDirect("ROLLBACK TO SAVEPOINT quiza_restore_row");
    Connection->ExecuteDirect("RELEASE SAVEPOINT quiza_restore_row");
  }

 private:
  platform::db::Connection* Connection;
};

// SQLite's page cache for the restore's session while the restore runs. A restore empties every
// table and fills it again in one transaction; in the session's default cache (two megabytes) the
// engine writes most changed pages out to its log before the commit and reads them back as the
// next rows need them, which took about half of the restore. The session's own size comes back
// afterwards, and with it the memory.
class RestorePageCache {
 public:
  static constexpr long kKibibytes = 256 * 1024;

  explicit RestorePageCache(platform::db::Connection* Connection) {
    if (!Connection || Connection->engine() != platform::db::Engine::SQLite)
      return;
    try {
      platform::db::Query Size(Connection, "PRAGMA cache_size");
      const platform::db::Dataset Was = Size.Open();
      if (Was.RecordCount() == 0 || Was.FieldCount() == 0)
        return;
      Was_ = Was.ValueAt(0, 0).AsInteger();
      Connection->ExecuteDirect("PRAGMA cache_size = -" + std::to_string(kKibibytes));
      Connection_ = Connection;
    } catch (const std::exception&) {
      // The restore runs in the cache it has.
    }
  }
  ~RestorePageCache() {
    if (!Connection_)
      return;
    try {
      Connection_->ExecuteDirect("PRAGMA cache_size = " + std::to_string(Was_));
    } catch (const std::exception&) {
      // A session that cannot take the statement any more is reopened with its default size.
    }
  }
  RestorePageCache(const RestorePageCache&) = delete;
  RestorePageCache& operator=(const RestorePageCache&) = delete;

 private:
  platform::db::Connection* Connection_ = nullptr;
  long long Was_ = 0;
};

// SQLite's foreign keys checked once, over the whole restored database, before the commit of a
// protected restore that stops at the first error. With the keys on, SQLite empties a table that
// takes part in a key row by row, each row looked up in the tables on the other side of its keys,
// which at a company's size cost as much as loading the rows again; with them off it drops the
// table's pages at once, and the check before the commit finds every row whose master is missing,
// as each insert would have. The keys are set before the transaction begins (SQLite ignores the
// setting inside one) and come back on when it has ended.
class RestoreKeysAtTheEnd {
 public:
  explicit RestoreKeysAtTheEnd(platform::db::Connection* Connection) {
    if (!Connection || Connection->engine() != platform::db::Engine::SQLite ||
        Connection->InTransaction())
      return;
    try {
      Connection->ExecuteDirect("PRAGMA foreign_keys = OFF");
      Connection_ = Connection;
    } catch (const std::exception&) {
      // The keys stay on: each insert checks its own.
    }
  }
  ~RestoreKeysAtTheEnd() {
    if (!Connection_)
      return;
    try {
      if (Connection_->InTransaction())
        Connection_->Rollback();
      Connection_->ExecuteDirect("PRAGMA foreign_keys = ON");
    } catch (const std::exception&) {
      // A session that cannot take the statement any more is reopened with its keys on.
    }
  }
  RestoreKeysAtTheEnd(const RestoreKeysAtTheEnd&) = delete;
  RestoreKeysAtTheEnd& operator=(const RestoreKeysAtTheEnd&) = delete;

  bool Active() const { return Connection_ != nullptr; }

  // The first record whose master is missing: its table, and its number among the table's
  // records as they were loaded (the tables were emptied and loaded in the work file's order, so
  // the rows up to its row id are the records before it), so that the log names the record as
  // an insert checked on its own did. Table empty when every key holds.
  struct BrokenKeyType {
    std::string Table;
    long Record = 0;
    std::string Master;
  };
  // Tables are asked in the order they were loaded (the check of the whole database lists them in
  // an order of its own), so the record named is the one a checked insert would have stopped at.
  BrokenKeyType FirstBrokenKey(const std::vector<std::string>& LoadOrder) const {
    BrokenKeyType Result;
    if (!Connection_)
      return Result;
    for (const std::string& Table : LoadOrder) {
      if (!IsPlainName(Table))
        continue;
      Result = BrokenKeyOf("PRAGMA foreign_key_check(" + Table + ")");
      if (!Result.Table.empty())
        return Result;
    }
    // Whatever the loaded tables' checks missed (a key of a table the restore did not load).
    return BrokenKeyOf("PRAGMA foreign_key_check");
  }

 private:
  static bool IsPlainName(const std::string& Name) {
    return !Name.empty() && std::all_of(Name.begin(), Name.end(), [](unsigned char C) {
      return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
    });
  }

  BrokenKeyType BrokenKeyOf(const std::string& Sql) const {
    BrokenKeyType Result;
    // Checked whether or not the session kept the setting: a session opened again meanwhile has
    // its keys on and checked each insert already.
    platform::db::Query Check(Connection_, Sql);
    const platform::db::Dataset Broken = Check.Open();
    if (Broken.RecordCount() == 0)
      return Result;
    Result.Table = Broken.ValueAt(0, 0).AsString();
    if (Result.Table.empty()) {
      Result.Table = "?";
      return Result;
    }
    Result.Master = Broken.ValueAt(0, 2).AsString();
    const std::string RowId = Broken.ValueAt(0, 1).AsString();
    const bool Digits = !RowId.empty() && RowId.size() <= 18 &&
                        std::all_of(RowId.begin(), RowId.end(),
                                    [](unsigned char C) { return C >= '0' && C <= '9'; });
    if (Digits && IsPlainName(Result.Table)) {
      // The table's name comes from the database's own schema and is checked above; the row id
      // is bound.
      platform::db::Query Count(Connection_,
                                "select count(*) from " + Result.Table + " where rowid <= ?");
      Count.SetParams({platform::db::Value(static_cast<std::int64_t>(std::stoll(RowId)))});
      const platform::db::Dataset Counted = Count.Open();
      if (Counted.RecordCount() > 0)
        Result.Record = static_cast<long>(Counted.ValueAt(0, 0).AsInteger());
    }
    return Result;
  }

  platform::db::Connection* Connection_ = nullptr;
};

// How the wait for the restore's table locks ended.
enum class RestoreLocks { Taken, Busy, Stopped };

// One try for the database's write lock on SQLite: the transaction begins as the database's one
// writer (BEGIN IMMEDIATE) within the session's short busy wait, or the try fails with nothing
// held.
bool TriedSQLiteWriteLock(platform::db::Connection& Connection) {
  try {
    Connection.BeginTransaction();
    return true;
  } catch (const platform::db::DbError& Error) {
    constexpr long kSQLiteBusy = 5;
    const bool Busy =
        std::any_of(Error.records().begin(), Error.records().end(),
                    [](const platform::db::DiagRecord& R) { return R.nativeCode == kSQLiteBusy; });
    if (!Busy)
      throw;
    return false;
  }
}

// Begins the restore's transaction with every restored table locked against writers (readers go
// on reading the old data until the commit). Its deletes alone would leave the tables open to a
// web server storing runs meanwhile: a run stored then may take an act number the backup also
// holds, so that the restore's insert fails and the whole restore rolls back, or refer to
// employees and tests the backup does not hold.
// On PostgreSQL another writer may take the tables in another order (a detail's row, then its
// master's through the key), so a restore waiting with some of its locks held could be the one
// PostgreSQL's deadlock check cancels (after a second): each try waits a fifth of a second at
// most, and a try that did not get every lock ends its transaction, releasing what it got.
// SQLite has one write lock for the whole database; its tries are the session's own short busy
// wait (RestoreLockTries below).
// Tries go on until WaitMs has passed (Busy, no transaction open) or Stop says the user stopped
// the restore (Stopped, no transaction open); Stop is asked between tries, where nothing of the
// restore is held, so a stop takes a try at most, and once more when the locks are taken.
RestoreLocks BeginLockedRestore(platform::db::Connection& Connection,
                                const std::vector<std::string>& Tables, int WaitMs,
                                const std::function<bool()>& Stop) {
  const bool SQLite = Connection.engine() == platform::db::Engine::SQLite;
  std::string Names;
  for (const std::string& Table : Tables) {
    if (!platform::db::IsPlainIdentifier(Table))
      return RestoreLocks::Busy;
    Names += (Names.empty() ? "" : ", ") + Table;
  }
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  for (;;) {
    if (Stop())
      return RestoreLocks::Stopped;
    if (SQLite) {
      if (TriedSQLiteWriteLock(Connection)) {
        // A stop asked during the try that got the lock comes in only now: the restore has
        // deleted nothing yet, so it still stops rather than run on under a closed window's
        // click.
        if (Stop()) {
          Connection.Rollback();
          return RestoreLocks::Stopped;
        }
        // The restore's own statements wait as long as the session's do: on a database not in
        // WAL mode its commit waits for the readers under way to end, and one reading longer
        // than a try would fail it. The engine's busy wait set here counts twice, as the
        // driver's does (see the session's opening); the session opened again after the
        // transaction has the driver's own back.
        Connection.ExecuteDirect("PRAGMA busy_timeout = " +
                                 std::to_string(std::max(1, (WaitMs + 1) / 2)));
        return RestoreLocks::Taken;
      }
      if (std::chrono::steady_clock::now() >= Until)
        return RestoreLocks::Busy;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    Connection.BeginTransaction();
    if (Names.empty())
      return RestoreLocks::Taken;
    try {
      Connection.ExecuteDirect("SET LOCAL lock_timeout = 200");
      Connection.ExecuteDirect("LOCK TABLE " + Names + " IN EXCLUSIVE MODE");
      // Back to the session's own lock wait: DEFAULT would be the one it opened with, and the
      // connection may have been given another since.
      Connection.ExecuteDirect("SET LOCAL lock_timeout = " + std::to_string(WaitMs));
      if (Stop()) {
        Connection.Rollback();
        return RestoreLocks::Stopped;
      }
      return RestoreLocks::Taken;
    } catch (const platform::db::DbError& Error) {
      Connection.Rollback();
      const bool Busy = std::any_of(Error.records().begin(), Error.records().end(),
                                    [](const platform::db::DiagRecord& R) {
                                      return R.sqlState == "55P03" || R.sqlState == "40P01";
                                    });
      if (!Busy || std::chrono::steady_clock::now() >= Until)
        return RestoreLocks::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// SQLite's busy wait is the driver's, fixed when the session opens, and a statement that meets
// the write lock waits it whole without a return to the window. While the restore tries for the
// write lock its session is open with a wait of a try's length; the session's own wait comes back
// with the session opened again once the restore's transaction has ended. Once the restore holds
// the write lock its statements wait the session's own wait again (BeginLockedRestore).
class RestoreLockTries {
 public:
  static constexpr int kTryMs = 200;

  explicit RestoreLockTries(platform::db::Connection* Connection) {
    if (!Connection || Connection->engine() != platform::db::Engine::SQLite ||
        Connection->InTransaction())
      return;
    Was_ = Connection->limits();
    platform::db::SessionLimits Tries = Was_;
    Tries.lockWaitMs = kTryMs;
    try {
      Connection->SetLimits(Tries);
    } catch (const std::exception&) {
      // The session that could not be opened again is closed; whoever opens it next opens it
      // with its own wait.
      Connection->SetLimits(Was_);
      throw;
    }
    Connection_ = Connection;
  }
  ~RestoreLockTries() {
    if (!Connection_)
      return;
    try {
      Connection_->SetLimits(Was_);
    } catch (const std::exception&) {
      // A session that cannot be opened again says so at its next statement.
    }
  }
  RestoreLockTries(const RestoreLockTries&) = delete;
  RestoreLockTries& operator=(const RestoreLockTries&) = delete;

 private:
  platform::db::Connection* Connection_ = nullptr;
  platform::db::SessionLimits Was_;
};

}  // namespace

bool ReadFileByte(int& Handle, char& Byte) {
  std::uint32_t got = 0;
  return FileHandleReadChunked(Handle, &Byte, 1, &got) && got == 1;
}

CSVFileReader::CSVFileReader(int Handle) : Handle(Handle), Buffer(kBufferSize) {}

bool CSVFileReader::Fill() {
  Start += End;
  Next = 0;
  End = 0;
  std::uint32_t got = 0;
  FileHandleRead(Handle, Buffer.data(), static_cast<std::uint32_t>(Buffer.size()), &got);
  End = got;
  return End > 0;
}

namespace {

// One record from a source of bytes (ReadByte: false at the end of the file or on a read error).
template <class Source>
bool ParseCSVRecord(Source& In, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                    bool* Success, bool* EndOfFile) {
  Values.clear();
  Nulls.clear();
  std::string text;
  bool inQuotes = false;
  bool quoted = false;
  bool ok = true;
  bool endOfRecord = false;
  bool endOfFile = false;

  auto storeField = [&] {
    if (quoted) {
      // The value exactly as stored: its line breaks are those it had in the database.
      Values.push_back(text);
      Nulls.push_back(false);
    } else {
      std::string value = TrimControl(text);
      Nulls.push_back(value.empty());
      Values.push_back(std::move(value));
    }
    text.clear();
    inQuotes = false;
    quoted = false;
  };
  // After a CR: the LF that ends the field and the record.
  auto expectLineFeed = [&] {
    char next = 0;
    if (!In.ReadByte(next)) {
      endOfFile = true;
      ok = false;
    } else if (next != '\n') {
      ok = false;
    } else {
      storeField();
      endOfRecord = true;
    }
  };

  while (ok && !endOfRecord && !endOfFile) {
    char c = 0;
    if (!In.ReadByte(c)) {
      endOfFile = true;
      if (inQuotes)
        ok = false;
      else if (!Values.empty() || !text.empty())
        storeField();
      break;
    }
    if (inQuotes) {
      if (c != '"') {
        text += c;
        continue;
      }
      char next = 0;
      if (!In.ReadByte(next)) {
        endOfFile = true;
        storeField();
      } else if (next == '"') {
        text += '"';
      } else if (next == ';') {
        storeField();
      } else if (next == '\r') {
        expectLineFeed();
      } else {
        ok = false;
      }
      continue;
    }
    if (c == '"' && text.empty()) {
      inQuotes = true;
      quoted = true;
    } else if (c == ';') {
      storeField();
    } else if (c == '\r') {
      expectLineFeed();
    } else {
      text += c;
    }
  }

  if (EndOfFile)
    *EndOfFile = endOfFile;
  if (!ok) {
    Values.clear();
    Nulls.clear();
    if (Success)
      *Success = false;
    return false;
  }
  if (Success)
    *Success = true;
  return !Values.empty() || !endOfFile;
}

// The value of a work file in the type of its column where that gives back exactly the text
// (an integer in its own digits, a date-time in its stored form); anything else goes as the text
// it is, which SQLite keeps as it was stored (a text in an integer column, a number with a
// fraction, a date without its time). PostgreSQL holds its date-times to the second: a date-time
// in another form is read into that.
Value TypedValue(std::string&& Text, FieldType Type, bool SecondsOnly) {
  switch (Type) {
    case FieldType::Integer: {
      long long v = 0;
      const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
      // Its own digits: no sign, no leading zero (or the zero itself).
      if (ec == std::errc() && end == Text.data() + Text.size() && !Text.empty() &&
          Text[0] != '+' && (Text[0] != '0' || Text.size() == 1) &&
          (Text[0] != '-' || (Text.size() > 1 && Text[1] != '0')))
        return Value(v);
      break;
    }
    case FieldType::Float: {
      double v = 0;
      const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v);
      if (ec == std::errc() && end == Text.data() + Text.size() && !Text.empty())
        return Value(v);
      break;
    }
    case FieldType::DateTime:
      // The stored form is 'YYYY-MM-DD HH:MM:SS', every digit in place: nineteen characters.
      if (auto v = platform::db::DateTime::Parse(Text);
          v && (SecondsOnly || (Text.size() == 19 && Text[10] == ' ')))
        return Value(*v);
      break;
    default:
      break;
  }
  return Value(std::move(Text));
}

}  // namespace

bool ParseCSVLine(CSVFileReader& Reader, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success, bool* EndOfFile) {
  return ParseCSVRecord(Reader, Values, Nulls, Success, EndOfFile);
}

bool ParseCSVLine(int& Handle, std::vector<std::string>& Values, std::vector<bool>& Nulls,
                  bool* Success, bool* EndOfFile) {
  // Read ahead through a buffer, then put the handle at the end of the record, where the next
  // call starts.
  std::uint32_t start = 0;
  const bool known = FileHandleTell(Handle, start);
  CSVFileReader reader(Handle);
  const bool result = ParseCSVRecord(reader, Values, Nulls, Success, EndOfFile);
  if (known)
    FileHandleSeek(Handle, static_cast<std::uint32_t>(start + reader.Position()));
  return result;
}

namespace {

// A record read from the work file and waiting for its insert.
struct PendingRecord {
  long Number = 0;
  std::vector<Value> Values;
};

bool IsAscii(const std::string& Bytes) {
  for (char c : Bytes)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

}  // namespace

bool LoadCSVIntoTable(platform::db::Query* Query, const std::string& TableName,
                      const std::string& FileName, bool IgnoreErrors, QPlainTextEdit* Log,
                      QProgressBar* Progress, long* Skipped) {
  if (Skipped)
    *Skipped = 0;
  if (Query == nullptr)
    return false;
  int handle = -1;
  // A work file is a plain file in the work folder: a link that an archive planted is not
  // followed anywhere else.
  if (!FileHandleOpenReadPlain(handle, FileName))
    return false;
  bool ok = true;
  // Work files of today are UTF-8 when they hold a character windows-1251 lacks; all others,
  // and every older one, are windows-1251.
  const bool utf8 = SkipUtf8ByteOrderMark(handle, ok);
  std::uint32_t begin = 0;
  if (ok && !FileHandleTell(handle, begin))
    ok = false;
  CSVFileReader reader(handle);
  platform::TextConverter fromCp1251("WINDOWS-1251", "UTF-8");
  // The value as text in memory; nullopt when the file's bytes are no text of its encoding.
  // The bytes are taken over where they are the text already.
  auto decode = [&](std::string& Bytes) -> std::optional<std::string> {
    if (IsAscii(Bytes) || (utf8 && platform::IsValidUtf8(Bytes)))
      return std::move(Bytes);
    if (utf8)
      return std::nullopt;
    return fromCp1251.Convert(Bytes);
  };
  auto toBar = [](std::uint64_t v) {
    return static_cast<int>(std::min<std::uint64_t>(v, std::numeric_limits<int>::max()));
  };
  if (Progress) {
    std::uint32_t size = 0;
    if (FileHandleGetSize(handle, size)) {
      Progress->setRange(0, toBar(size));
      Progress->setValue(0);
    } else {
      ok = false;
    }
  }

  std::vector<std::string> values;
  std::vector<bool> nulls;
  std::string columnList;
  std::vector<FieldType> types;
  if (ok && !ParseCSVLine(reader, values, nulls))
    ok = false;
  // The names go into the statement's text, so the table's name and every header cell must be a
  // plain identifier; anything else is a malformed file.
  if (ok && !platform::db::IsPlainIdentifier(TableName))
    ok = false;
  for (std::size_t i = 0; ok && i < values.size(); ++i) {
    if (nulls[i] || !platform::db::IsPlainIdentifier(values[i]))
      ok = false;
    else
      columnList += (i > 0 ? "," : "") + values[i];
  }
  const std::size_t columnCount = values.size();
  platform::db::Connection* connection = Query->connection();
  const bool secondsOnly = connection && connection->engine() == platform::db::Engine::PostgreSQL;
  if (ok) {
    // The column types, so that each value is bound in its column's kind.
    try {
      Query->SetSQL("Select " + columnList + " from " + TableName + " where (0 = 1)");
      const platform::db::Dataset shape = Query->Open();
      for (std::size_t i = 0; i < columnCount; ++i)
        types.push_back(i < shape.fields().size() ? shape.fields()[i].type : FieldType::Text);
    } catch (const std::exception&) {
      types.assign(columnCount, FieldType::Text);
    }
  }
  std::string markers;
  for (std::size_t i = 0; i < columnCount; ++i)
    markers += i > 0 ? ",?" : "?";
  // SQLite's driver keeps the engine's statement of a prepared text only when it takes the text
  // for a query (one that starts with SELECT or WITH); an INSERT it prepares anew on every run,
  // which for a batch of thousands of values took a sixth of the restore. An empty common table
  // expression before the INSERT changes nothing in what it does.
  const std::string with = connection && connection->engine() == platform::db::Engine::SQLite
                               ? "With quiza_restore as (select 1) "
                               : "";
  const std::string head = with + "Insert into " + TableName + " (" + columnList + ") values ";
  // Each statement is prepared once for the whole table: one record, and a batch of records.
  const std::size_t batchRows =
      std::max<std::size_t>(1, kRestoreValuesPerInsert / std::max<std::size_t>(columnCount, 1));
  auto rowsText = [&](std::size_t Rows) {
    std::string list;
    for (std::size_t r = 0; r < Rows; ++r)
      list += (r > 0 ? ",(" : "(") + markers + ")";
    return head + list;
  };
  Query->SetSQL(head + "(" + markers + ")");
  Query->SetKeepPrepared(true);
  platform::db::Query batch(connection, rowsText(batchRows));
  batch.SetKeepPrepared(true);

  auto log = [&](long Record, const std::string& Error) {
    if (Log)
      Log->appendPlainText(Q("Ошибка записи в таблицу " + TableName + " (запись " +
                             std::to_string(Record) + ") : " + Error));
  };
  // A failed record: logged; without the ignore-errors switch it fails the load.
  auto fail = [&](long Record, const std::string& Error) {
    if (!IgnoreErrors)
      ok = false;
    else if (Skipped)
      ++*Skipped;
    log(Record, Error);
  };
  // One record alone. Inside a transaction a record that may fail is undone by a save point of
  // its own, so that the transaction stays usable (PostgreSQL refuses every further statement of
  // a transaction after an error).
  auto insertOne = [&](PendingRecord& Record) {
    std::string error;
    try {
      RowSavePoint savePoint(IgnoreErrors ? connection : nullptr);
      try {
        Query->SetParams(std::move(Record.Values));
        Query->Execute();
        savePoint.Keep();
        return;
      } catch (...) {
        savePoint.Undo();
        throw;
      }
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Ошибка выполнения операции";
    }
    fail(Record.Number, error);
  };
  std::vector<PendingRecord> pending;
  // The statement of a shorter batch (the table's last records, or those before a record that
  // failed as it was read): each of them alone would cost a round trip to the server.
  std::optional<platform::db::Query> shorter;
  // Inserts the waiting records as one statement; when that fails each record alone, so that
  // the failing one is found, logged and skipped as the switch says, and the records before it
  // are inserted as they would be one by one.
  auto flush = [&] {
    if (pending.size() > 1) {
      platform::db::Query* statement = &batch;
      if (pending.size() != batchRows) {
        shorter.emplace(connection, rowsText(pending.size()));
        statement = &*shorter;
      }
      std::vector<Value> all;
      all.reserve(pending.size() * columnCount);
      for (PendingRecord& record : pending)
        all.insert(all.end(), std::make_move_iterator(record.Values.begin()),
                   std::make_move_iterator(record.Values.end()));
      // Bound before the save point: when the save point fails, the records below still find
      // their values in the statement.
      statement->SetParams(std::move(all));
      bool inserted = false;
      try {
        RowSavePoint savePoint(connection);
        try {
          statement->Execute();
          savePoint.Keep();
          inserted = true;
        } catch (...) {
          savePoint.Undo();
        }
      } catch (...) {
        // The save point itself failed: the records go one by one, which report the error.
      }
      if (inserted) {
        pending.clear();
        return;
      }
      // The records go one by one with their own values: the statement had them moved.
      const std::vector<Value>& moved = statement->boundValues();
      for (std::size_t r = 0; r < pending.size(); ++r)
        pending[r].Values.assign(
            moved.begin() + static_cast<std::ptrdiff_t>(r * columnCount),
            moved.begin() + static_cast<std::ptrdiff_t>((r + 1) * columnCount));
    }
    for (PendingRecord& record : pending)
      if (ok)
        insertOne(record);
    pending.clear();
  };

  long record = 1;
  bool success = true;
  try {
    while (ok && ParseCSVLine(reader, values, nulls, &success) && success) {
      if (Progress)
        Progress->setValue(toBar(begin + reader.Position()));
      if (values.size() != columnCount) {
        flush();
        ok = false;
        break;
      }
      PendingRecord next{record++, std::vector<Value>(columnCount)};
      std::string error;
      for (std::size_t i = 0; i < columnCount && error.empty(); ++i) {
        if (nulls[i])
          continue;
        if (auto text = decode(values[i])) {
          next.Values[i] = TypedValue(std::move(*text), types[i], secondsOnly);
        } else {
          // Loading something else than what was saved would change the value: the record fails.
          error =
              utf8 ? "Недопустимая последовательность байтов UTF-8 в поле " + std::to_string(i + 1)
                   : "Недопустимый байт windows-1251 в поле " + std::to_string(i + 1);
        }
      }
      if (!error.empty()) {
        flush();
        if (ok)
          fail(next.Number, error);
        continue;
      }
      pending.push_back(std::move(next));
      if (pending.size() == batchRows)
        flush();
    }
    if (ok)
      flush();
  } catch (...) {
    ok = false;
  }
  if (connection) {
    connection->statements().Drop(Query->preparedSql());
    connection->statements().Drop(batch.preparedSql());
  }
  Query->SetSQL({});
  Query->SetKeepPrepared(false);
  if (ok && !success)
    ok = false;
  if (Progress && ok)
    Progress->setValue(toBar(begin + reader.Position()));
  if (!FileHandleClose(handle))
    ok = false;
  return ok;
}

std::string MakeArchiveFileFilter() {
  std::string extension = ".zip";
  if (NovixBaseAdminDataModule && NovixBaseAdminDataModule->BaseAdminSetup)
    extension = NovixBaseAdminDataModule->BaseAdminSetup->ArchiveExtension;
  return "Архивы системы восстановления(*" + extension + ")|*" + extension + "|Все файлы(*.*)|*.*";
}

TNovixBaseAdminRestoreForm::TNovixBaseAdminRestoreForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Восстановление БД");
  resize(364, 408);
  const QColor highlight = palette().color(QPalette::Highlight);
  MessExecProcLabel = {"Выполняется разархивирование", highlight};
  MessExecFailLabel = {"Ошибка работы программы архиватора", Qt::red};
  MessKillProcLabel = {"Выполняется предварительная очистка данных", highlight};
  MessLoadProcLabel = {"Выполняется импорт данных", highlight};
  MessLoadFailLabel = {"Ошибка выполнения импорта", Qt::red};
  MessClearProcLabel = {"Выполняется очитска", highlight};
  MessClearFailLabel = {"Ошибка работы программы очитски", Qt::red};
  MessAllOkLabel = {"Восстановление выполнено успешно", Qt::darkGreen};
  MessSkipLabel = {"Восстановление выполнено не полностью", Qt::red};

  auto* layout = new QVBoxLayout(this);
  TitleSignLabel = NewBaseAdminTitleLabel("Восстановление базы данных", this);
  const QFont bold = TitleSignLabel->font();
  layout->addWidget(TitleSignLabel);

  auto* nameBox = new QGroupBox(" Файл архива ", this);
  auto* nameLayout = new QVBoxLayout(nameBox);
  auto* nameRow = new QHBoxLayout;
  ArchiveFileNameEdit = new QLineEdit(nameBox);
  AchiveSelButton = new QPushButton("...", nameBox);
  connect(AchiveSelButton, &QPushButton::clicked, this, [this] { AchiveSelButtonClick(); });
  nameRow->addWidget(ArchiveFileNameEdit);
  nameRow->addWidget(AchiveSelButton);
  nameLayout->addLayout(nameRow);
  ArchiveAutosaveCheckBox =
      new QCheckBox("Выполнить архивацию существующей БД перед загрузкой", nameBox);
  ArchiveAutosaveCheckBox->setChecked(true);
  ArchiveTranModeCheckBox =
      new QCheckBox("Защищенный импорт (импортируется все или ничего)", nameBox);
  ArchiveTranModeCheckBox->setChecked(true);
  IgnoreErrorsFlagCheckBox = new QCheckBox("Игнорировать ошибки в данных", nameBox);
  nameLayout->addWidget(ArchiveAutosaveCheckBox);
  nameLayout->addWidget(ArchiveTranModeCheckBox);
  nameLayout->addWidget(IgnoreErrorsFlagCheckBox);
  layout->addWidget(nameBox);

  auto* processBox = new QGroupBox(this);
  auto* processLayout = new QVBoxLayout(processBox);
  ProccessAllSignLabel = new QLabel("Общий прогресс", processBox);
  ProccessAllProgressBar = new QProgressBar(processBox);
  ProccessTableSignLabel = new QLabel("Текущая таблица: ", processBox);
  ProccessTableProgressBar = new QProgressBar(processBox);
  StatusSignLabel = new QLabel("...", processBox);
  StatusSignLabel->setFont(bold);
  StatusSignLabel->setVisible(false);
  for (QWidget* w : std::initializer_list<QWidget*>{ProccessAllSignLabel, ProccessAllProgressBar,
                                                    ProccessTableSignLabel,
                                                    ProccessTableProgressBar, StatusSignLabel})
    processLayout->addWidget(w);
  layout->addWidget(processBox);

  auto* logBox = new QGroupBox(" Журнал операции восстановления ", this);
  auto* logLayout = new QVBoxLayout(logBox);
  logLayout->setContentsMargins(3, 3, 3, 3);
  LogMemo = new QPlainTextEdit(logBox);
  LogMemo->setReadOnly(true);
  LogMemo->setMinimumHeight(64);
  logLayout->addWidget(LogMemo);
  layout->addWidget(logBox, 1);

  OkAction = new QAction("OK", this);
  CancelAction = new QAction("Отмена", this);
  DoneAction = new QAction("Готово", this);
  connect(OkAction, &QAction::triggered, this, [this] { OkActionExecute(); });
  connect(CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
  connect(DoneAction, &QAction::triggered, this, [this] { DoneActionExecute(); });
  const NovixBaseAdminButtons buttons =
      AddBaseAdminButtons(layout, this, OkAction, [this] { return CancelButtonAction_; });
  OkButton = buttons.Ok;
  CancelButton = buttons.Beside;
  SetCancelButtonAction(CancelAction);
}

void TNovixBaseAdminRestoreForm::SetCancelButtonAction(QAction* Action) {
  CancelButtonAction_ = Action;
  CancelButton->setText(Action->text());
}

void TNovixBaseAdminRestoreForm::ShowStatus(const NovixBaseAdminStatus& Status) {
  ShowBaseAdminStatus(StatusSignLabel, Status);
}

void TNovixBaseAdminRestoreForm::AddLog(const std::string& Line) {
  LogMemo->appendPlainText(Q(Line));
}

void TNovixBaseAdminRestoreForm::AchiveSelButtonClick() {
  if (WaitingForLocks)
    return;
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const NovixBaseAdminSetupClass& setup = *NovixBaseAdminDataModule->BaseAdminSetup;
  const std::string pattern = MakeBaseAdminFolderPrefix(setup.ArchiveFolder) +
                              FormatBaseAdminText(setup.ArchiveNameFormat, "*") +
                              setup.ArchiveExtension;
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(Q(setup.ArchiveExtension).mid(1));
  dialog.setNameFilter(DialogFilter(MakeArchiveFileFilter()));
  const std::filesystem::path folder = std::filesystem::path(pattern).parent_path();
  if (!folder.empty())
    dialog.setDirectory(Q(folder.string()));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ArchiveFileNameEdit->setText(dialog.selectedFiles().front());
}

void TNovixBaseAdminRestoreForm::OkActionExecute() {
  if (WaitingForLocks)
    return;
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const std::string archive = ArchiveFileNameEdit->text().toStdString();
  if (Trimmed(archive).empty()) {
    ShowBaseAdminMessage(MessNoFileSelLabel);
    return;
  }
  if (!FileExists(archive)) {
    ShowBaseAdminMessage(Format1(MessFileNotFoundFormatLabel, archive));
    return;
  }
  if (ArchiveAutosaveCheckBox->isChecked()) {
    TNovixBaseAdminBackupForm backup(this);
    backup.setWindowTitle(backup.windowTitle() + " " + Q(MessAutosaveFormCaptionTailLabel));
    // A termination signal ends the backup window as its Esc does, which after a backup means
    // "Готово": a restore that the program ending started would be cut off half done.
    if (backup.exec() != QDialog::Accepted || platform::TerminationSignalCame())
      return;
  }
  // The backup window may have bound nothing new, but check the set-up again after it ran.
  if (!IsBaseAdminSetupReady()) {
    ShowBaseAdminMessage(kSetupNotSet);
    return;
  }
  const std::string workFolder = NovixBaseAdminDataModule->BaseAdminSetup->WorkFolder;
  const std::string marker = MakeBaseAdminMarkerFileName(*NovixBaseAdminDataModule->BaseAdminSetup);
  const std::string cleanCommand = NovixBaseAdminDataModule->BaseAdminSetup->CleanCommand;
  if (!CleanUsedBaseAdminWorkFolder(*NovixBaseAdminDataModule->BaseAdminSetup, archive))
    return;

  StatusSignLabel->setVisible(true);
  ShowStatus(MessExecProcLabel);
  std::string unpackErrors;
  bool ok = RunShellCommand(NovixBaseAdminDataModule->BaseAdminSetup->LoadCommand, archive,
                            workFolder, &unpackErrors) &&
            (marker.empty() || FileExists(marker));
  if (!ok) {
    // The unpacker says why (an archive entry it refused, a damaged archive).
    for (const QString& line : Q(unpackErrors).split('\n', Qt::SkipEmptyParts))
      AddLog(line.toStdString());
    ShowStatus(MessExecFailLabel);
    ShowBaseAdminMessage("Ошибка работы программы архиватора");
  } else if (!IsBaseAdminSetupReady()) {
    ok = false;
    ShowStatus(MessLoadFailLabel);
    ShowBaseAdminMessage("Ошибка выполнения импорта");
  } else if (!LoadPhase()) {
    ok = false;
    ShowStatus(MessLoadFailLabel);
    ShowBaseAdminMessage("Ошибка выполнения импорта");
  }

  // The restore's page cache, batches and statements are freed by now: the heap gives their
  // memory back, which it would otherwise keep for the rest of the program's run.
  platform::GiveBackFreedMemory();
  if (ok)
    ShowStatus(MessClearProcLabel);
  if (!RunShellCommand(cleanCommand, archive, workFolder) && ok) {
    ok = false;
    ShowStatus(MessClearFailLabel);
    ShowBaseAdminMessage("Ошибка работы программы очитски");
  }
  if (ok && (SkippedRecords > 0 || SkippedTables > 0)) {
    // Errors were ignored, not absent: the database lacks what was skipped.
    ShowStatus(MessSkipLabel);
    ShowBaseAdminMessage(MessSkipLabel.Caption + ": пропущено записей - " +
                         std::to_string(SkippedRecords) + ", таблиц - " +
                         std::to_string(SkippedTables) + " (см. журнал операции восстановления)");
  } else if (ok) {
    ShowStatus(MessAllOkLabel);
  }

  OkAction->setVisible(false);
  OkAction->setEnabled(false);
  OkButton->setVisible(false);
  OkButton->setEnabled(false);
  if (ok)
    SetCancelButtonAction(DoneAction);
  ArchiveFileNameEdit->setReadOnly(true);
  ArchiveFileNameEdit->setStyleSheet("QLineEdit { background: palette(window); }");
  AchiveSelButton->setEnabled(false);
}

bool TNovixBaseAdminRestoreForm::LoadPhase() {
  TNovixBaseAdminDataModule& module = *NovixBaseAdminDataModule;
  const NovixBaseAdminSetupClass& setup = *module.BaseAdminSetup;
  platform::db::Connection* connection = module.ActionInsertQuery.connection();
  const bool ignoreErrors = IgnoreErrorsFlagCheckBox->isChecked();
  const bool inTransaction = ArchiveTranModeCheckBox->isChecked();
  const QString tableCaption = ProccessTableSignLabel->text();
  bool ok = true;
  SkippedRecords = 0;
  SkippedTables = 0;
  // The session's own wait for its locks, which the restore's wait for them lasts at most.
  const int lockWait = connection ? std::max(connection->limits().lockWaitMs, 0) : 0;
  std::optional<RestoreLockTries> tries;
  std::optional<RestorePageCache> cache;
  std::optional<RestoreKeysAtTheEnd> keys;
  try {
    if (inTransaction)
      tries.emplace(connection);
    cache.emplace(connection);
    // A restore that ignores errors keeps each insert's own check, which names the record that
    // failed and skips it alone.
    if (inTransaction && !ignoreErrors)
      keys.emplace(connection);
    // The deletes run on the insert query's connection, so that the transaction covers them.
    module.ActionDeleteQuery.SetConnection(connection);
    ProccessAllProgressBar->setRange(0, setup.TableCount - 1);
    ShowStatus(MessKillProcLabel);
    auto taken = [&](const NovixBaseAdminTableItemType& entry) {
      return !entry.External || setup.RestoreExternalTables;
    };
    if (inTransaction) {
      // Locked in the order of the loads, masters before their details, which is the order a
      // web server's run writes the act tables in (the act, then its results, steps and
      // answers): a run holding a table the restore waits for never waits for one the restore
      // holds, so runs coming meanwhile queue behind the restore on PostgreSQL, and it gets its
      // locks once the runs under way have ended however closely runs follow each other. In the
      // order of the deletes each try met a run holding the act and waiting for its results, and
      // under runs posted nonstop the tries ran out. SQLite's one write lock keeps writers out
      // of every table. A name that is no plain identifier is left to its delete, which names
      // it in the log.
      std::vector<std::string> tables;
      for (int i = setup.TableCount - 1; i >= 0; --i) {
        const auto& entry = setup.Tables[static_cast<std::size_t>(i)];
        if (taken(entry) && platform::db::IsPlainIdentifier(entry.TableName))
          tables.push_back(entry.TableName);
      }
      // The wait may be long (the session's lock wait): the window answers meanwhile, so that
      // its "Отмена", its close or a termination signal stops the restore before it deletes
      // anything.
      // Only the stop is taken meanwhile: the archive and the switches this restore already
      // read are shut, so that the window never shows a choice the running restore ignores.
      struct Waiting {
        TNovixBaseAdminRestoreForm& Form;
        std::vector<std::pair<QWidget*, bool>> Shut;
        explicit Waiting(TNovixBaseAdminRestoreForm& Form) : Form(Form) {
          Form.WaitingForLocks = true;
          Form.StopAsked = false;
          for (QWidget* Input : std::initializer_list<QWidget*>{
                   Form.OkButton, Form.ArchiveFileNameEdit, Form.AchiveSelButton,
                   Form.ArchiveAutosaveCheckBox, Form.ArchiveTranModeCheckBox,
                   Form.IgnoreErrorsFlagCheckBox}) {
            Shut.emplace_back(Input, Input->isEnabled());
            Input->setEnabled(false);
          }
        }
        ~Waiting() {
          Form.WaitingForLocks = false;
          for (const auto& [Input, Enabled] : Shut)
            Input->setEnabled(Enabled);
        }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
      };
      RestoreLocks locks = RestoreLocks::Busy;
      {
        const Waiting waiting(*this);
        locks = BeginLockedRestore(*connection, tables, lockWait, [this] {
          QApplication::processEvents();
          return StopAsked || platform::TerminationSignalCame();
        });
      }
      if (locks == RestoreLocks::Stopped) {
        ok = false;
        AddLog("Восстановление отменено");
      } else if (locks == RestoreLocks::Busy) {
        ok = false;
        AddLog("Ошибка блокировки таблиц");
      }
    }
    for (int i = 0; i < setup.TableCount && ok; ++i) {
      const auto& entry = setup.Tables[static_cast<std::size_t>(i)];
      if (!taken(entry))
        continue;
      try {
        if (!platform::db::IsPlainIdentifier(entry.TableName))
          throw std::runtime_error("invalid table name");
        module.ActionDeleteQuery.SetSQL("Delete from " + entry.TableName);
        module.ActionDeleteQuery.Execute();
        module.ActionDeleteQuery.SetSQL({});
      } catch (const std::exception&) {
        module.ActionDeleteQuery.SetSQL({});
        ok = false;
        AddLog("Ошибка очистки таблицы: " + entry.TableName);
      }
    }
    ShowStatus(MessLoadProcLabel);
    const std::string workPrefix = MakeBaseAdminFolderPrefix(setup.WorkFolder);
    for (int i = 0; i < setup.TableCount && ok; ++i) {
      const auto& entry = setup.Tables[static_cast<std::size_t>(setup.TableCount - 1 - i)];
      if (!taken(entry))
        continue;
      const std::string file = workPrefix + entry.TableName + ".csv";
      ProccessTableSignLabel->setText(tableCaption + Q(entry.TableName));
      ProccessTableSignLabel->repaint();
      std::error_code ec;
      const auto kind = std::filesystem::symlink_status(file, ec).type();
      if (kind != std::filesystem::file_type::regular &&
          kind != std::filesystem::file_type::not_found && !ec) {
        // Only a plain file is read: a link an archive planted leads nowhere.
        AddLog(Format1("Файл %s не является обычным файлом", file));
        ok = false;
      } else if (!FileExists(file)) {
        AddLog(Format1("Не найден файл %s", file));
        if (!ignoreErrors)
          ok = false;
        else
          ++SkippedTables;
      } else {
        AddLog(Format1("Загрузка данных таблицы %s", entry.TableName));
        long skipped = 0;
        if (!LoadCSVIntoTable(&module.ActionInsertQuery, entry.TableName, file, ignoreErrors,
                              LogMemo, ProccessTableProgressBar, &skipped)) {
          AddLog(Format1("Ошибка загрузки таблицы %s", entry.TableName));
          ok = false;
        }
        SkippedRecords += skipped;
      }
      ProccessAllProgressBar->setValue(i);
    }
    ProccessTableSignLabel->setText(tableCaption);
    if (ok && keys && keys->Active() && connection->InTransaction()) {
      std::vector<std::string> loadOrder;
      for (int i = 0; i < setup.TableCount; ++i) {
        const auto& entry = setup.Tables[static_cast<std::size_t>(setup.TableCount - 1 - i)];
        if (taken(entry))
          loadOrder.push_back(entry.TableName);
      }
      const auto broken = keys->FirstBrokenKey(loadOrder);
      if (!broken.Table.empty()) {
        if (broken.Record > 0)
          AddLog("Ошибка записи в таблицу " + broken.Table + " (запись " +
                 std::to_string(broken.Record) + ") : FOREIGN KEY constraint failed (" +
                 broken.Master + ")");
        AddLog(Format1("Ошибка загрузки таблицы %s", broken.Table));
        ok = false;
      }
    }
    if (inTransaction && connection->InTransaction()) {
      if (ok)
        connection->Commit();
      else
        connection->Rollback();
    }
  } catch (...) {
    ProccessTableSignLabel->setText(tableCaption);
    try {
      if (inTransaction && connection && connection->InTransaction())
        connection->Rollback();
    } catch (...) {
    }
    ok = false;
  }
  return ok;
}

void TNovixBaseAdminRestoreForm::CancelActionExecute() {
  if (WaitingForLocks) {
    StopAsked = true;
    return;
  }
  done(QDialog::Rejected);
}

void TNovixBaseAdminRestoreForm::DoneActionExecute() {
  done(QDialog::Accepted);
}

void TNovixBaseAdminRestoreForm::reject() {
  // Esc, the window's close or a termination signal while the restore waits for its locks: the
  // restore stops first, and the window ends only once it has (a close from inside its wait
  // would free the window under the restore).
  if (WaitingForLocks) {
    StopAsked = true;
    return;
  }
  done(CancelButtonAction_ == DoneAction ? QDialog::Accepted : QDialog::Rejected);
}
