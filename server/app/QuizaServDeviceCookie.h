#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "platform/db/Connection.h"

// The device cookie of a browser that has signed in with a right secret: an employee's access
// code, or the administration password. It names an expiry and a random device number, signed by
// the server with a key of its own (HMAC-SHA-256) together with whom it signed in as and a keyed
// digest of the secret it signed in with. The cookie is valid only for the request that carries
// that same secret again: a changed or cleared code voids every cookie of its id, a wrong code
// never finds its cookie valid, and the cookie tells nothing of the secret. The browser cannot
// read it from a page (HttpOnly) and sends it with a link followed from another site, which is how
// notice letters reach the sign-in (SameSite=Lax). The key is kept in the database (made on first
// need), so that a restarted server and the other servers behind a load balancer accept the
// cookies any of them gave. An attempt carrying a valid cookie is checked in a lane of its own.
class QuizaServDeviceCookieClass {
 public:
  using Clock = std::chrono::system_clock;

  // How long a browser is known after its last right sign-in.
  static constexpr std::chrono::seconds Lifetime = std::chrono::hours(24 * 90);

  // The cookie's name for the employee id (one cookie per id, so that employees sharing a
  // browser keep theirs) and for the administration.
  static std::string Name(const std::string& PersonId);
  static constexpr const char* AdminName = "QuizaAdminDevice";
  // Whom a cookie signs in as.
  static std::string PersonSubject(const std::string& PersonId) { return "person:" + PersonId; }
  static std::string AdminSubject() { return "admin"; }

  // Reads the key from the database; only when it is missing makes the table and the key, and
  // reads again after a failed make (another server made them meanwhile). True once the key is
  // known; after a failure (its reason in Failure) it is tried again a minute later at the
  // earliest, Failure left empty meanwhile. Runs on the page thread.
  bool LoadKey(platform::db::Connection& Db, std::string* Failure = nullptr);
  bool HasKey() const;

  // The keyed digest of the subject's secret (hex); empty without a key.
  std::string Digest(const std::string& Subject, const std::string& Secret) const;
  // The value of a new cookie and its "Set-Cookie" field value; empty without a key.
  std::string Make(const std::string& Subject, const std::string& Secret,
                   Clock::time_point Now) const;
  std::string SetCookieField(const std::string& CookieName, const std::string& Subject,
                             const std::string& Secret, Clock::time_point Now) const;
  // The device number of a valid, unexpired cookie value made for the subject and this secret;
  // empty otherwise.
  std::string Check(const std::string& Subject, const std::string& Secret, const std::string& Value,
                    Clock::time_point Now) const;
  // The value of the named cookie among the request's "Cookie" field value; empty when absent.
  static std::string Find(const std::string& CookieField, const std::string& CookieName);

  // Forgets the key (tests: another server's start).
  void Forget();

 private:
  std::string Mac(const std::string& Text) const;
  std::string Sign(const std::string& Subject, const std::string& Secret, const std::string& Expiry,
                   const std::string& Device) const;

  mutable std::mutex Lock_;
  std::string Key_;  // raw bytes; empty until loaded
  std::chrono::steady_clock::time_point RetryAt_{};
};

// The server's one device cookie key.
QuizaServDeviceCookieClass& QuizaServDeviceCookie();
