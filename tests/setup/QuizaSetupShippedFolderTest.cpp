// The wizard on a copy of the build's working folder exactly as the build ships it, clicked
// through like a user; then the programs' own start-up connects through the data source it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/text/TextConvert.h"
#include "setup/ODBCCatalogue.h"
#include "setup/QuizaSetupCoreForm.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupShell.h"

namespace {

using namespace setuptest;

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

std::string S(const QString& Text) {
  return Text.toStdString();
}

class QuizaSetupShippedFolderTest : public SetupEnvironment {
 protected:
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
    // Under the build folder, so that the programs can be hard-linked instead of copied.
    Install = fs::path(QUIZA_WORKDIR).parent_path() / ("setup-install-" + Root.filename().string());
    CopyShippedWorkFolder(Install);
    InitSetupGlobals(Install.string());
  }

  void TearDown() override {
    FreeQuizaCoreDataModule();
    FreeQuizaMainDataModule();
    std::error_code Error;
    fs::remove_all(Install, Error);
    SetupEnvironment::TearDown();
  }

  // The fast path: one click on "Далее >" from the first page, as a user makes it.
  static void ClickThroughFastPath(TQuizaSetupCoreForm& Form) {
    Form.show();
    ASSERT_TRUE(Form.SetupModeInstallFastRadioButton->isChecked());
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  }

  static std::string LogText(const TQuizaSetupCoreForm& Form) {
    std::string Text;
    for (const auto& Line : Form.LogLines()) {
      Text += Line + "\n";
    }
    return Text;
  }

  fs::path Install;
};

TEST_F(QuizaSetupShippedFolderTest, FastInstallGivesADatabaseBothProgramsConnectTo) {
  ASSERT_FALSE(fs::exists(Install / "base"));
  ASSERT_FALSE(fs::exists(Install / "quiza.ini.xml"));
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  ClickThroughFastPath(Form);

  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find("Копирование начальной базы данных: Успешно\n"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Источник данных создан успешно\n"), std::string::npos) << Text;
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена");

  // The working database is private to its owner: it holds the employees' access codes.
  struct stat Status {};
  ASSERT_EQ(::stat((Install / "base/base.db").c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 0777, 0600u);

  // Quiza and QuizaServ both start with the default data source and bind the version table.
  EXPECT_TRUE(ConnectDatabase(0, "QUIZA", "", ""))
      << (Messages->Texts.empty() ? std::string() : Messages->Texts.back());
  EXPECT_TRUE(CheckCoreData());
  EXPECT_TRUE(Messages->Texts.empty());
}

// The manuals' menu items open the PDF files the build ships, with the desktop's viewer.
TEST_F(QuizaSetupShippedFolderTest, ManualMenuItemsOpenTheShippedManuals) {
  TQuizaSetupCoreForm Form;
  ClickThroughFastPath(Form);
  for (const SetupMenuItemClass* Item : {&UserManualMenuItem, &AdminManualMenuItem}) {
    ASSERT_TRUE(Item->Exists()) << Item->LinkPath;
    EXPECT_EQ(DesktopFileProblems(Item->LinkPath), "");
    const std::string Text = ReadFile(Item->LinkPath);
    EXPECT_NE(Text.find("Exec=xdg-open \""), std::string::npos) << Text;
    const std::string Manual = ReadShellLinkTarget(Item->LinkPath);
    EXPECT_EQ(fs::path(Manual).parent_path(), Install / "doc/manual");
    EXPECT_EQ(ReadFile(Manual).rfind("%PDF-", 0), 0u) << Manual;
  }
  EXPECT_TRUE(fs::exists("/usr/bin/xdg-open"));
}

TEST_F(QuizaSetupShippedFolderTest, FailedCopyWritesNoDataSourceAndSaysSo) {
  WriteFile(Install / "base", "not a folder");
  TQuizaSetupCoreForm Form;
  ClickThroughFastPath(Form);

  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find("Копирование начальной базы данных: Ошибка копирования\n"), std::string::npos)
      << Text;
  EXPECT_NE(Text.find(" * Создание невозможно: Не найдена рабочая база данных " +
                      (Install / "base/base.db").string()),
            std::string::npos)
      << Text;
  EXPECT_EQ(Text.find("Источник данных создан успешно"), std::string::npos) << Text;
  EXPECT_NE(Text.find(" : Программа установки завершена с ошибками\n"), std::string::npos) << Text;
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  EXPECT_EQ(ReadFile(Home / ".odbc.ini").find("QUIZA"), std::string::npos);

  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
  const std::string Done = S(Form.InfoAddLabel->text());
  EXPECT_NE(Done.find("Копирование начальной базы данных: Ошибка копирования"), std::string::npos)
      << Done;
  EXPECT_NE(Done.find("Для работы системы необходим источник данных QUIZA"), std::string::npos)
      << Done;
  // The log file says the same.
  EXPECT_NE(platform::Cp1251ToUtf8(ReadFile(Install / "setup.log")).find("Ошибка копирования"),
            std::string::npos);
}

}  // namespace
