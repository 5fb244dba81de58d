#include "server/app/QuizaServKnownAddress.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <set>

#include "platform/db/DbValue.h"
#include "platform/db/Query.h"
#include "server/core/HTTPWebServLog.h"

namespace {

constexpr long long kDay = 24 * 3600;
constexpr std::chrono::minutes kMostBackoff(1);
constexpr std::chrono::minutes kTellReadFailureEvery(1);
// An open writer's connection with nothing to write is closed after this.
constexpr std::chrono::seconds kIdleClose(10);
constexpr std::size_t kMostPerBatch = 1000;
// A read is made while a sign-in waits: a database that does not answer costs it little, and
// after a failed read no sign-in of this server reads for a while.
constexpr int kReadConnectMs = 2000;
constexpr int kReadStatementMs = 1000;
constexpr int kReadLockWaitMs = 100;
constexpr std::chrono::seconds kReadBackoff(30);

// The table of a base made before the server remembered addresses, and the index that finds the
// rows past their lifetime.
constexpr const char* CreateSQLite =
    "CREATE TABLE IF NOT EXISTS QZ_A_SignIn (\n"
    "  Person_Id varchar(10) NOT NULL CHECK (length(Person_Id) <= 10),\n"
    "  A_Address varchar(64) NOT NULL CHECK (length(A_Address) <= 64),\n"
    "  A_Digest varchar(64) NOT NULL CHECK (length(A_Digest) <= 64),\n"
    "  A_Last bigint NOT NULL,\n"
    "  PRIMARY KEY (Person_Id, A_Address)\n"
    ")";
constexpr const char* CreatePostgreSQL =
    "CREATE TABLE IF NOT EXISTS QZ_A_SignIn (\n"
    "  Person_Id varchar(10) NOT NULL,\n"
    "  A_Address varchar(64) NOT NULL,\n"
    "  A_Digest varchar(64) NOT NULL,\n"
    "  A_Last bigint NOT NULL,\n"
    "  PRIMARY KEY (Person_Id, A_Address)\n"
    ")";
constexpr const char* CreateIndex =
    "CREATE INDEX IF NOT EXISTS QZ_A_SignIn_Last ON QZ_A_SignIn (A_Last)";
// Whether the table or its index exists (a read: nothing is made while they are there).
constexpr const char* ExistsSQLite = "select count(*) from sqlite_master where lower(name) = :NAME";
constexpr const char* ExistsPostgreSQL =
    "select count(*) from pg_class where relname = :NAME and pg_table_is_visible(oid)";

long long Seconds(QuizaServKnownAddressClass::Clock::time_point At) {
  return std::chrono::duration_cast<std::chrono::seconds>(At.time_since_epoch()).count();
}

bool SameParams(const platform::db::ConnectionParams& A, const platform::db::ConnectionParams& B) {
  return A.dataSource == B.dataSource && A.user == B.user && A.password == B.password;
}

// The id's rows of the lifetime, newest first, by the table's key.
// A row's last sign-in as another program may have stored it: a text or a real that is no whole
// number of seconds counts as never, so that the row is written again over it and no other row
// waits for it.
long long LastOf(const platform::db::Value& Stored) {
  try {
    return static_cast<long long>(Stored.AsInteger());
  } catch (const std::exception&) {
    return 0;
  }
}

std::string ReadSql(std::size_t Most) {
  return "select A_Address, A_Digest, A_Last from QZ_A_SignIn "
         "where Person_Id = :PERSON_ID and A_Last > :SINCE order by A_Last desc limit " +
         std::to_string(Most);
}

}  // namespace

QuizaServKnownAddressClass::~QuizaServKnownAddressClass() {
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    Ending_ = true;
  }
  Work_.notify_all();
  if (Writer_.joinable()) {
    Writer_.join();
  }
}

