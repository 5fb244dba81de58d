/*
 * Keeps one server key in the QZ_A_Key table and uses it to sign and check device cookie values.
 * LoadKey reads the key, or makes the table and a random key when they are missing, and stores the
 * raw bytes in Key_ under Lock_. Until it succeeds, Mac, Digest, Sign, Make, SetCookieField and
 * Check all return empty strings. SetCookieField calls Make, Make calls Sign, and Sign calls
 * Digest; each of these signs through Mac. Check splits a received value, then calls Sign again
 * and compares the result.
 */
#include "server/app/QuizaServDeviceCookie.h"

#include <sys/random.h>
#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <cerrno>
#include <cstdint>
#include <exception>

#include "platform/db/Query.h"

namespace {

// Name puts the id's bytes in hex after this prefix, so id "7" (byte 0x37) gives "QuizaDevice_37".
constexpr const char* CookiePrefix = "QuizaDevice_";
constexpr const char* KeyName = "DeviceCookie";
// LoadKey makes keys of this many bytes (64 hex digits when stored) and rejects a stored key with
// fewer bytes.
constexpr std::size_t KeyBytes = 32;
// The device number is 16 random bytes, 32 hex digits in the cookie; Check accepts no other
// length.
constexpr std::size_t DeviceBytes = 16;

// Writes two upper-case digits per byte, high half first: byte 0x3F gives "3F". FromHex reads only
// this case.
std::string Hex(const unsigned char* Data, std::size_t Size) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Text;
  Text.reserve(Size * 2);
  for (std::size_t I = 0; I < Size; ++I) {
    Text += Digits[Data[I] >> 4];
    Text += Digits[Data[I] & 0x0F];
  }
  return Text;
}

std::string Hex(const std::string& Bytes) {
  return Hex(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
}

// Bytes from the kernel's generator; empty when it fails.
std::string RandomBytes(std::size_t Size) {
  // getrandom may return fewer bytes than asked, so the loop goes on from Got. EINTR is retried,
  // and any other error gives an empty string, which every caller treats as a failure.
  std::string Bytes(Size, '\0');
  std::size_t Got = 0;
  while (Got < Size) {
    const ssize_t Count = ::getrandom(Bytes.data() + Got, Size - Got, 0);
    if (Count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::string();
    }
    Got += static_cast<std::size_t>(Count);
  }
  return Bytes;
}

// Compares without stopping at the first difference, so that the time tells nothing of the MAC.
bool SameInConstantTime(const std::string& A, const std::string& B) {
  // Only a difference in length returns early; a signature made by Sign always has the same
  // length.
  if (A.size() != B.size()) {
    return false;
  }
  unsigned char Difference = 0;
  for (std::size_t I = 0; I < A.size(); ++I) {
    Difference |= static_cast<unsigned char>(A[I] ^ B[I]);
  }
  return Difference == 0;
}

// An odd length, or any digit outside 0-9 and A-F (lower case included), fails. "3F" becomes the
// byte 63.
bool FromHex(const std::string& Text, std::string& Bytes) {
  if (Text.size() % 2 != 0) {
    return false;
  }
  const auto Digit = [](char C) {
    if (C >= '0' && C <= '9') {
      return C - '0';
    }
    if (C >= 'A' && C <= 'F') {
      return C - 'A' + 10;
    }
    return -1;
  };
  Bytes.clear();
  for (std::size_t I = 0; I < Text.size(); I += 2) {
    const int High = Digit(Text[I]);
    const int Low = Digit(Text[I + 1]);
    if (High < 0 || Low < 0) {
      return false;
    }
    Bytes += static_cast<char>(High * 16 + Low);
  }
  return true;
}

// Returns empty when no row has the name; a missing table throws, and the caller's Read catches
// it.
std::string ReadKey(platform::db::Connection& Db) {
  platform::db::Query Read(Db, "select A_Key_Value from QZ_A_Key where A_Key_Name = :NAME");
  Read.SetParam("NAME", std::string(KeyName));
  platform::db::Dataset Rows = Read.Open();
  Rows.First();
  return Rows.Eof() ? std::string() : Rows.Get(std::size_t{0}).AsString();
}

// The table of a base made before the server kept keys.
constexpr const char* CreateSQLite =
    "CREATE TABLE IF NOT EXISTS QZ_A_Key (\n"
    "  A_Key_Name varchar(50) NOT NULL PRIMARY KEY CHECK (length(A_Key_Name) <= 50),\n"
    "  A_Key_Value varchar(200) CHECK (length(A_Key_Value) <= 200)\n"
    ")";
// The same table as for SQLite, without the length checks.
constexpr const char* CreatePostgreSQL =
    "CREATE TABLE IF NOT EXISTS QZ_A_Key (\n"
    "  A_Key_Name varchar(50) NOT NULL PRIMARY KEY,\n"
    "  A_Key_Value varchar(200)\n"
    ")";

}  // namespace

