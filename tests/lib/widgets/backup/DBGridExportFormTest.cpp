/*
 * Tests the export dialog TNovixDBGridExportForm and ShowDBGridExportDialog on a one-row dataset.
 * The fixture points TMPDIR at a per-test folder, where the automatic file names are made, and
 * swaps NovixOpenExportedFile for a recorder of the names it would open; TearDown restores both.
 * RunDialog queues a zero-delay timer before calling ShowDBGridExportDialog, so the callback runs
 * inside that call's event loop, finds the visible form among the top-level widgets and drives it.
 * The tests cover the name shown for each format and naming mode, the messages after success,
 * failure and cancel, and the files written, including their permissions and a symlink placed at
 * the automatic name.
 */
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "BackupTestSupport.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/DBGrid.h"
#include "lib/widgets/NovixDBGridExportFormUnit.h"
#include "platform/db/Dataset.h"

namespace {

namespace fs = std::filesystem;
using platform::db::Dataset;
using platform::db::FieldType;

// Holds one row, with text NAME and integer AGE; First() leaves the cursor on that row before the
// dataset is returned.
Dataset People() {
  Dataset ds({{"NAME", FieldType::Text, true, 50}, {"AGE", FieldType::Integer, true, 0}});
  ds.Append();
  ds.Set("NAME", "Иванов");
  ds.Set("AGE", 30);
  ds.Post();
  ds.First();
  return ds;
}

// Each test gets its own temporary folder, where the automatic names are made.
class ExportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string, since getenv's pointer may not outlive setenv; an
    // unset variable is kept as empty, and TearDown then unsets it.
    const char* old = getenv("TMPDIR");
    OldTmp = old ? old : "";
    setenv("TMPDIR", Folder.Path.c_str(), 1);
    OldOpener = NovixOpenExportedFile;
    // The replacement only records each name, so Opened shows what the form would open and in what
    // order.
    NovixOpenExportedFile = [this](const std::string& Name) { Opened.push_back(Name); };
  }
  void TearDown() override {
    NovixOpenExportedFile = OldOpener;
    if (OldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", OldTmp.c_str(), 1);
  }

  // Runs ShowDBGridExportDialog, handing the open dialog to Drive first.
  void RunDialog(TDBGrid* Grid, std::function<void(TNovixDBGridExportForm&)> Drive) {
    // A zero-delay timer fires only once an event loop runs, here the one inside
    // ShowDBGridExportDialog. Returning after the first visible form drives one dialog only, and
    // ADD_FAILURE marks a run where no form was found.
    QTimer::singleShot(0, [Drive] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TNovixDBGridExportForm*>(w); form && form->isVisible()) {
          Drive(*form);
          return;
        }
      ADD_FAILURE() << "no export dialog";
    });
    ShowDBGridExportDialog(Grid);
  }

  backup_test::TempFolder Folder;
  std::string OldTmp;
  std::function<void(const std::string&)> OldOpener;
  std::vector<std::string> Opened;
};

TEST_F(ExportDialogTest, NamesFollowTheFormatAndTheOrder) {
  TNovixDBGridExportForm form;
  EXPECT_EQ(form.windowTitle(), QString("Экспорт данных в Excel"));
  EXPECT_FALSE(form.OkButton->isEnabled());
  TDBGrid closed;
  form.SetDBGrid(&closed);
  // A grid with no dataset keeps OK disabled, just as no grid at all does.
  EXPECT_FALSE(form.OkButton->isEnabled());  // no dataset

  // The automatic name: one base in the temporary folder, the format's extension.
  const std::string automatic = form.ExportFileNameEdit->text().toStdString();
  EXPECT_EQ(fs::path(automatic).parent_path(), fs::path(Folder.Path));
  // rfind from position 0 can match only at the start, so this checks that the file name begins
  // with ZTmp.
  EXPECT_EQ(fs::path(automatic).filename().string().rfind("ZTmp", 0), 0u);
  EXPECT_EQ(fs::path(automatic).extension(), ".csv");
  EXPECT_TRUE(form.ExportModeExecAppCheckBox->isChecked());
  EXPECT_FALSE(form.ExportFileNameSelButton->isEnabled());
  // Changing the format swaps only the extension on the same automatic base: index 1 gives .xls,
  // index 2 gives .xml.
  form.SetExportFormatIndex(1);
  EXPECT_EQ(form.ExportFileNameEdit->text().toStdString(),
            fs::path(automatic).replace_extension(".xls").string());
  form.SetExportFormatIndex(2);
  EXPECT_EQ(fs::path(form.ExportFileNameEdit->text().toStdString()).extension(), ".xml");

  // The manual name: empty until chosen, then shown with the format's extension.
  form.SetExportFormatIndex(0);
  // Out-file index 0 selects the manual name, which starts empty and enables the select button.
  form.SetOutFileFormatIndex(0);
  EXPECT_TRUE(form.ExportFileNameEdit->text().isEmpty());
  EXPECT_TRUE(form.ExportFileNameSelButton->isEnabled());
  {
    backup_test::MessageRecorder messages;
    // With no name chosen, OK shows exactly one message and leaves the dialog unaccepted.
    form.OkButtonClick();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Не задано имя файла для экспорта"});
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  std::string askedExtension, askedFilter;
  // Replaced so that no real file dialog opens; it records the extension and filter the form
  // passes and returns a fixed path.
  form.RunSaveDialog = [&](const std::string&, const std::string& Extension,
                           const std::string& Filter) {
    askedExtension = Extension;
    askedFilter = Filter;
    return Folder.Path + "/report.csv";
  };
  form.ExportFileNameSelButtonClick();
  EXPECT_EQ(askedExtension, ".csv");
  EXPECT_EQ(askedFilter, "MSExcel:CSV(разделители-запятые)(*.csv)|*.csv|Все файлы(*.*)|*.*");
  // The chosen manual name follows the format too, so report.csv becomes report.xls and back,
  // while ManualFileName keeps the .csv form.
  form.SetExportFormatIndex(1);
  EXPECT_EQ(form.ExportFileNameEdit->text().toStdString(), Folder.Path + "/report.xls");
  form.SetExportFormatIndex(0);
  EXPECT_EQ(form.ExportFileNameEdit->text().toStdString(), Folder.Path + "/report.csv");
  EXPECT_EQ(form.ManualFileName, Folder.Path + "/report.csv");
}

TEST_F(ExportDialogTest, ExportWritesTheShownNameAndOpensIt) {
  Dataset ds = People();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  RunDialog(&grid, [this](TNovixDBGridExportForm& form) {
    EXPECT_TRUE(form.OkButton->isEnabled());
    form.RunSaveDialog = [this](const std::string&, const std::string&, const std::string&) {
      return Folder.Path + "/report.csv";
    };
    form.SetOutFileFormatIndex(0);
    form.ExportFileNameSelButtonClick();
    form.SetExportFormatIndex(1);
    // OK is clicked with format 1 selected, after the name was picked as .csv.
    form.OkButton->click();
  });
  // Only the shown .xls name is written and opened, its text starts with an XML declaration, and
  // no .csv file appears.
  ASSERT_EQ(Opened, std::vector<std::string>{Folder.Path + "/report.xls"});
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, Folder.Path + "/report.xls"));
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_FALSE(fs::exists(Folder.Path + "/report.csv"));
}

