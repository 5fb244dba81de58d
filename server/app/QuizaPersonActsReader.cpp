/*
 * Orders a person's acts and reads them from the database in pieces. QuizaOrderPersonActs sorts a
 * dataset's rows by date-time, test id and act number, moving the values into a new dataset. Begin
 * runs a bounds query that fixes the act-number range (After_, Upto_] and each test's highest act.
 * Next then fetches up to Rows acts above After_, keeps those within their test's highest act, and
 * moves After_ forward. Begin comes first, Next is repeated while it returns More, and Take hands
 * over the kept acts.
 */
#include "server/app/QuizaPersonActsReader.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "server/app/QuizaPersonInfoXMLDataModule.h"

namespace {

using platform::db::Dataset;
using platform::db::Value;

// The act's date-time as the page shows it; a value that is none sorts after every date-time.
std::optional<platform::db::DateTime> TimeOf(const Value& Time) {
  if (Time.IsDateTime()) {
    return Time.AsDateTime();
  }
  if (Time.IsText()) {
    return platform::db::DateTime::Parse(Time.AsString());
  }
  // Any other kind of value gives no time, which Before places after every date-time.
  return std::nullopt;
}

struct ActKeyType {
  std::optional<platform::db::DateTime> Time;
  std::string Test;
  // Set when the value reads as an integer; otherwise ActText holds its text.
  std::optional<std::int64_t> Act;
  std::string ActText;
};

ActKeyType KeyOf(const Dataset& Rows, std::size_t Row, std::size_t TimeField, std::size_t TestField,
                 std::size_t ActField) {
  ActKeyType Key;
  Key.Time = TimeOf(Rows.ValueAt(Row, TimeField));
  Key.Test = Rows.ValueAt(Row, TestField).AsString();
  const Value& Act = Rows.ValueAt(Row, ActField);
  try {
    Key.Act = Act.AsInteger();
  } catch (const std::exception&) {
    Key.ActText = Act.AsString();
  }
  return Key;
}

// Newest first; then the test's id by its bytes and the act number from the highest.
bool Before(const ActKeyType& A, const ActKeyType& B) {
  if (A.Time.has_value() != B.Time.has_value()) {
    return A.Time.has_value();
  }
  if (A.Time && *A.Time != *B.Time) {
    return *A.Time > *B.Time;
  }
  if (A.Test != B.Test) {
    return A.Test < B.Test;
  }
  // A numeric act comes before a text one; for example, acts 7 and 5 of the same time and test
  // order 7, then 5, and text acts come last, ordered by bytes.
  if (A.Act.has_value() != B.Act.has_value()) {
    return A.Act.has_value();
  }
  if (A.Act) {
    return *A.Act > *B.Act;
  }
  return A.ActText < B.ActText;
}

std::int64_t ActOf(const Dataset& Rows, std::size_t Row) {
  return Rows.ValueAt(Row, Rows.FieldIndex("Act_Id")).AsInteger();
}

}  // namespace

Dataset QuizaOrderPersonActs(Dataset& Rows) {
  // Ordered shares the input's fields, so an empty input still returns a dataset with the right
  // columns.
  Dataset Ordered(Rows.fields());
  const std::size_t Count = Rows.RecordCount();
  if (Count == 0) {
    return Ordered;
  }
  const std::size_t TimeField = Rows.FieldIndex("Act_DateTime");
  const std::size_t TestField = Rows.FieldIndex("Test_Id");
  const std::size_t ActField = Rows.FieldIndex("Act_Id");
  std::vector<ActKeyType> Keys;
  Keys.reserve(Count);
  for (std::size_t Row = 0; Row < Count; ++Row) {
    Keys.push_back(KeyOf(Rows, Row, TimeField, TestField, ActField));
  }
  // The sort permutes row indices rather than rows, and stable_sort keeps rows with equal keys in
  // their input order.
  std::vector<std::size_t> Order(Count);
  std::iota(Order.begin(), Order.end(), std::size_t{0});
  std::stable_sort(Order.begin(), Order.end(),
                   [&Keys](std::size_t A, std::size_t B) { return Before(Keys[A], Keys[B]); });
  // Swapping with an empty vector frees the keys' memory before the rows are moved.
  std::vector<ActKeyType>().swap(Keys);
  for (const std::size_t Row : Order) {
    std::span<Value> From = Rows.RowValues(Row);
    std::span<Value> To = Ordered.AppendNullRow();
    std::move(From.begin(), From.end(), To.begin());
  }
  // The values in Rows have been moved out, so Rows is cleared.
  Rows.Clear();
  return Ordered;
}