std::string QuizaServDeviceCookieClass::Name(const std::string& PersonId) {
  return CookiePrefix + Hex(PersonId);
}

bool QuizaServDeviceCookieClass::HasKey() const {
  const std::lock_guard<std::mutex> Guard(Lock_);
  return !Key_.empty();
}

void QuizaServDeviceCookieClass::Forget() {
  const std::lock_guard<std::mutex> Guard(Lock_);
  Key_.clear();
  RetryAt_ = {};
}

bool QuizaServDeviceCookieClass::LoadKey(platform::db::Connection& Db, std::string* Failure) {
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    if (!Key_.empty()) {
      return true;
    }
    // During the minute after a failure this returns false without touching Failure, and the
    // database is not asked.
    if (std::chrono::steady_clock::now() < RetryAt_) {
      return false;  // the failure was told a minute ago at most
    }
  }
  // A role that may only read and write rows loads a key that exists: the table is made only
  // when it is missing, and every make that fails (no right to make tables, or another server
  // made it first) is followed by a read.
  std::string Text;
  std::string Reason;
  // True when the query ran (Text is empty if there is no row); false with the exception's text in
  // Reason.
  const auto Read = [&] {
    try {
      Text = ReadKey(Db);
      Reason.clear();
      return true;
    } catch (const std::exception& Error) {
      Reason = Error.what();
      return false;
    }
  };
  // Only a failed read leads to a create. The create's own error is ignored, and the second read's
  // error, if any, is what gets reported.
  if (!Read()) {
    try {
      Db.ExecuteDirect(Db.engine() == platform::db::Engine::PostgreSQL ? CreatePostgreSQL
                                                                       : CreateSQLite);
    } catch (const std::exception&) {
      // Read again: another server may have made it; otherwise the read tells why.
    }
    Read();
  }
  // A table with no key row gets a new key. If the insert fails because a key already exists, the
  // read that follows finds that key and clears the error.
  if (Reason.empty() && Text.empty()) {
    const std::string Made = RandomBytes(KeyBytes);
    if (Made.empty()) {
      Reason = "no random bytes for a new key";
    } else {
      try {
        platform::db::Query Insert(
            Db, "insert into QZ_A_Key (A_Key_Name, A_Key_Value) values (:NAME, :VALUE)");
        Insert.SetParam("NAME", std::string(KeyName));
        Insert.SetParam("VALUE", Hex(Made));
        Insert.Execute();
      } catch (const std::exception& Error) {
        Reason = Error.what();  // another server's key is the one, when the read finds it
      }
      if (Read() && !Text.empty()) {
        Reason.clear();
      }
    }
  }
  std::string Bytes;
  // A stored value that is not upper-case hex, or that is shorter than 32 bytes, is refused; a
  // longer one is used in full.
  if (Reason.empty() && (!FromHex(Text, Bytes) || Bytes.size() < KeyBytes)) {
    Bytes.clear();
    Reason = "the stored key is not a key";
  }
  const std::lock_guard<std::mutex> Guard(Lock_);
  if (!Reason.empty() || Bytes.empty()) {
    RetryAt_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    if (Failure != nullptr) {
      *Failure = Reason.empty() ? "no key" : Reason;
    }
    return false;
  }
  // Only a success stores the key; a failure leaves Key_ empty and sets RetryAt_.
  Key_ = Bytes;
  return true;
}

std::string QuizaServDeviceCookieClass::Mac(const std::string& Text) const {
  std::string Key;
  {
    const std::lock_guard<std::mutex> Guard(Lock_);
    // The key is copied under the lock so that hashing happens outside it; the result is 64 hex
    // digits.
    Key = Key_;
  }
  if (Key.empty()) {
    return std::string();
  }
  const QByteArray Code = QMessageAuthenticationCode::hash(
      QByteArray(Text.data(), static_cast<qsizetype>(Text.size())),
      QByteArray(Key.data(), static_cast<qsizetype>(Key.size())), QCryptographicHash::Sha256);
  return Hex(reinterpret_cast<const unsigned char*>(Code.constData()),
             static_cast<std::size_t>(Code.size()));
}

std::string QuizaServDeviceCookieClass::Digest(const std::string& Subject,
                                               const std::string& Secret) const {
  // The parts are joined with a byte none of them holds, so that no two inputs give one text;
  // the leading word keeps digests apart from signatures.
  return Mac(std::string("secret") + '\0' + Subject + '\0' + Secret);
}