QuizaServKnownAddressClass::PersonType& QuizaServKnownAddressClass::Person(
    const std::string& PersonId) {
  const SteadyClock::time_point Now = SteadyClock::now();
  const auto Found = Known_.find(PersonId);
  if (Found != Known_.end()) {
    Found->second.Used = Now;
    return Found->second;
  }
  if (Known_.size() >= std::max<std::size_t>(Settings_.MaxIds, 1)) {
    // The half used longest ago goes at once, so that a flood over many ids costs each id O(1).
    std::vector<SteadyClock::time_point> Times;
    Times.reserve(Known_.size());
    for (const auto& Item : Known_) {
      Times.push_back(Item.second.Used);
    }
    const auto Middle = Times.begin() + static_cast<std::ptrdiff_t>(Times.size() / 2);
    std::nth_element(Times.begin(), Middle, Times.end());
    const SteadyClock::time_point Bound = *Middle;
    std::erase_if(Known_, [&](const auto& Item) { return Item.second.Used <= Bound; });
  }
  PersonType& Made = Known_[PersonId];
  Made.Used = Now;
  return Made;
}

void QuizaServKnownAddressClass::Note(PersonType& Entry, const RowType& Row) const {
  std::erase_if(Entry.Rows, [&](const RowType& Item) { return Item.Address == Row.Address; });
  Entry.Rows.push_back(Row);
  std::stable_sort(Entry.Rows.begin(), Entry.Rows.end(),
                   [](const RowType& A, const RowType& B) { return A.Last > B.Last; });
  if (Entry.Rows.size() > Settings_.RowsPerId) {
    Entry.Rows.resize(Settings_.RowsPerId);
  }
}

bool QuizaServKnownAddressClass::Noted(const std::string& PersonId, const std::string& Address,
                                       const std::string& Digest) const {
  for (const auto* Rows : {&Pending_, &InBatch_}) {
    const auto Found = Rows->find({PersonId, Address});
    if (Found != Rows->end() && Found->second.Digest == Digest) {
      return true;
    }
  }
  return false;
}

bool QuizaServKnownAddressClass::WrittenLately(const std::string& PersonId,
                                               const RowType& Row) const {
  if (Noted(PersonId, Row.Address, Row.Digest)) {
    return true;
  }
  const auto Found = Known_.find(PersonId);
  if (Found == Known_.end()) {
    return false;
  }
  return std::any_of(Found->second.Rows.begin(), Found->second.Rows.end(),
                     [&](const RowType& Item) {
                       return Item.Address == Row.Address && Item.Digest == Row.Digest &&
                              Row.Last - Item.Last < kDay;
                     });
}

bool QuizaServKnownAddressClass::Knows(const std::string& PersonId, const std::string& Address,
                                       const std::string& Digest, Clock::time_point Now) const {
  if (Digest.empty()) {
    return false;
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (Noted(PersonId, Address, Digest)) {
    return true;
  }
  const auto Found = Known_.find(PersonId);
  if (Found == Known_.end()) {
    return false;
  }
  const long long Since = Seconds(Now - Lifetime);
  return std::any_of(Found->second.Rows.begin(), Found->second.Rows.end(), [&](const RowType& Row) {
    return Row.Address == Address && Row.Digest == Digest && Row.Last > Since;
  });
}

bool QuizaServKnownAddressClass::Stale(const std::string& PersonId) const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto Found = Known_.find(PersonId);
  return Found == Known_.end() || !Found->second.Read ||
         SteadyClock::now() >= Found->second.ReadAt + Settings_.ReadAgainAfter;
}

void QuizaServKnownAddressClass::SetDatabase(const platform::db::ConnectionParams& Params,
                                             const platform::db::SessionLimits& Limits) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Params_ = Params;
  Limits_ = Limits;
}

