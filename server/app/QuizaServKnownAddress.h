#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/db/Connection.h"

// The client addresses from which employees signed in right lately, each with the keyed digest of
// the code it signed in with (QuizaServDeviceCookieClass::Digest). An attempt from such an address
// that carries that same code again is checked in a lane of its own, as a browser with a device
// cookie is: an employee whose browser keeps no cookie still signs in at once from where they
// signed in before. Kept in the database (table QZ_A_SignIn, made when missing), so that every
// server behind a load balancer knows what the others saw; each server reads it again at most once
// a minute, and only when an attempt would otherwise wait.
class QuizaServKnownAddressClass {
 public:
  using Clock = std::chrono::system_clock;

  // How long an address is known after its last right sign-in for the id.
  static constexpr std::chrono::seconds Lifetime = std::chrono::hours(24 * 90);

  // Whether the address signed in right for the id within the lifetime with the code of this
  // digest, as far as this server knows.
  bool Knows(const std::string& PersonId, const std::string& Address, const std::string& Digest,
             Clock::time_point Now) const;
  // Whether the database's rows are worth reading again before relying on Knows.
  bool Stale() const;
  // Reads the rows of the lifetime (on the page thread). False with the reason on failure; it
  // is tried again a minute later at the earliest.
  bool Refresh(platform::db::Connection& Db, Clock::time_point Now, std::string* Failure);
  // A right sign-in from the address (on the page thread): stored unless this server stored the
  // same digest for it within a day.
  bool Remember(platform::db::Connection& Db, const std::string& PersonId,
                const std::string& Address, const std::string& Digest, Clock::time_point Now,
                std::string* Failure);
  // Forgets what was read (tests: another server's start).
  void Forget();

 private:
  struct EntryType {
    std::string Digest;
    long long Last = 0;     // seconds of the last right sign-in
    long long Written = 0;  // seconds this server last wrote it; 0: read only
  };
  // With Lock_ held.
  bool TableMade(platform::db::Connection& Db);

  mutable std::mutex Lock_;
  std::map<std::pair<std::string, std::string>, EntryType> Known_;
  std::chrono::steady_clock::time_point ReadAt_{};
  bool Read_ = false;
};

// The server's one list.
QuizaServKnownAddressClass& QuizaServKnownAddress();
