/*
 * Checks the form that lists ODBC drivers and data sources. Each test writes ini files into the
 * per-test environment and then builds a fresh TODBCInfoForm. The form reads the files when it is
 * constructed, and selecting a row fills the detail fields. Only one driver, SQLite3, is expected
 * even though neither ini file written in the first test declares it, so the environment supplies
 * that entry. The data-source list switches between user and system sources through a check box.
 */
#include "setup/ODBCInfoForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"

namespace {

using namespace setuptest;

class ODBCInfoFormTest : public SetupEnvironment {
 protected:
  // App() is called after the base set-up and before any form is constructed, so each test body
  // can create widgets straight away.
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
  }
};

TEST_F(ODBCInfoFormTest, ShowsDriversAndDataSources) {
  WriteFile(Home / ".odbc.ini", "[QUIZA]\nDriver=SQLite3\nDatabase=/x.db\n");
  WriteFile(SysIni / "odbc.ini", "[SysOne]\nDriver=SQLite3\nDatabase=/y.db\n");
  TODBCInfoForm Form;
  EXPECT_EQ(Form.windowTitle(), "ODBC Info");
  ASSERT_EQ(Form.DriverListBox->count(), 1);
  EXPECT_EQ(Form.DriverListBox->item(0)->text(), "SQLite3");
  // No row is selected after construction, so the detail fields stay empty until setCurrentRow
  // picks the driver.
  EXPECT_TRUE(Form.DriverAttrNameEdit->text().isEmpty());
  Form.DriverListBox->setCurrentRow(0);
  EXPECT_EQ(Form.DriverAttrNameEdit->text(), "SQLite3");
  EXPECT_TRUE(Form.DriverAttrListMemo->toPlainText().contains("Driver=libsqlite3odbc.so"));

  ASSERT_EQ(Form.DataSourceListBox->count(), 1);
  EXPECT_EQ(Form.DataSourceListBox->item(0)->text(), "QUIZA");
  Form.DataSourceListBox->setCurrentRow(0);
  EXPECT_EQ(Form.DataSourceDescEdit->text(), "SQLite3");
  // Switching to the system list swaps in the system ini's source and clears the description,
  // because the earlier selection no longer applies.
  Form.DataSourceListModeSystemCheckBox->setChecked(true);
  ASSERT_EQ(Form.DataSourceListBox->count(), 1);
  EXPECT_EQ(Form.DataSourceListBox->item(0)->text(), "SysOne");
  EXPECT_TRUE(Form.DataSourceDescEdit->text().isEmpty());
}

TEST_F(ODBCInfoFormTest, AFailedDriverListLeavesTheListEmpty) {
  // The SQLite3 entry is valid, but a 2100-character attribute in another section makes the whole
  // listing fail, so the form shows no drivers at all rather than a partial list.
  WriteFile(SysIni / "odbcinst.ini", std::string(SQLite3DriverEntry) +
                                         "[Long]\nDriver=x\nNote=" + std::string(2100, 'a') + "\n");
  TODBCInfoForm Form;
  EXPECT_EQ(Form.DriverListBox->count(), 0);
  EXPECT_TRUE(Form.DriverAttrListMemo->toPlainText().isEmpty());
}

}  // namespace