bool QuizaServKnownAddressClass::Read(const std::string& PersonId, Clock::time_point Now,
                                      std::string* Failure) {
  std::size_t Most = 0;
  platform::db::ConnectionParams Params;
  platform::db::SessionLimits Limits;
  // One read at a time, and no sign-in waits for another's: it goes on as if its id had no
  // known address.
  const std::unique_lock<std::mutex> Reading(ReadLock_, std::try_to_lock);
  if (!Reading.owns_lock()) {
    return false;
  }
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    if (Params_.dataSource.empty() || SteadyClock::now() < ReadBackoffUntil_) {
      return false;  // no database known yet, or a read failed lately
    }
    PersonType& Entry = Person(PersonId);
    const SteadyClock::time_point At = SteadyClock::now();
    if (Entry.Read && At < Entry.ReadAt + Settings_.ReadAgainAfter) {
      return true;
    }
    // Tried now, whatever comes of it: not again within the while.
    Entry.Read = true;
    Entry.ReadAt = At;
    Most = std::max<std::size_t>(Settings_.RowsPerId, 1);
    Params = Params_;
    Limits = Limits_;
    Limits.lockWaitMs = std::min(static_cast<int>(Settings_.LockWait.count()), kReadLockWaitMs);
    Limits.connectMs =
        Limits.connectMs > 0 ? std::min(Limits.connectMs, kReadConnectMs) : kReadConnectMs;
    Limits.statementMs =
        Limits.statementMs > 0 ? std::min(Limits.statementMs, kReadStatementMs) : kReadStatementMs;
    if (!Writer_.joinable()) {
      Writer_ = std::thread([this] { Main(); });  // it closes the reader when idle
    }
  }
  platform::db::Connection& Db = Reader_;
  std::vector<RowType> Rows;
  std::string Reason;
  try {
    if (!Db.IsOpen() || !SameParams(ReaderParams_, Params) ||
        Db.limits().lockWaitMs != Limits.lockWaitMs ||
        Db.limits().statementMs != Limits.statementMs) {
      Db.Close();
      Db.SetLimits(Limits);
      Db.Open(Params);
      ReaderParams_ = Params;
    }
    ReaderUsed_ = SteadyClock::now();
    platform::db::Query Query(Db, ReadSql(Most));
    Query.SetKeepPrepared(true);
    Query.SetParam("PERSON_ID", PersonId);
    Query.SetParam("SINCE", static_cast<std::int64_t>(Seconds(Now - Lifetime)));
    platform::db::Dataset Found = Query.Open();
    for (Found.First(); !Found.Eof(); Found.Next()) {
      RowType Row;
      Row.Address = Found.Get(std::size_t{0}).AsString();
      Row.Digest = Found.Get(std::size_t{1}).AsString();
      Row.Last = LastOf(Found.Get(std::size_t{2}));
      Rows.push_back(std::move(Row));
    }
  } catch (const std::exception& Error) {
    Reason = Error.what();
    if (Reason.empty()) {
      Reason = "unknown error";
    }
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (!Reason.empty()) {
    const SteadyClock::time_point At = SteadyClock::now();
    if (Failure != nullptr && (!ReadFailed_ || At >= ReadFailureTold_ + kTellReadFailureEvery)) {
      *Failure = Reason;
      ReadFailureTold_ = At;
    }
    ReadFailed_ = true;
    ReadBackoffUntil_ = At + kReadBackoff;
    return false;
  }
  ReadFailed_ = false;
  PersonType& Entry = Person(PersonId);
  // What this server noted itself stays known when the read misses it.
  for (RowType& Row : Rows) {
    Note(Entry, Row);
  }
  return true;
}

