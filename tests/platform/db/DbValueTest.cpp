/*
 * Tests the value layer beneath the dataset with table-driven cases and need no database
 * connection. They cover DateTime parsing and second arithmetic, Value's typed reads and its
 * 16-byte representation, and NumberInText's per-field number syntax. They also cover UTF-8/UTF-16
 * conversion, case-insensitive name matching, the ODBC-style connection string builder, and
 * Query's rewriting of named parameter markers.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbText.h"
#include "platform/db/DbValue.h"
#include "platform/db/Query.h"

using platform::db::DateTime;
using platform::db::DbError;
using platform::db::FieldType;
using platform::db::NumberInText;
using platform::db::TextArena;
using platform::db::Value;

// Parse accepts the stored form, a T separator, a date alone, a time without seconds and
// surrounding blanks, and it drops fractional seconds. It rejects impossible dates such as 29
// February outside a leap year, hour 24, trailing characters and other date orders.
TEST(DbDateTime, ParsesTheStoredFormAndItsVariants) {
  struct Case {
    const char* text;
    // nullopt marks a text that Parse must reject.
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"2026-12-12 13:05:09", "2026-12-12 13:05:09"},
      {"2026-12-12T13:05:09", "2026-12-12 13:05:09"},
      {"2026-12-12 13:05:09.250", "2026-12-12 13:05:09"},
      {"2026-12-12", "2026-12-12 00:00:00"},
      {"2026-12-12 13:05", "2026-12-12 13:05:00"},
      {" 2024-02-29 23:59:59 ", "2024-02-29 23:59:59"},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-12-12 24:00:00", std::nullopt},
      {"2026-12-12 13:05:09x", std::nullopt},
      {"12.12.2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = DateTime::Parse(c.text);
    // Success or failure is compared first, so a wrong rejection fails before any dereference.
    ASSERT_EQ(d.has_value(), c.stored.has_value());
    if (d) {
      EXPECT_EQ(d->ToString(), *c.stored);
    }
  }
}

// AddSeconds carries across day, month and year ends, including a leap day and a negative step,
// and the 3600-second case shows no local clock change is applied. 400 days from the first of
// January of a non-leap year is 365 days to the next year plus 35 more, which lands on the fifth
// of February.
TEST(DbDateTime, AddsSecondsAcrossDaysMonthsAndYears) {
  struct Case {
    const char* from;
    long long seconds;
    const char* to;
  };
  const Case cases[] = {
      {"2026-12-31 23:59:59", 1, "2027-01-01 00:00:00"},
      {"2024-02-28 23:59:59", 1, "2024-02-29 00:00:00"},
      {"2026-03-01 00:00:00", -1, "2026-02-28 23:59:59"},
      {"2026-03-29 01:30:00", 3600, "2026-03-29 02:30:00"},  // a clock change elsewhere
      {"2026-01-01 00:00:00", 400LL * 86400, "2027-02-05 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(DateTime::Parse(c.from)->AddSeconds(c.seconds).ToString(), c.to);
  }
}

// NULL reads as empty text and zero, but a date-time read of it throws. Text reads as an integer
// only when it holds a whole number after trimming blanks, so "3.0" gives 3 and "3.5" throws. A
// default DateTime does not read as an integer.
TEST(DbValue, TypedReadsConvertWhereSensibleAndThrowOtherwise) {
  const Value null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.AsString(), "");
  EXPECT_EQ(null.AsInteger(), 0);
  EXPECT_THROW(null.AsDateTime(), DbError);
  EXPECT_EQ(Value(" 42 ").AsInteger(), 42);
  EXPECT_EQ(Value("3.0").AsInteger(), 3);
  EXPECT_THROW(Value("3.5").AsInteger(), DbError);
  EXPECT_THROW(Value("abc").AsInteger(), DbError);
  EXPECT_DOUBLE_EQ(Value("2.5").AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(Value(7).AsFloat(), 7.0);
  EXPECT_EQ(Value(2.5).AsString(), "2.5");
  EXPECT_EQ(Value(DateTime{2026, 1, 2, 3, 4, 5}).AsString(), "2026-01-02 03:04:05");
  EXPECT_EQ(Value("2026-01-02 03:04:05").AsDateTime(), (DateTime{2026, 1, 2, 3, 4, 5}));
  EXPECT_THROW(Value(DateTime{}).AsInteger(), DbError);
}

// A stored text is a number only in its field's own syntax; the typed reads keep to the same
// rule, so that no reader takes 'nan' or 'inf' for a number.
TEST(DbValue, ATextIsANumberOnlyInItsFieldsOwnSyntax) {
  // Each row gives NumberInText's expected result in an integer field and in a floating-point
  // field, as text. 9223372036854775808 is one past the long long maximum, so it is a text in
  // integer fields but a number in float fields.
  const struct {
    const char* text;
    const char* asInteger;  // nullptr: a text in an integer field
    const char* asFloat;    // nullptr: a text in a floating-point field
  } cases[] = {
      {"5", "5", "5"},
      {"-7", "-7", "-7"},
      {"007", "7", "7"},
      {"9200000000000000000", "9200000000000000000", "9.2e+18"},
      {"9223372036854775808", nullptr, "9.223372036854776e+18"},
      {"3.5", nullptr, "3.5"},
      {"+2.5e-1", nullptr, "0.25"},
      {".5", nullptr, "0.5"},
      {"5.", nullptr, "5"},
      {"1e999", nullptr, nullptr},
      {"nan", nullptr, nullptr},
      {"NaN", nullptr, nullptr},
      {"inf", nullptr, nullptr},
      {"-Infinity", nullptr, nullptr},
      {"1a", nullptr, nullptr},
      {"0x1F", nullptr, nullptr},
      {" 5", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"e5", nullptr, nullptr},
      {"1e", nullptr, nullptr},
      {"-", nullptr, nullptr},
      {".", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto integer = NumberInText(FieldType::Integer, c.text);
    ASSERT_EQ(integer.has_value(), c.asInteger != nullptr);
    if (integer) {
      EXPECT_TRUE(integer->IsInteger());
      EXPECT_EQ(integer->AsString(), c.asInteger);
    }
    const auto real = NumberInText(FieldType::Float, c.text);
    ASSERT_EQ(real.has_value(), c.asFloat != nullptr);
    if (real) {
      EXPECT_TRUE(real->IsFloat());
      // Both sides go through Value's own formatting of a double, so an expected text such as
      // "9.2e+18" only has to parse to the same number.
      EXPECT_EQ(Value(real->AsFloat()).AsString(), Value(std::stod(c.asFloat)).AsString());
    } else if (c.text[0] != ' ') {  // an explicit read drops the blanks around a typed number
      // AsFloat must refuse whatever NumberInText refuses in a float field, which keeps "nan" and
      // "inf" out of numeric reads.
      EXPECT_THROW(Value(c.text).AsFloat(), DbError);
    }
    // Only Integer and Float fields ever take a number from text.
    EXPECT_FALSE(NumberInText(FieldType::Text, c.text));
    EXPECT_FALSE(NumberInText(FieldType::DateTime, c.text));
  }
}

// Shared makes a text value whose copies point at one buffer. It must read, compare and convert
// exactly like an ordinary text, and for non-text values it returns an equal value.
TEST(DbValue, ASharedTextReadsComparesAndCopiesAsTheTextItself) {
  const std::string Name = "Отдел продаж и развития";
  const Value Shared = Value(Name).Shared();
  const Value Copy = Shared;
  ASSERT_TRUE(Copy.IsText());
  EXPECT_EQ(Copy.TextIf()->data(), Shared.TextIf()->data());  // one buffer
  EXPECT_EQ(Copy.AsString(), Name);
  EXPECT_EQ(Copy, Value(Name));
  EXPECT_EQ(Value(Name), Copy);
  EXPECT_NE(Copy, Value("Отдел"));
  EXPECT_NE(Copy, Value());
  // A shared text still trims blanks for an integer read and accepts fractional seconds for a
  // date-time read.
  EXPECT_EQ(Value(" 12345678901234567 ").Shared().AsInteger(), 12345678901234567);
  EXPECT_EQ(Value("2026-01-02 03:04:05.000000").Shared().AsDateTime(),
            (DateTime{2026, 1, 2, 3, 4, 5}));
  for (const Value& Other : {Value(), Value(7), Value(2.5), Value(DateTime{}), Value("P1")})
    EXPECT_EQ(Other.Shared(), Other);
}

// A value is 16 bytes whatever it holds: texts of every length (in the value up to 14 bytes, in a
// block beyond, laid on the heap or in an arena), numbers and date-times read back as they were,
// through copies, moves and assignments.
TEST(DbValue, SixteenBytesHoldEveryKindWhole) {
  // Checked at compile time, so a layout change that grows Value fails the build.
  static_assert(sizeof(Value) == 16);
  TextArena Arena;
  const std::string Long = "Сотрудник отдела кадров № 350000";
  // The texts of 14 and 15 bytes straddle the in-value limit. The long text, the arena block and
  // the 100000-byte text take the block path, from the arena or from the heap.
  const std::vector<std::pair<Value, std::string>> Cases = {
      {Value(""), ""},
      {Value("12345678901234"), "12345678901234"},
      {Value("123456789012345"), "123456789012345"},
      {Value(Long), Long},
      {Value::OfTextBlock(Arena.New(Long)), Long},
      {Value(std::string(100000, 'x')), std::string(100000, 'x')},
      {Value(-9223372036854775807LL - 1), "-9223372036854775808"},
      {Value(0.1), "0.1"},
      {Value(DateTime{2026, 12, 31, 23, 59, 59}), "2026-12-31 23:59:59"},
  };
  // Each case goes through a copy, a move, copy assignment and self-assignment through a
  // reference, and must come out equal to the original.
  for (const auto& [Made, Text] : Cases) {
    Value Copy = Made;
    Value Moved = std::move(Copy);
    Value Assigned;
    Assigned = Moved;
    const Value& Same = Assigned;
    Assigned = Same;
    EXPECT_EQ(Assigned.AsString(), Text);
    EXPECT_EQ(Assigned, Made);
    EXPECT_TRUE(Copy.IsNull());  // moved from
  }
  // A negative year survives the round trip through Value.
  EXPECT_EQ(Value(DateTime{-1, 2, 3, 4, 5, 6}).AsDateTime(), (DateTime{-1, 2, 3, 4, 5, 6}));
  // Equality compares kind as well as content: the integer 1 differs from the float 1.0 and from
  // the text "1".
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value("1"), Value(1));
}

// A round trip of valid text is lossless, even for a character outside the basic plane. An invalid
// byte becomes one U+FFFD replacement character.
TEST(DbText, Utf16RoundTripAndCaseFolding) {
  const std::string text = "Тест ёЁ – 😀 'x'";
  EXPECT_EQ(platform::db::Utf16ToUtf8(platform::db::Utf8ToUtf16(text)), text);
  EXPECT_EQ(platform::db::Utf16ToUtf8(platform::db::Utf8ToUtf16("\xff")), "\xEF\xBF\xBD");
  // Lone surrogates, in the middle and at the end, each become one replacement character.
  EXPECT_EQ(
      platform::db::Utf16ToUtf8(std::u16string{u'a', char16_t(0xDC00), u'b', char16_t(0xD800)}),
      "a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD");
  // Name comparison folds case beyond ASCII, including Cyrillic; names of different length never
  // match.
  EXPECT_TRUE(platform::db::NamesEqualIgnoreCase("person_id", "PERSON_ID"));
  EXPECT_TRUE(platform::db::NamesEqualIgnoreCase("Поле_ё", "ПОЛЕ_Ё"));
  EXPECT_FALSE(platform::db::NamesEqualIgnoreCase("Person_Id", "Person_Id2"));
  EXPECT_FALSE(platform::db::NamesEqualIgnoreCase("", "a"));
}

// Empty user or password parts are left out. A user or password holding ';' or braces is wrapped
// in braces with '}' doubled, so "x;DSN=OTHER" stays one password value. A data source holding ';'
// or a brace is refused with DbError.
TEST(DbConnectionString, QuotesUserAndPasswordAndRefusesOddDataSources) {
  using platform::db::BuildConnectionString;
  EXPECT_EQ(BuildConnectionString({"QUIZA", "", ""}), "DSN=QUIZA;");
  EXPECT_EQ(BuildConnectionString({"QUIZA", "admin", ""}), "DSN=QUIZA;UID=admin;");
  EXPECT_EQ(BuildConnectionString({"QUIZA", "", "secret"}), "DSN=QUIZA;PWD=secret;");
  EXPECT_EQ(BuildConnectionString({"QUIZA", "a;b", "p}w{d"}), "DSN=QUIZA;UID={a;b};PWD={p}}w{d};");
  EXPECT_EQ(BuildConnectionString({"QUIZA", "u", "x;DSN=OTHER"}),
            "DSN=QUIZA;UID=u;PWD={x;DSN=OTHER};");
  for (const char* dsn : {"QUIZA;UID=x", "A{B", "A}B"}) {
    SCOPED_TRACE(dsn);
    EXPECT_THROW(BuildConnectionString({dsn, "", ""}), DbError);
  }
}

// SetSQL replaces :Name markers with ? but leaves markers inside quoted strings, double-quoted
// identifiers and line comments alone, as well as the :: cast. Names match case-insensitively, so
// :Id and :id are one parameter, listed once under its first spelling.
TEST(DbQueryText, NamedMarkersBecomeQuestionMarksOutsideLiterals) {
  platform::db::Query q;
  q.SetSQL(
      "select ':NotA', \"x:y\", a::text from T -- :Comment\n"
      "where A = :Id and B = ? and C = :id and D = 'it''s :x' and E = :Other_2");
  EXPECT_EQ(q.preparedSql(),
            "select ':NotA', \"x:y\", a::text from T -- :Comment\n"
            "where A = ? and B = ? and C = ? and D = 'it''s :x' and E = ?");
  EXPECT_EQ(q.ParamNames(), (std::vector<std::string>{"Id", "Other_2"}));
  q.SetParam("ID", 5);
  // Setting an unknown name, or an index beyond the markers, throws DbError.
  EXPECT_THROW(q.SetParam("Missing", 1), DbError);
  EXPECT_THROW(q.SetParam(4, 1), DbError);
  EXPECT_NO_THROW(q.SetParam(1, "x"));
}

// Plain identifiers are ASCII letters, digits and underscores, not starting with a digit. Empty
// text, blanks, quotes, semicolons and non-ASCII letters are refused.
TEST(DbQueryText, PlainIdentifiers) {
  EXPECT_TRUE(platform::db::IsPlainIdentifier("QZ_A_Ver"));
  EXPECT_TRUE(platform::db::IsPlainIdentifier("_x1"));
  for (const char* bad : {"", "1abc", "QZ_A_Ver; drop table x", "a b", "a\"b", "таблица"})
    EXPECT_FALSE(platform::db::IsPlainIdentifier(bad)) << bad;
}
