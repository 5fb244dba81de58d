#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"

// The client addresses from which employees signed in right lately, each with the keyed digest of
// the code it signed in with (QuizaServDeviceCookieClass::Digest). An attempt from such an address
// that carries that same code again is checked in a lane of its own, as a browser with a device
// cookie is: an employee whose browser keeps no cookie still signs in at once from where they
// signed in before. Kept in the database (table QZ_A_SignIn, made when missing), so that every
// server behind a load balancer knows what the others saw.
//
// None of it costs a sign-in: a right sign-in only notes its row in memory, and a thread of its own
// writes the rows in batches on a connection of its own, with a short wait behind another writer
// (and after a failure, later again). An id's rows are read by key, at most once a minute, only
// when one of its attempts would otherwise wait, on a connection of their own. Rows of more than
// 90 days are deleted, and an id keeps its most recent addresses only.
class QuizaServKnownAddressClass {
 public:
  using Clock = std::chrono::system_clock;

  // How long an address is known after its last right sign-in for the id.
  static constexpr std::chrono::seconds Lifetime = std::chrono::hours(24 * 90);

  struct SettingsType {
    // A noted row waits this long for others to be written with it.
    std::chrono::milliseconds BatchWait{500};
    // The writer's wait behind another session's write lock; then it tries again later.
    std::chrono::milliseconds LockWait{1000};
    // The first try again after a failed write; it doubles up to a minute.
    std::chrono::milliseconds RetryAfter{5000};
    // An id's rows are read again after this.
    std::chrono::milliseconds ReadAgainAfter{60000};
    // Rows past the lifetime are deleted this often (when there is something to write).
    std::chrono::milliseconds ExpireEvery{3600000};
    std::size_t RowsPerId = 16;      // the most recent addresses an id keeps
    std::size_t MaxIds = 20000;      // ids whose rows are kept in memory
    std::size_t MaxPending = 20000;  // rows noted and not yet written
    std::size_t ExpireChunk = 1000;  // rows deleted by one statement
  };

  QuizaServKnownAddressClass() = default;
  // Ends the writer after one last try, at once, to write the rows noted (a server that stops).
  ~QuizaServKnownAddressClass();
  QuizaServKnownAddressClass(const QuizaServKnownAddressClass&) = delete;
  QuizaServKnownAddressClass& operator=(const QuizaServKnownAddressClass&) = delete;

  // Whether the address signed in right for the id within the lifetime with the code of this
  // digest, as far as this server knows.
  bool Knows(const std::string& PersonId, const std::string& Address, const std::string& Digest,
             Clock::time_point Now) const;
  // Whether the id's rows are worth reading before relying on Knows.
  bool Stale(const std::string& PersonId) const;
  // The database the rows are read from (and, until a sign-in names its own, written to).
  void SetDatabase(const platform::db::ConnectionParams& Params,
                   const platform::db::SessionLimits& Limits);
  // Reads the id's rows of the lifetime by key, on the calling thread over a connection of its
  // own, so that no page waits for it, with short waits (a second for a statement, two to
  // connect, a tenth behind a lock). One read at a time: while another is under way it returns
  // false at once. False with the reason on failure, which is told once a minute at most
  // (otherwise Failure stays empty); the id is tried again a minute later at the earliest, and
  // no id for half a minute.
  bool Read(const std::string& PersonId, Clock::time_point Now, std::string* Failure);
  // A right sign-in from the address: noted for the writer, which writes it to the data source of
  // Params, unless the row is known written with the same digest within a day.
  void Remember(const platform::db::ConnectionParams& Params,
                const platform::db::SessionLimits& Limits, const std::string& PersonId,
                const std::string& Address, const std::string& Digest, Clock::time_point Now);
  // Waits up to Limit until nothing noted is left unwritten (tests). True when so.
  bool Flush(std::chrono::milliseconds Limit);
  // Rows noted and not yet written, and rows kept in memory (tests).
  std::size_t Pending() const;
  std::size_t Held() const;
  // Forgets what was read and noted, and closes the writer's connection (tests: another server's
  // start).
  void Forget();

  void SetSettings(const SettingsType& Settings);
  SettingsType GetSettings() const;

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct RowType {
    std::string Address;
    std::string Digest;
    long long Last = 0;  // seconds of the last right sign-in
  };
  struct PersonType {
    std::vector<RowType> Rows;  // newest first, at most RowsPerId
    bool Read = false;          // its rows were read (or tried) at ReadAt
    SteadyClock::time_point ReadAt;
    SteadyClock::time_point Used;
  };
  using NameType = std::pair<std::string, std::string>;  // id, address
  struct BatchType {
    std::map<NameType, RowType> Rows;
    platform::db::ConnectionParams Params;
    platform::db::SessionLimits Limits;
    SettingsType Settings;
  };

  // With Lock_ held.
  PersonType& Person(const std::string& PersonId);
  void Note(PersonType& Entry, const RowType& Row) const;
  // Noted and not yet written: waiting for the writer, or in the batch it is writing.
  bool Noted(const std::string& PersonId, const std::string& Address,
             const std::string& Digest) const;
  bool WrittenLately(const std::string& PersonId, const RowType& Row) const;

  void Main();
  // On the writer's thread, no lock held. False with the reason when the batch was not written.
  bool Write(BatchType& Batch, std::string& Failure);
  void MakeTable();
  void Expire(long long Now, const SettingsType& Settings);

  mutable std::mutex Lock_;
  std::condition_variable Work_;
  std::condition_variable Idle_;
  SettingsType Settings_;
  std::unordered_map<std::string, PersonType> Known_;
  std::map<NameType, RowType> Pending_;
  // The batch the writer is writing: known still while it is, as before and after.
  std::map<NameType, RowType> InBatch_;
  platform::db::ConnectionParams Params_;
  platform::db::SessionLimits Limits_;
  SteadyClock::time_point FirstPending_;
  SteadyClock::time_point RetryAt_;
  std::chrono::milliseconds Backoff_{0};
  SteadyClock::time_point ReadFailureTold_;
  bool ReadFailed_ = false;
  SteadyClock::time_point ReadBackoffUntil_;  // after a failed read, none before this
  bool Writing_ = false;                      // a batch is being written: the writer owns Db_
  bool Ending_ = false;
  std::thread Writer_;  // started with the first noted row

  // The reader's own, under ReadLock_ (taken before Lock_, never after).
  std::mutex ReadLock_;
  platform::db::Connection Reader_;
  platform::db::ConnectionParams ReaderParams_;
  SteadyClock::time_point ReaderUsed_;

  // The writer's own (only while Writing_, or under Lock_ otherwise).
  platform::db::Connection Db_;
  platform::db::ConnectionParams DbParams_;
  bool TableChecked_ = false;
  bool IndexFailureTold_ = false;
  SteadyClock::time_point ExpiredAt_;
  bool Expired_ = false;
};

// The server's one list.
QuizaServKnownAddressClass& QuizaServKnownAddress();