void QuizaServKnownAddressClass::Remember(const platform::db::ConnectionParams& Params,
                                          const platform::db::SessionLimits& Limits,
                                          const std::string& PersonId, const std::string& Address,
                                          const std::string& Digest, Clock::time_point Now) {
  if (PersonId.empty() || Digest.empty() || Address.empty()) {
    return;
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  const RowType Row{Address, Digest, Seconds(Now)};
  if (WrittenLately(PersonId, Row)) {
    return;
  }
  const NameType Name{PersonId, Address};
  if (Pending_.size() >= Settings_.MaxPending && Pending_.find(Name) == Pending_.end()) {
    return;  // noted again at its next right sign-in
  }
  if (Pending_.empty()) {
    FirstPending_ = SteadyClock::now();
  }
  Pending_[Name] = Row;
  Params_ = Params;
  Limits_ = Limits;
  if (!Writer_.joinable()) {
    Writer_ = std::thread([this] { Main(); });
  }
  Work_.notify_all();
}

void QuizaServKnownAddressClass::Main() {
  std::unique_lock<std::mutex> Guard(Lock_);
  bool LastTried = false;
  for (;;) {
    if (Ending_) {
      // A server that stops writes what its last sign-ins noted, once and at once (with the
      // short lock wait), rather than dropping it.
      if (Pending_.empty() || LastTried) {
        break;
      }
      LastTried = true;
    } else if (Pending_.empty()) {
      const auto Wake = [this] { return Ending_ || !Pending_.empty(); };
      if (!Work_.wait_for(Guard, kIdleClose, Wake)) {
        // The connections are not kept for a server that has nothing to write or read.
        Db_.Close();
        std::unique_lock<std::mutex> Reading(ReadLock_, std::try_to_lock);
        if (Reading.owns_lock() && Reader_.IsOpen() &&
            SteadyClock::now() >= ReaderUsed_ + kIdleClose) {
          Reader_.Close();
        }
      }
      continue;
    } else {
      const SteadyClock::time_point Due = std::max(FirstPending_ + Settings_.BatchWait, RetryAt_);
      if (SteadyClock::now() < Due) {
        Work_.wait_until(Guard, Due, [this] { return Ending_ || Pending_.empty(); });
        continue;
      }
    }
    BatchType Batch;
    while (!Pending_.empty() && Batch.Rows.size() < kMostPerBatch) {
      Batch.Rows.insert(Pending_.extract(Pending_.begin()));
    }
    Batch.Params = Params_;
    Batch.Limits = Limits_;
    Batch.Limits.lockWaitMs = static_cast<int>(Settings_.LockWait.count());
    Batch.Settings = Settings_;
    FirstPending_ = SteadyClock::time_point();  // what is left goes next, at once
    InBatch_ = Batch.Rows;
    Writing_ = true;
    Guard.unlock();
    std::string Failure;
    bool Written = false;
    try {
      Written = Write(Batch, Failure);
    } catch (const std::exception& Error) {
      Failure = Error.what();
    } catch (...) {
      Failure = "unknown error";
    }
    if (!Written) {
      AppendLogMessage("Known sign-in address not stored: " + Failure);
    }
    Guard.lock();
    InBatch_.clear();
    Writing_ = false;
    if (Written) {
      Backoff_ = std::chrono::milliseconds(0);
      RetryAt_ = SteadyClock::time_point();
      for (const auto& [Name, Row] : Batch.Rows) {
        Note(Person(Name.first), Row);
      }
    } else {
      // The rows wait for the next try, unless a newer one of the same took their place.
      for (auto& [Name, Row] : Batch.Rows) {
        if (Pending_.size() < Settings_.MaxPending) {
          Pending_.emplace(Name, Row);
        }
      }
      Backoff_ = Backoff_.count() == 0
                     ? Settings_.RetryAfter
                     : std::min<std::chrono::milliseconds>(Backoff_ * 2, kMostBackoff);
      RetryAt_ = SteadyClock::now() + Backoff_;
      FirstPending_ = SteadyClock::time_point();
    }
    Idle_.notify_all();
  }
  Db_.Close();
}

void QuizaServKnownAddressClass::MakeTable() {
  const bool PostgreSQL = Db_.engine() == platform::db::Engine::PostgreSQL;
  platform::db::Query Exists(Db_, PostgreSQL ? ExistsPostgreSQL : ExistsSQLite);
  const auto Made = [&](const char* Name) {
    Exists.SetParam("NAME", std::string(Name));
    platform::db::Dataset Found = Exists.Open();
    Found.First();
    return !Found.Eof() && Found.Get(std::size_t{0}).AsInteger() > 0;
  };
  // Each is made only when missing: a role that may only read and write rows is refused even a
  // CREATE ... IF NOT EXISTS of what is there.
  if (!Made("qz_a_signin")) {
    Db_.ExecuteDirect(PostgreSQL ? CreatePostgreSQL : CreateSQLite);
  }
  if (Made("qz_a_signin_last")) {
    return;
  }
  try {
    Db_.ExecuteDirect(CreateIndex);
  } catch (const std::exception& Error) {
    // Such a role: the rows are written all the same, and the old ones are found without the
    // index. Told once, not at each new connection.
    if (!IndexFailureTold_) {
      IndexFailureTold_ = true;
      AppendLogMessage(std::string("Known sign-in addresses not indexed: ") + Error.what());
    }
  }
}

bool QuizaServKnownAddressClass::Write(BatchType& Batch, std::string& Failure) {
  try {
    if (!Db_.IsOpen() || !SameParams(DbParams_, Batch.Params)) {
      Db_.Close();
      Db_.SetLimits(Batch.Limits);
      Db_.Open(Batch.Params);
      DbParams_ = Batch.Params;
      TableChecked_ = false;
      Expired_ = false;
    } else if (Db_.limits().lockWaitMs != Batch.Limits.lockWaitMs) {
      Db_.SetLimits(Batch.Limits);
    }
    if (!TableChecked_) {
      MakeTable();
      TableChecked_ = true;
    }
    const long long Now = Seconds(Clock::now());
    // Rows another server (or this one before a restart) wrote within the day count as written.
    std::set<std::string> Ids;
    for (const auto& Item : Batch.Rows) {
      Ids.insert(Item.first.first);
    }
    std::set<NameType> Skip;
    {
      platform::db::Query Read(Db_, ReadSql(std::max<std::size_t>(Batch.Settings.RowsPerId, 1)));
      for (const std::string& Id : Ids) {
        Read.SetParam("PERSON_ID", Id);
        Read.SetParam("SINCE", static_cast<std::int64_t>(Now - Lifetime.count()));
        platform::db::Dataset Rows = Read.Open();
        for (Rows.First(); !Rows.Eof(); Rows.Next()) {
          const auto Found = Batch.Rows.find({Id, Rows.Get(std::size_t{0}).AsString()});
          const long long Last = LastOf(Rows.Get(std::size_t{2}));
          if (Found != Batch.Rows.end() &&
              Found->second.Digest == Rows.Get(std::size_t{1}).AsString() &&
              Found->second.Last - Last < kDay) {
            Found->second.Last = Last;
            Skip.insert(Found->first);
          }
        }
      }
    }
    if (Skip.size() < Batch.Rows.size()) {
      Db_.BeginTransaction();
      try {
        platform::db::Query Upsert(
            Db_,
            "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
            "values (:PERSON_ID, :ADDRESS, :DIGEST, :LAST) "
            "on conflict (Person_Id, A_Address) do update set A_Digest = excluded.A_Digest, "
            "A_Last = excluded.A_Last");
        std::set<std::string> Written;
        for (const auto& [Name, Row] : Batch.Rows) {
          if (Skip.count(Name) != 0) {
            continue;
          }
          Upsert.SetParam("PERSON_ID", Name.first);
          Upsert.SetParam("ADDRESS", Name.second);
          Upsert.SetParam("DIGEST", Row.Digest);
          Upsert.SetParam("LAST", static_cast<std::int64_t>(Row.Last));
          Upsert.Execute();
          Written.insert(Name.first);
        }
        // An id keeps its most recent addresses only, however many share one second: the
        // newest by time, then by address.
        platform::db::Query Bound(
            Db_,
            "delete from QZ_A_SignIn where Person_Id = :PERSON_ID and A_Address not in "
            "(select A_Address from QZ_A_SignIn where Person_Id = :SAME_ID "
            "order by A_Last desc, A_Address limit " +
                std::to_string(std::max<std::size_t>(Batch.Settings.RowsPerId, 1)) + ")");
        for (const std::string& Id : Written) {
          Bound.SetParam("PERSON_ID", Id);
          Bound.SetParam("SAME_ID", Id);
          Bound.Execute();
        }
        Db_.Commit();
      } catch (...) {
        if (Db_.InTransaction()) {
          try {
            Db_.Rollback();
          } catch (...) {
            // the connection is gone: so is the transaction
          }
        }
        throw;
      }
    }
    if (!Expired_ || SteadyClock::now() >= ExpiredAt_ + Batch.Settings.ExpireEvery) {
      Expire(Now, Batch.Settings);
    }
    return true;
  } catch (const std::exception& Error) {
    Failure = Error.what();
    return false;
  }
}

void QuizaServKnownAddressClass::Expire(long long Now, const SettingsType& Settings) {
  // In chunks of short statements each, so that a table grown large before never holds the
  // database's write lock for long.
  const std::int64_t Cutoff = Now - Lifetime.count();
  const std::size_t Chunk = std::max<std::size_t>(Settings.ExpireChunk, 1);
  try {
    // By key, so that rows of one same time (a table filled by another program) go a chunk at a
    // time too.
    platform::db::Query Delete(
        Db_,
        "delete from QZ_A_SignIn where (Person_Id, A_Address) in (select Person_Id, A_Address "
        "from QZ_A_SignIn where A_Last < :CUTOFF limit " +
            std::to_string(Chunk) + ")");
    for (;;) {
      {
        const std::lock_guard<std::mutex> Guard(Lock_);
        if (Ending_) {
          return;
        }
      }
      Delete.SetParam("CUTOFF", Cutoff);
      if (Delete.Execute() < static_cast<long>(Chunk)) {
        break;
      }
    }
    Expired_ = true;
    ExpiredAt_ = SteadyClock::now();
  } catch (const std::exception&) {
    // Tried again with the next batch.
  }
}

bool QuizaServKnownAddressClass::Flush(std::chrono::milliseconds Limit) {
  std::unique_lock<std::mutex> Guard(Lock_);
  return Idle_.wait_for(Guard, Limit, [this] { return Pending_.empty() && !Writing_; });
}

std::size_t QuizaServKnownAddressClass::Pending() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return Pending_.size();
}

std::size_t QuizaServKnownAddressClass::Held() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  std::size_t Rows = Pending_.size();
  for (const auto& Item : Known_) {
    Rows += Item.second.Rows.size();
  }
  return Rows;
}

void QuizaServKnownAddressClass::Forget() {
  const std::lock_guard<std::mutex> Reading(ReadLock_);
  Reader_.Close();
  std::unique_lock<std::mutex> Guard(Lock_);
  Idle_.wait(Guard, [this] { return !Writing_; });
  Known_.clear();
  Pending_.clear();
  Backoff_ = std::chrono::milliseconds(0);
  RetryAt_ = SteadyClock::time_point();
  ReadFailed_ = false;
  ReadBackoffUntil_ = SteadyClock::time_point();
  Db_.Close();
  TableChecked_ = false;
  Expired_ = false;
  Work_.notify_all();
}

void QuizaServKnownAddressClass::SetSettings(const SettingsType& Settings) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Settings_ = Settings;
  Work_.notify_all();
}

QuizaServKnownAddressClass::SettingsType QuizaServKnownAddressClass::GetSettings() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return Settings_;
}

QuizaServKnownAddressClass& QuizaServKnownAddress() {
  static QuizaServKnownAddressClass List;
  return List;
}