QuizaPersonActsReaderClass::BeginType QuizaPersonActsReaderClass::Begin(
    const std::string& PersonId) {
  // Every field is reset first, so a failed Begin leaves no tests and nothing kept from an earlier
  // person.
  PersonId_ = PersonId;
  Highest_.clear();
  Count_ = 0;
  Started_ = false;
  Acts_ = Dataset();
  if (!GetPersonInfoModule()) {
    return BeginType::Failed;
  }
  Dataset Tests;
  try {
    platform::db::Query& Query = QuizaPersonInfoXMLDataModule->PersonActBoundsQuery;
    Query.ClearParams();
    Query.SetParam("PersonIdParam", PersonId);
    Tests = Query.Open();
  } catch (const std::exception&) {
    return BeginType::Failed;
  }
  try {
    std::int64_t Lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t Highest = std::numeric_limits<std::int64_t>::min();
    for (Tests.First(); !Tests.Eof(); Tests.Next()) {
      // A number that is none is read as 0 by AsInteger: it would bound the pieces wrongly.
      const Value& FirstValue = Tests.Get(std::size_t{1});
      const Value& LastValue = Tests.Get(std::size_t{2});
      // A row with a null bound, or with a nonzero value in column 4, makes the whole read
      // Unbounded.
      if (FirstValue.IsNull() || LastValue.IsNull() || Tests.Get(std::size_t{4}).AsInteger() != 0) {
        return BeginType::Unbounded;
      }
      const std::int64_t First = FirstValue.AsInteger();
      const std::int64_t Last = LastValue.AsInteger();
      // Each test's last act number, which Within uses to drop that test's acts above it. Count_
      // adds up column 3.
      Highest_[Tests.Get(std::size_t{0}).AsString()] = Last;
      Lowest = std::min(Lowest, First);
      Highest = std::max(Highest, Last);
      Count_ += Tests.Get(std::size_t{3}).AsInteger();
    }
    if (Highest_.empty()) {
      // With no tests the range is empty, and Next returns Done at once.
      After_ = 0;
      Upto_ = 0;
    } else {
      // At the int64 minimum, Lowest - 1 would overflow, so that case is reported as Unbounded.
      if (Lowest == std::numeric_limits<std::int64_t>::min()) {
        return BeginType::Unbounded;
      }
      // After_ is exclusive: with acts 5 to 40 across the tests, After_ is 4 and Upto_ is 40.
      After_ = Lowest - 1;
      Upto_ = Highest;
    }
  } catch (const std::exception&) {
    // Reading the bounds can throw; that gives Unbounded, while a failing query gives Failed.
    return BeginType::Unbounded;
  }
  return BeginType::Bounded;
}

bool QuizaPersonActsReaderClass::Within(const Dataset& Piece, std::size_t Row) const {
  const auto Test = Highest_.find(Piece.ValueAt(Row, Piece.FieldIndex("Test_Id")).AsString());
  // A row is dropped when its test has no entry in Highest_ or its act is above that test's
  // highest act.
  return Test != Highest_.end() && ActOf(Piece, Row) <= Test->second;
}

void QuizaPersonActsReaderClass::Keep(Dataset& Piece, std::size_t From, std::size_t To) {
  // Under the lock, as the test library wants: the rest is done on the page's own thread.
  FillPersonActDescriptions(Piece);
  // Acts_ takes its fields from the first piece kept, even when none of its rows pass Within.
  if (!Started_) {
    Acts_ = Dataset(Piece.fields());
    Started_ = true;
  }
  for (std::size_t Row = From; Row < To; ++Row) {
    if (!Within(Piece, Row)) {
      continue;
    }
    std::span<Value> Values = Piece.RowValues(Row);
    std::span<Value> Kept = Acts_.AppendNullRow();
    std::move(Values.begin(), Values.end(), Kept.begin());
  }
}

QuizaPersonActsReaderClass::StepType QuizaPersonActsReaderClass::Next(std::size_t Rows) {
  // A count of 0 becomes 1, so every piece can move After_ forward.
  Rows = std::max<std::size_t>(Rows, 1);
  if (!GetPersonInfoModule()) {
    return StepType::Failed;
  }
  try {
    bool Last = Highest_.empty() || After_ >= Upto_;
    if (!Last) {
      platform::db::Query& Query = QuizaPersonInfoXMLDataModule->PersonActsPieceQuery;
      Query.ClearParams();
      Query.SetParam("PersonIdParam", PersonId_);
      Query.SetParam("AfterParam", After_);
      Query.SetParam("UptoParam", Upto_);
      Query.SetParam("RowsParam", static_cast<std::int64_t>(Rows));
      Dataset Piece = Query.Open();
      const std::size_t Count = Piece.RecordCount();
      // A piece with fewer rows than asked is taken as the end of the range.
      if (Count < Rows) {
        Keep(Piece, 0, Count);
        Last = true;
      } else {
        // The acts of the piece's last number may go on past it: they are read whole, now when
        // the piece holds no other number, or else with the next piece.
        const std::int64_t Highest = ActOf(Piece, Count - 1);
        // Example: a 5-row piece with acts 10, 11, 12, 12, 12 gives Whole 2. Acts 10 and 11 are
        // kept and After_ becomes 11, so all the 12s come together in the next piece.
        std::size_t Whole = Count;
        while (Whole > 0 && ActOf(Piece, Whole - 1) == Highest) {
          --Whole;
        }
        std::int64_t Next = Highest - 1;
        // When every row holds the same number, all acts of that number are read by their own
        // query and After_ moves past it.
        if (Whole == 0) {
          platform::db::Query& Same = QuizaPersonInfoXMLDataModule->PersonActsOfNumberQuery;
          Same.ClearParams();
          Same.SetParam("PersonIdParam", PersonId_);
          Same.SetParam("ActIdParam", Highest);
          Dataset Number = Same.Open();
          Keep(Number, 0, Number.RecordCount());
          Next = Highest;
        } else {
          Keep(Piece, 0, Whole);
        }
        // After_ must grow on each step; a step that would not move it forward returns Failed
        // rather than repeating the same piece.
        if (Next <= After_) {
          return StepType::Failed;
        }
        After_ = Next;
        Last = After_ >= Upto_;
      }
    }
    if (!Last) {
      return StepType::More;
    }
    return StepType::Done;
  } catch (const std::exception&) {
    return StepType::Failed;
  }
}

Dataset QuizaPersonActsReaderClass::Take() {
  // Acts_ is moved out and reset, and Highest_ is cleared, so Within keeps nothing until Begin
  // runs again.
  Dataset Taken = std::move(Acts_);
  Acts_ = Dataset();
  Highest_.clear();
  return Taken;
}
