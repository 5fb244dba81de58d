// The order of an employee's acts on his page, over values of any shape another program may have
// stored: a strict weak order, so that the page is the same however the rows came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "server/app/QuizaPersonActsReader.h"

namespace {

using platform::db::Dataset;
using platform::db::DateTime;
using platform::db::FieldDef;
using platform::db::FieldType;
using platform::db::Value;

Value AnyTime(std::mt19937& Random) {
  const int Day = 1 + static_cast<int>(Random() % 3);
  const int Minute = static_cast<int>(Random() % 2);
  const std::string Text = "2020-01-0" + std::to_string(Day) + " 10:0" + std::to_string(Minute);
  switch (Random() % 10) {
    case 0:
      return Value(DateTime{2020, 1, Day, 10, Minute, 0});
    case 1:
      return Value(Text + ":00");
    case 2:
      return Value(Text);  // without seconds: the same time
    case 3:
      return Value("2020-01-0" + std::to_string(Day));
    case 4:
      return Value(Text + ":00.5");
    case 5:
      return Value("01.01.2020 10:00");
    case 6:
      return Value("");
    case 7:
      return Value();
    case 8:
      return Value(static_cast<long long>(20200101 + Day));
    default:
      return Value(2458849.5 + Day);
  }
}

Value AnyTest(std::mt19937& Random) {
  static const std::vector<std::string> Tests = {"",     "A",    "a",  "A ", "\xC0\xFF",
                                                 "\xC0", "T<b>", "10", "9"};
  if (Random() % 12 == 0) {
    return Value();
  }
  if (Random() % 12 == 0) {
    return Value(static_cast<long long>(Random() % 11));
  }
  return Value(Tests[Random() % Tests.size()]);
}

Value AnyAct(std::mt19937& Random) {
  const long long Number = static_cast<long long>(Random() % 5) - 1;
  switch (Random() % 9) {
    case 0:
      return Value(static_cast<double>(Number) + 0.4);
    case 1:
      return Value(static_cast<double>(Number) + 0.5);
    case 2:
      return Value(std::to_string(Number));
    case 3:
      return Value("007x");
    case 4:
      return Value("nan");
    case 5:
      return Value("");
    case 6:
      return Value(" " + std::to_string(Number) + " ");
    case 7:
      return Value("3.0");
    default:
      return Value(Number);
  }
}

Dataset Empty() {
  return Dataset(std::vector<FieldDef>{{"Act_DateTime", FieldType::DateTime},
                                       {"Test_Id", FieldType::Text},
                                       {"Act_Id", FieldType::Integer},
                                       {"Row", FieldType::Integer}});
}

struct ActType {
  Value Time, Test, Act;
};

// The rows' numbers in the order made of the rows given in Order.
std::vector<long long> Ordered(const std::vector<ActType>& Acts,
                               const std::vector<std::size_t>& Order) {
  Dataset Rows = Empty();
  for (const std::size_t Row : Order) {
    std::span<Value> Values = Rows.AppendNullRow();
    Values[0] = Acts[Row].Time;
    Values[1] = Acts[Row].Test;
    Values[2] = Acts[Row].Act;
    Values[3] = Value(static_cast<long long>(Row));
  }
  Dataset Made = QuizaOrderPersonActs(Rows);
  std::vector<long long> Numbers;
  for (std::size_t Row = 0; Row < Made.RecordCount(); ++Row) {
    Numbers.push_back(Made.ValueAt(Row, 3).AsInteger());
  }
  return Numbers;
}

// Each pair ordered both ways tells whether one goes before the other (it goes first both ways)
// or neither (each stays where it was); the relation so read must be a strict weak order, and
// every order made of all the rows, however they came, must keep it.
TEST(PersonActsOrder, ValuesOfAnyShapeAreInAStrictWeakOrder) {
  std::mt19937 Random(56);
  for (int Round = 0; Round < 20; ++Round) {
    const std::size_t Count = 30;
    std::vector<ActType> Acts;
    for (std::size_t Row = 0; Row < Count; ++Row) {
      Acts.push_back({AnyTime(Random), AnyTest(Random), AnyAct(Random)});
    }
    std::vector<std::vector<bool>> First(Count, std::vector<bool>(Count, false));
    for (std::size_t A = 0; A < Count; ++A) {
      for (std::size_t B = A + 1; B < Count; ++B) {
        const std::vector<long long> AB = Ordered(Acts, {A, B});
        const std::vector<long long> BA = Ordered(Acts, {B, A});
        const bool ABefore = AB[0] == static_cast<long long>(A);
        const bool BBefore = BA[0] == static_cast<long long>(B);
        // Either one goes first both ways, or both stay: never each before the other.
        ASSERT_FALSE(!ABefore && !BBefore) << "rows " << A << " and " << B << " each go first";
        First[A][B] = ABefore && !BBefore;
        First[B][A] = BBefore && !ABefore;
      }
    }
    for (std::size_t A = 0; A < Count; ++A) {
      for (std::size_t B = 0; B < Count; ++B) {
        for (std::size_t C = 0; C < Count; ++C) {
          if (First[A][B] && First[B][C]) {
            ASSERT_TRUE(First[A][C]) << A << " < " << B << " < " << C;
          }
          const bool AB = !First[A][B] && !First[B][A];
          const bool BC = !First[B][C] && !First[C][B];
          if (AB && BC && A != C) {
            ASSERT_TRUE(!First[A][C] && !First[C][A]) << A << " ~ " << B << " ~ " << C;
          }
        }
      }
    }
    std::vector<std::size_t> Order(Count);
    for (std::size_t Row = 0; Row < Count; ++Row) {
      Order[Row] = Row;
    }
    for (int Shuffle = 0; Shuffle < 5; ++Shuffle) {
      std::shuffle(Order.begin(), Order.end(), Random);
      const std::vector<long long> Made = Ordered(Acts, Order);
      ASSERT_EQ(Made.size(), Count);
      for (std::size_t At = 0; At + 1 < Count; ++At) {
        for (std::size_t Later = At + 1; Later < Count; ++Later) {
          ASSERT_FALSE(
              First[static_cast<std::size_t>(Made[Later])][static_cast<std::size_t>(Made[At])])
              << "round " << Round << ": row " << Made[Later] << " after " << Made[At];
        }
      }
    }
  }
}

}  // namespace