TEST_F(ExportDialogTest, EndMessageOrFailureMessage) {
  Dataset ds = People();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  backup_test::MessageRecorder messages;
  std::string written;
  RunDialog(&grid, [&](TNovixDBGridExportForm& form) {
    // With the open-after-export box cleared, success shows the end message instead of opening the
    // file.
    form.ExportModeExecAppCheckBox->setChecked(false);
    form.SetExportFormatIndex(2);
    written = form.ExportFileNameEdit->text().toStdString();
    form.OkButton->click();
  });
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Экспорт завершен"});
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, written));
  EXPECT_NE(text.find("ROWSET"), std::string::npos);

  RunDialog(&grid, [&](TNovixDBGridExportForm& form) {
    form.RunSaveDialog = [&](const std::string&, const std::string&, const std::string&) {
      // A path inside a folder that does not exist makes the write fail, which shows the failure
      // message and opens nothing.
      return Folder.Path + "/no-such-folder/report.csv";
    };
    form.SetOutFileFormatIndex(0);
    form.ExportFileNameSelButtonClick();
    form.OkButton->click();
  });
  EXPECT_EQ(messages.Texts().back(), "Ошибка экспорта данных");
  EXPECT_TRUE(Opened.empty());

  // Cancel writes nothing.
  const auto count = messages.Texts().size();
  // The count taken before Cancel must not grow.
  RunDialog(&grid, [](TNovixDBGridExportForm& form) { form.CancelButton->click(); });
  EXPECT_EQ(messages.Texts().size(), count);
}

TEST_F(ExportDialogTest, AutomaticNameIsANewPrivateFileNeverALinkPlantedThere) {
  Dataset ds = People();
  TDBGrid grid;
  grid.SetDataSet(&ds);
  backup_test::MessageRecorder messages;
  // Owner read and write bits only, with no group or other bits.
  const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;

  // Another user saw the reserved ".tmp" and put a link at the name the export will write.
  const std::string victim = Folder.Path + "/victim";
  ASSERT_TRUE(WriteWholeFileText("keep me", victim));
  std::string planted;
  RunDialog(&grid, [&](TNovixDBGridExportForm& form) {
    form.SetExportFormatIndex(1);
    planted = form.ExportFileNameEdit->text().toStdString();
    // The symlink is made at the exact automatic name, after the dialog shows that name and before
    // OK is clicked.
    fs::create_symlink(victim, planted);
    form.OkButton->click();
  });
  // The export must not write through the existing link: one failure message, nothing opened, the
  // target's text unchanged and the link still in place.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Ошибка экспорта данных"});
  EXPECT_TRUE(Opened.empty());
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, victim));
  EXPECT_EQ(text, "keep me");
  EXPECT_TRUE(fs::is_symlink(planted));

  // Without a plant: the exported file is the owner's only, and it is what opens.
  for (int format = 0; format < 3; ++format) {
    SCOPED_TRACE(format);
    std::string written;
    RunDialog(&grid, [&](TNovixDBGridExportForm& form) {
      form.SetExportFormatIndex(format);
      written = form.ExportFileNameEdit->text().toStdString();
      form.OkButton->click();
    });
    ASSERT_EQ(Opened.back(), written);
    EXPECT_EQ(fs::status(written).permissions(), privateOnly);
  }
}

}  // namespace