// The signature covers a digest of the secret rather than the secret itself. A changed secret
// changes that digest, so every earlier cookie for the subject fails Check.
std::string QuizaServDeviceCookieClass::Sign(const std::string& Subject, const std::string& Secret,
                                             const std::string& Expiry,
                                             const std::string& Device) const {
  const std::string SecretDigest = Digest(Subject, Secret);
  if (SecretDigest.empty()) {
    return std::string();
  }
  return Mac(std::string("cookie") + '\0' + Subject + '\0' + Expiry + '\0' + Device + '\0' +
             SecretDigest);
}

std::string QuizaServDeviceCookieClass::Make(const std::string& Subject, const std::string& Secret,
                                             Clock::time_point Now) const {
  const std::string Device = RandomBytes(DeviceBytes);
  if (Device.empty()) {
    return std::string();
  }
  // Unix seconds of Now plus Lifetime (7776000 s). For example, Now = 1000 s gives "7776000.<32
  // hex digits>.<64 hex digits>".
  const std::string Expiry = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>((Now + Lifetime).time_since_epoch())
          .count());
  const std::string DeviceText = Hex(Device);
  const std::string Signature = Sign(Subject, Secret, Expiry, DeviceText);
  return Signature.empty() ? std::string() : Expiry + "." + DeviceText + "." + Signature;
}

std::string QuizaServDeviceCookieClass::SetCookieField(const std::string& CookieName,
                                                       const std::string& Subject,
                                                       const std::string& Secret,
                                                       Clock::time_point Now) const {
  const std::string Value = Make(Subject, Secret, Now);
  if (Value.empty()) {
    return std::string();
  }
  // Max-Age is Lifetime in seconds, so the browser and Check drop the cookie at about the same
  // time.
  return CookieName + "=" + Value + "; Max-Age=" + std::to_string(Lifetime.count()) +
         "; Path=/; HttpOnly; SameSite=Lax";
}

std::string QuizaServDeviceCookieClass::Check(const std::string& Subject, const std::string& Secret,
                                              const std::string& Value,
                                              Clock::time_point Now) const {
  const std::size_t First = Value.find('.');
  const std::size_t Second = First == std::string::npos ? First : Value.find('.', First + 1);
  // An empty expiry, a missing second dot, or more than 18 digits is refused. 18 digits always fit
  // in a long long, so stoll cannot overflow.
  if (Second == std::string::npos || First == 0 || First > 18) {
    return std::string();
  }
  const std::string Expiry = Value.substr(0, First);
  const std::string Device = Value.substr(First + 1, Second - First - 1);
  const std::string Signature = Value.substr(Second + 1);
  std::string Bytes;
  // The signature is everything after the second dot and is compared whole, so any extra text
  // makes it unequal.
  if (Expiry.find_first_not_of("0123456789") != std::string::npos ||
      Device.size() != DeviceBytes * 2 || !FromHex(Device, Bytes)) {
    return std::string();
  }
  const long long Until = std::stoll(Expiry);
  const long long Seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Now.time_since_epoch()).count();
  // An expiry equal to now already counts as expired.
  if (Until <= Seconds) {
    return std::string();
  }
  // The device text is signed exactly as received; it has already been checked to be 32 upper-case
  // hex digits.
  const std::string Expected = Sign(Subject, Secret, Expiry, Device);
  if (Expected.empty() || !SameInConstantTime(Expected, Signature)) {
    return std::string();
  }
  return Device;
}

std::string QuizaServDeviceCookieClass::Find(const std::string& CookieField,
                                             const std::string& Wanted) {
  std::size_t At = 0;
  while (At < CookieField.size()) {
    // Each ';'-separated part is tried in turn. Spaces or tabs before the name are skipped, but
    // the name must be followed directly by '='.
    std::size_t End = CookieField.find(';', At);
    if (End == std::string::npos) {
      End = CookieField.size();
    }
    std::size_t Begin = CookieField.find_first_not_of(" \t", At);
    // When the rest is only blanks, Begin is npos and the part is skipped.
    if (Begin < End) {
      const std::size_t Equals = CookieField.find('=', Begin);
      if (Equals < End && CookieField.compare(Begin, Equals - Begin, Wanted) == 0) {
        std::string Value = CookieField.substr(Equals + 1, End - Equals - 1);
        // Trailing blanks are dropped: "a=1; QuizaAdminDevice=X " gives "X". An empty value cannot
        // be told apart from an absent cookie.
        while (!Value.empty() && (Value.back() == ' ' || Value.back() == '\t')) {
          Value.pop_back();
        }
        return Value;
      }
    }
    At = End + 1;
  }
  return std::string();
}

QuizaServDeviceCookieClass& QuizaServDeviceCookie() {
  // One instance, made on first call and shared by every caller.
  static QuizaServDeviceCookieClass Cookie;
  return Cookie;
}
