#include <gtest/gtest.h>

#include "lib/widgets/DBGrid.h"
#include "tests/lib/widgets/TestDataSets.h"

using namespace platform::db;

namespace {

// A shown grid over the people, so that the view keeps a current row as on screen.
struct ShownGrid : ::testing::Test {
  Dataset ds = widgets_test::People();
  TDBGrid grid;
  void SetUp() override {
    grid.SetDataSet(&ds);
    grid.show();
    grid.setCurrentIndex(grid.DataSource()->index(0, 0));
  }
};

}  // namespace

// The model resets when a row is appended; following the new row must leave it unposted so that
// the caller can fill it in, post it or cancel it.
TEST_F(ShownGrid, AppendedRowStaysOpenUntilPostedOrCancelled) {
  const std::size_t before = ds.RecordCount();
  ds.Append();
  EXPECT_EQ(ds.state(), DatasetState::Insert);
  ds.Set("NAME", "Orlov");
  ds.Cancel();
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  EXPECT_EQ(ds.RecordCount(), before);
  EXPECT_EQ(grid.DataSource()->rowCount(), static_cast<int>(before));

  ds.Append();
  ds.Set("NAME", "Orlov");
  ds.Set("AGE", 40);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), before + 1);
  EXPECT_EQ(grid.DataSource()->CellText(grid.currentIndex().row(), 0), "Orlov");
}

// A move of the user's to another row still posts the row being edited and moves the dataset.
TEST_F(ShownGrid, MovingToAnotherRowPostsTheEditedRow) {
  DataSetTableModel* model = grid.DataSource();
  ds.Append();
  ds.Set("NAME", "Orlov");
  grid.setCurrentIndex(model->index(1, 0));
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  EXPECT_EQ(ds.RecNo(), model->DataSetRow(1));
  EXPECT_EQ(model->rowCount(), 6);

  ASSERT_TRUE(model->setData(model->index(2, 1), "33", Qt::EditRole));
  EXPECT_EQ(ds.state(), DatasetState::Edit);
  grid.setCurrentIndex(model->index(0, 0));
  EXPECT_EQ(ds.state(), DatasetState::Browse);
  ds.MoveTo(model->DataSetRow(2));
  EXPECT_EQ(ds.AsInteger("AGE"), 33);
}
