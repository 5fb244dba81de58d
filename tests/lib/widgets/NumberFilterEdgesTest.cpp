// Number filters of the run-time filter dialog compare exactly: a whole number typed beyond 2^53
// matches only that integer, in a 64-bit integer column and in a column of doubles, as both
// engines give them back.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/widgets/NovixDataSetFilterFormUnit.h"
#include "platform/db/DatasetView.h"
#include "platform/db/Query.h"
#include "tests/platform/db/TestDatabase.h"

using namespace platform::db;

namespace {

constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t TwoTo53 = std::int64_t{1} << 53;

// The rows: a 64-bit integer and a double each, at the edges of both.
const std::int64_t Integers[] = {
    Min64,       Min64 + 1,           -TwoTo53 - 1,        -TwoTo53,  0,    TwoTo53,
    TwoTo53 + 1, 9200000000000000000, 9200000000000000001, Max64 - 1, Max64};
const double Reals[] = {-1.7976931348623157e308,
                        -9223372036854775808.0,
                        -9007199254740992.0,
                        0.1,
                        0.0,
                        9007199254740992.0,
                        9007199254740994.0,
                        9223372036854775808.0,
                        18446744073709551616.0,
                        1e300,
                        5e-324};

class NumberFilterEdges : public ::testing::TestWithParam<quiza_test::DbEngine> {};

// Types the text into the field's edit of the dialog and presses OK: the rows it leaves visible.
std::vector<std::size_t> Filtered(Dataset& DataSet, std::size_t Field, const std::string& Typed) {
  DataSet.SetFilter("");
  TNovixDataSetFilterForm form(nullptr, DataSet);
  form.show();
  EXPECT_NE(form.FieldEdits[Field], nullptr);
  QTest::keyClicks(form.FieldEdits[Field], QString::fromStdString(Typed));
  QTest::mouseClick(form.OkButton, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible()) << Typed;
  return VisibleRows(DataSet);
}

}  // namespace

TEST_P(NumberFilterEdges, AWholeNumberMatchesOnlyThatNumber) {
  quiza_test::TestDatabase db(GetParam());
  const auto c = db.Connect();
  Query(*c,
        "create table QZ_NumberEdges (Row_Id integer, Whole_Value bigint, "
        "Real_Value double precision)")
      .Execute();
  Query insert(*c, "insert into QZ_NumberEdges (Row_Id, Whole_Value, Real_Value) values (?, ?, ?)");
  for (std::size_t i = 0; i < std::size(Integers); ++i) {
    insert.SetParams({Value(static_cast<long long>(i)), Value(static_cast<long long>(Integers[i])),
                      Value(Reals[i])});
    insert.Execute();
  }
  Dataset rows =
      Query(*c, "select Row_Id, Whole_Value, Real_Value from QZ_NumberEdges order by Row_Id")
          .Open();
  ASSERT_EQ(rows.RecordCount(), std::size(Integers));
  ASSERT_EQ(rows.ValueAt(8, 1).AsInteger(), 9200000000000000001);
  // SQLite's ODBC driver carries a double in 15 digits (2^53 comes back as 9007199254740990,
  // the largest double as infinity): there the reals are not the ones written, and only the
  // integers are looked at.
  const bool realsExact = GetParam() == quiza_test::DbEngine::PostgreSQL;
  if (realsExact) {
    for (std::size_t i = 0; i < std::size(Reals); ++i)
      ASSERT_EQ(rows.ValueAt(i, 2).AsFloat(), Reals[i]) << i;
  }

  using Rows = std::vector<std::size_t>;
  const struct {
    std::size_t Field;
    std::string Typed;
    Rows Expected;
  } cases[] = {
      {1, "9200000000000000001", {8}},
      {1, "9200000000000000000", {7}},
      {1, "9223372036854775807", {10}},
      {1, "9223372036854775806", {9}},
      {1, "9223372036854775808", {}},
      {1, "-9223372036854775808", {0}},
      {1, "-9223372036854775807", {1}},
      {1, "-9223372036854775809", {}},
      {1, "9007199254740993", {6}},
      {1, "9007199254740992", {5}},
      {1, "-9007199254740993", {2}},
      {1, "0", {4}},
      {1, "18446744073709551616", {}},
      {1, "99999999999999999999999999999", {}},
      {2, "9007199254740992", {5}},
      {2, "9007199254740993", {}},
      {2, "9007199254740994", {6}},
      {2, "9223372036854775807", {}},
      {2, "9223372036854775808", {7}},
      {2, "-9223372036854775808", {1}},
      {2, "18446744073709551616", {8}},
      {2, "18446744073709551617", {}},
      {2, "1" + std::string(300, '0'), {}},  // 1e300 as a double is not that integer
      {2, "0.1", {3}},
      {2, "0", {4}},
  };
  for (const auto& c : cases) {
    if (c.Field == 2 && !realsExact)
      continue;
    SCOPED_TRACE((c.Field == 1 ? "integer " : "real ") + c.Typed);
    EXPECT_EQ(Filtered(rows, c.Field, c.Typed), c.Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, NumberFilterEdges, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());
