#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::db {

// A date and time to the second. Stored in the database as 'YYYY-MM-DD HH:MM:SS' (text in SQLite,
// timestamp(0) in PostgreSQL); that text is also its only text form.
struct DateTime {
  int year = 1900;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  // 'YYYY-MM-DD HH:MM:SS'.
  std::string ToString() const;
  // Accepts 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM', 'YYYY-MM-DD HH:MM:SS' and a trailing fraction
  // (dropped); a 'T' may stand for the blank. Nullopt for anything else or an impossible date.
  static std::optional<DateTime> Parse(std::string_view text);
  // The current local date and time.
  static DateTime Now();
  // The date and time Seconds later (earlier when negative), by the calendar alone: no clock
  // change of a time zone is skipped or repeated.
  DateTime AddSeconds(long long Seconds) const;

  auto operator<=>(const DateTime&) const = default;
};

// The data types a field can have. Text covers every character type; Other stands for types the
// layer reads as text but does not interpret (binary data, intervals).
enum class FieldType { Text, Integer, Float, DateTime, Other };

// One value of a parameter or a field: NULL, text (UTF-8), integer, floating point or date-time.
// The typed readers convert between kinds where it is lossless enough to be expected (a number in
// text, an integer as floating point); an impossible conversion throws platform::db::DbError.
class Value {
 public:
  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(const char* text) : data_(std::string(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  Value(int v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(DateTime v) : data_(v) {}

  // The same text, kept once for this value and every copy of it: a name repeated on a hundred
  // thousand rows is then one buffer instead of one allocation and copy per row. A short text and
  // any other kind are returned as they are.
  Value Shared() const&;
  Value Shared() &&;

  bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
  bool IsText() const {
    return std::holds_alternative<std::string>(data_) || std::holds_alternative<SharedText>(data_);
  }
  bool IsInteger() const { return std::holds_alternative<std::int64_t>(data_); }
  bool IsFloat() const { return std::holds_alternative<double>(data_); }
  bool IsDateTime() const { return std::holds_alternative<DateTime>(data_); }
  // The text of a text value without a copy; nullptr for any other kind.
  const std::string* TextIf() const {
    if (const auto* Text = std::get_if<std::string>(&data_))
      return Text;
    if (const auto* Text = std::get_if<SharedText>(&data_))
      return Text->get();
    return nullptr;
  }

  // NULL gives "", a date-time its stored form, a floating-point number its shortest exact text.
  std::string AsString() const;
  // NULL gives 0; text must hold a whole number; a floating-point number is rounded.
  std::int64_t AsInteger() const;
  // NULL gives 0.
  double AsFloat() const;
  // NULL and text that is no date-time throw.
  DateTime AsDateTime() const;

  // A shared text equals the same text kept alone.
  bool operator==(const Value& Other) const;

 private:
  using SharedText = std::shared_ptr<const std::string>;
  std::variant<std::monostate, std::string, std::int64_t, double, DateTime, SharedText> data_;
};

}  // namespace platform::db
