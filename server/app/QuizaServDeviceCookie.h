#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "platform/db/Connection.h"

// The device cookie of a browser that has signed in with an employee's right access code. It
// names the employee id (in its name), an expiry and a random device number, signed by the server
// with a key of its own (HMAC-SHA-256); the browser cannot read it from a page (HttpOnly), and no
// other site's request carries it (SameSite=Strict). The key is kept in the database (made on
// first need), so that a restarted server and the other servers behind a load balancer accept
// the cookies any of them gave. An attempt carrying a valid cookie for its id is checked in a
// lane of its own: wrong codes from elsewhere never slow a browser that has signed in before.
class QuizaServDeviceCookieClass {
 public:
  using Clock = std::chrono::system_clock;

  // How long a browser is known after its last right sign-in.
  static constexpr std::chrono::seconds Lifetime = std::chrono::hours(24 * 90);

  // The cookie's name for the employee id: one cookie per id, so that employees sharing a
  // browser keep theirs.
  static std::string Name(const std::string& PersonId);

  // Reads the key from the database, making it there when there is none. True once the key is
  // known; a failure is tried again a minute later at the earliest. Runs on the page thread.
  bool LoadKey(platform::db::Connection& Db);
  bool HasKey() const;

  // The value of a new cookie for the employee id, and its "Set-Cookie" field value; empty
  // without a key.
  std::string Make(const std::string& PersonId, Clock::time_point Now) const;
  std::string SetCookieField(const std::string& PersonId, Clock::time_point Now) const;
  // The device number of a valid, unexpired cookie value for the employee id; empty otherwise.
  std::string Check(const std::string& PersonId, const std::string& Value,
                    Clock::time_point Now) const;
  // The value of the id's cookie among the request's "Cookie" field value; empty when absent.
  static std::string Find(const std::string& CookieField, const std::string& PersonId);

  // Forgets the key (tests: another server's start).
  void Forget();

 private:
  std::string Sign(const std::string& PersonId, const std::string& Expiry,
                   const std::string& Device) const;

  mutable std::mutex Lock_;
  std::string Key_;  // raw bytes; empty until loaded
  std::chrono::steady_clock::time_point RetryAt_{};
};

// The server's one device cookie key.
QuizaServDeviceCookieClass& QuizaServDeviceCookie();
