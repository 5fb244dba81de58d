#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::db {

// One diagnostic record of the driver: its text, the native error code of the database and the
// five-character SQLSTATE.
struct DiagRecord {
  std::string text;
  long nativeCode = 0;
  std::string sqlState;
};

// Every failure of the database layer. what() is the first record's text (or a text of the
// layer's own when the driver gave none); records() lists all of them in the driver's order.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, std::vector<DiagRecord> records = {});
  const std::vector<DiagRecord>& records() const { return records_; }

 private:
  std::vector<DiagRecord> records_;
};

}  // namespace platform::db
