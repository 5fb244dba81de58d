#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/TextBlocks.h"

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
//
// A value takes 16 bytes: a dataset of hundreds of thousands of rows keeps one a field. A text of
// up to 14 bytes sits inside it; a longer one is kept once in a TextBlock, shared by every copy.
class Value {
 public:
  // The longest text kept inside the value, in bytes.
  static constexpr std::size_t kInPlaceChars = 14;

  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  Value(const std::string& text) { SetText(text); }
  Value(const char* text) { SetText(text); }
  Value(std::string_view text) { SetText(text); }
  Value(int v) : Value(static_cast<std::int64_t>(v), Kind::Integer) {}
  Value(long v) : Value(static_cast<std::int64_t>(v), Kind::Integer) {}
  Value(long long v) : Value(static_cast<std::int64_t>(v), Kind::Integer) {}
  Value(double v);
  // The year is kept whole, the other fields to 6 bits (0 to 63): every real date and time.
  Value(DateTime v);
  // A text laid into a block of the caller's (TextArena::New), whose holder the value becomes.
  static Value OfTextBlock(TextBlock* block);

  Value(const Value& other) : Value(other, Copy{}) {}
  Value(Value&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = {}; }
  Value& operator=(const Value& other) {
    if (this != &other)
      *this = Value(other);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Drop();
      bytes_ = other.bytes_;
      other.bytes_ = {};
    }
    return *this;
  }
  ~Value() { Drop(); }

  // The same value: a long text is already kept once for every copy of it.
  Value Shared() const& { return *this; }
  Value Shared() && { return std::move(*this); }

  bool IsNull() const { return kind() == Kind::Null; }
  bool IsText() const { return kind() == Kind::ShortText || kind() == Kind::LongText; }
  bool IsInteger() const { return kind() == Kind::Integer; }
  bool IsFloat() const { return kind() == Kind::Float; }
  bool IsDateTime() const { return kind() == Kind::DateTime; }
  // The text of a text value without a copy, valid while the value is; none for any other kind.
  std::optional<std::string_view> TextIf() const {
    if (kind() == Kind::ShortText)
      return std::string_view(bytes_.data(), static_cast<unsigned char>(bytes_[kSizeAt]));
    if (kind() == Kind::LongText)
      return Block()->View();
    return std::nullopt;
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
  enum class Kind : std::uint8_t { Null, ShortText, LongText, Integer, Float, DateTime };
  static constexpr std::size_t kSizeAt = 14;
  static constexpr std::size_t kKindAt = 15;
  struct Copy {};

  Value(std::int64_t v, Kind k) { SetWord(static_cast<std::uint64_t>(v), k); }
  Value(const Value& other, Copy) : bytes_(other.bytes_) {
    if (kind() == Kind::LongText)
      HoldText(Block());
  }
  Kind kind() const { return static_cast<Kind>(bytes_[kKindAt]); }
  std::uint64_t Word() const {
    std::uint64_t word;
    std::memcpy(&word, bytes_.data(), sizeof word);
    return word;
  }
  void SetWord(std::uint64_t word, Kind k) {
    std::memcpy(bytes_.data(), &word, sizeof word);
    bytes_[kKindAt] = static_cast<char>(k);
  }
  TextBlock* Block() const {
    TextBlock* block;
    std::memcpy(&block, bytes_.data(), sizeof block);
    return block;
  }
  void SetText(std::string_view text);
  void Drop() {
    if (kind() == Kind::LongText)
      ReleaseText(Block());
  }

  alignas(8) std::array<char, 16> bytes_{};
};

static_assert(sizeof(Value) == 16);

// The one rule by which a stored text is a number, for every reader (the fetch, a sort, a filter, a
// chart, an export): only a text written in the number syntax of its field's type. An integer
// field's: a whole number in the 64-bit range ("-7", "9200000000000000000"); a floating-point
// field's: a decimal number, its fraction and exponent optional ("3.5", "-1e3", ".5"), finite.
// Blanks, 'nan', 'inf', '0x1F', '1a' and '3.5' in an integer field are texts. Nullopt for a text
// that is no number and for every other type.
std::optional<Value> NumberInText(FieldType type, std::string_view text);

// True when the text is a decimal number as a floating-point field writes it (see NumberInText).
bool IsDecimalNumberText(std::string_view text);

}  // namespace platform::db
