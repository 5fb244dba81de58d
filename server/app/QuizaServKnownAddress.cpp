#include "server/app/QuizaServKnownAddress.h"

#include <exception>

#include "platform/db/Query.h"

namespace {

constexpr std::chrono::minutes ReadAgainAfter(1);

// The table of a base made before the server remembered addresses.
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

long long Seconds(QuizaServKnownAddressClass::Clock::time_point At) {
  return std::chrono::duration_cast<std::chrono::seconds>(At.time_since_epoch()).count();
}

}  // namespace

bool QuizaServKnownAddressClass::Knows(const std::string& PersonId, const std::string& Address,
                                       const std::string& Digest, Clock::time_point Now) const {
  if (Digest.empty()) {
    return false;
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  const auto Found = Known_.find({PersonId, Address});
  return Found != Known_.end() && Found->second.Digest == Digest &&
         Found->second.Last > Seconds(Now - Lifetime);
}

bool QuizaServKnownAddressClass::Stale() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return !Read_ || std::chrono::steady_clock::now() >= ReadAt_ + ReadAgainAfter;
}

bool QuizaServKnownAddressClass::TableMade(platform::db::Connection& Db) {
  try {
    Db.ExecuteDirect(Db.engine() == platform::db::Engine::PostgreSQL ? CreatePostgreSQL
                                                                     : CreateSQLite);
    return true;
  } catch (const std::exception&) {
    return false;  // no right to make tables, or another server made it meanwhile
  }
}

bool QuizaServKnownAddressClass::Refresh(platform::db::Connection& Db, Clock::time_point Now,
                                         std::string* Failure) {
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (Read_ && std::chrono::steady_clock::now() < ReadAt_ + ReadAgainAfter) {
    return true;
  }
  // Read first: a role that may only read and write rows uses a table that exists.
  Read_ = true;
  ReadAt_ = std::chrono::steady_clock::now();
  std::string Reason;
  for (int Try = 0; Try < 2; ++Try) {
    try {
      platform::db::Query Read(
          Db,
          "select Person_Id, A_Address, A_Digest, A_Last from QZ_A_SignIn where A_Last > :SINCE");
      Read.SetParam("SINCE", static_cast<std::int64_t>(Seconds(Now - Lifetime)));
      platform::db::Dataset Rows = Read.Open();
      std::map<std::pair<std::string, std::string>, EntryType> Fresh;
      for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        EntryType Entry;
        Entry.Digest = Rows.Get(std::size_t{2}).AsString();
        Entry.Last = static_cast<long long>(Rows.Get(std::size_t{3}).AsInteger());
        Fresh[{Rows.Get(std::size_t{0}).AsString(), Rows.Get(std::size_t{1}).AsString()}] = Entry;
      }
      // What this server wrote itself stays known even when the read misses it.
      for (const auto& [Name, Entry] : Known_) {
        if (Entry.Written != 0 && Fresh.find(Name) == Fresh.end()) {
          Fresh[Name] = Entry;
        }
      }
      Known_.swap(Fresh);
      return true;
    } catch (const std::exception& Error) {
      Reason = Error.what();
    }
    if (Try == 0 && !TableMade(Db)) {
      break;
    }
  }
  if (Failure != nullptr) {
    *Failure = Reason;
  }
  return false;
}

bool QuizaServKnownAddressClass::Remember(platform::db::Connection& Db, const std::string& PersonId,
                                          const std::string& Address, const std::string& Digest,
                                          Clock::time_point Now, std::string* Failure) {
  if (Digest.empty() || Address.empty()) {
    return true;
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  const long long At = Seconds(Now);
  EntryType& Entry = Known_[{PersonId, Address}];
  if (Entry.Digest == Digest && Entry.Written != 0 && At - Entry.Written < 24 * 3600) {
    Entry.Last = At;
    return true;
  }
  std::string Reason;
  for (int Try = 0; Try < 2; ++Try) {
    try {
      platform::db::Query Write(
          Db,
          "insert into QZ_A_SignIn (Person_Id, A_Address, A_Digest, A_Last) "
          "values (:PERSON_ID, :ADDRESS, :DIGEST, :LAST) "
          "on conflict (Person_Id, A_Address) do update set A_Digest = excluded.A_Digest, "
          "A_Last = excluded.A_Last");
      Write.SetParam("PERSON_ID", PersonId);
      Write.SetParam("ADDRESS", Address);
      Write.SetParam("DIGEST", Digest);
      Write.SetParam("LAST", static_cast<std::int64_t>(At));
      Write.Execute();
      Entry.Digest = Digest;
      Entry.Last = At;
      Entry.Written = At;
      return true;
    } catch (const std::exception& Error) {
      Reason = Error.what();
    }
    if (Try == 0 && !TableMade(Db)) {
      break;
    }
  }
  // Known here all the same, and not written again within the day: a base this server cannot
  // write to costs a sign-in one failed statement a day at most.
  Entry.Digest = Digest;
  Entry.Last = At;
  Entry.Written = At;
  if (Failure != nullptr) {
    *Failure = Reason;
  }
  return false;
}

void QuizaServKnownAddressClass::Forget() {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Known_.clear();
  Read_ = false;
}

QuizaServKnownAddressClass& QuizaServKnownAddress() {
  static QuizaServKnownAddressClass List;
  return List;
}
