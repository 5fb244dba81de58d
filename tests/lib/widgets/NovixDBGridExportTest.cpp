/*
 * Checks the CSV and Excel XML exports of a grid that has its own column list. A hidden column is
 * left out, a column's own title is used, and an empty title falls back to the field's display
 * label. The files are read back from CP1251. CSV values are quoted, separated by semicolons and
 * ended with CRLF. A null value leaves an empty CSV field and no XML cell. A null grid, or a grid
 * without a dataset, makes the export return false and writes no file.
 */
#include "lib/widgets/NovixDBGridExport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/widgets/DBGrid.h"
#include "platform/text/TextConvert.h"

using namespace platform::db;
namespace fs = std::filesystem;

namespace {

std::string ReadCp1251File(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return platform::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(NovixDBGridExport, GridColumnsTitlesAndProgressBar) {
  std::string pattern = (fs::temp_directory_path() / "gridexport-XXXXXX").string();
  const std::string dir = ::mkdtemp(pattern.data());

  Dataset ds({{"NAME", FieldType::Text, true, 0, FieldKind::Data, "Фамилия"},
              {"AGE", FieldType::Integer},
              {"DEP", FieldType::Text}});
  ds.AppendRow({"Иванов", 30LL, "D1"});
  ds.AppendRow({"Петров", Value(), "D2"});
  TDBGrid grid;
  grid.SetDataSet(&ds);
  // Own columns: the second hidden, the third with its own title; the first takes the label.
  grid.SetColumns({{"NAME", ""}, {"DEP", "Отдел", false, false}, {"AGE", "Возраст"}});

  QProgressBar bar;
  // Two rows move the bar over the range 0..1, so it ends at 1.
  ASSERT_TRUE(ExportDBGridToCSV(&grid, dir + "/g.csv", &bar));
  EXPECT_EQ(ReadCp1251File(dir + "/g.csv"),
            "\"Фамилия\";\"Возраст\"\r\n\"Иванов\";\"30\"\r\n\"Петров\";\r\n");
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 1);
  EXPECT_EQ(bar.value(), 1);

  ASSERT_TRUE(ExportDBGridToExcelXML(&grid, dir + "/g.xml"));
  const std::string book = ReadCp1251File(dir + "/g.xml");
  EXPECT_NE(book.find("<Cell ss:StyleID=\"s24\" ss:Index=\"2\"><Data ss:Type=\"String\">Возраст"),
            std::string::npos);
  EXPECT_NE(book.find("<Row ss:Index=\"3\">\n<Cell ss:Index=\"1\"><Data ss:Type=\"String\">Петров"
                      "</Data></Cell>\n</Row>\n"),
            std::string::npos);

  EXPECT_FALSE(ExportDBGridToCSV(nullptr, dir + "/n.csv"));
  TDBGrid empty;
  EXPECT_FALSE(ExportDBGridToExcelXML(&empty, dir + "/n.xml"));
  EXPECT_FALSE(fs::exists(dir + "/n.csv"));
  grid.SetDataSet(nullptr);
  fs::remove_all(dir);
}

}  // namespace
