// The wizard on a copy of the build's working folder exactly as the build ships it, clicked
// through like a user; then the programs' own start-up connects through the data source it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "core/QuizaCoreDataModule.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"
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
    for (const fs::path& Folder : Extra) {
      fs::remove_all(Folder, Error);
    }
    SetupEnvironment::TearDown();
  }

  // The fast path: one click on "Далее >" from the first page, as a user makes it.
  static void ClickThroughFastPath(TQuizaSetupCoreForm& Form) {
    Form.show();
    ASSERT_TRUE(Form.SetupModeInstallFastRadioButton->isChecked());
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  }

  // The full path, page by page, with the data-source mode and the shortcut boxes chosen.
  static void ClickThroughFullPath(TQuizaSetupCoreForm& Form, QRadioButton* Mode, bool Desktop) {
    Form.show();
    QTest::mouseClick(Form.UpdateMode ? Form.SetupModeUpdateFullRadioButton
                                      : Form.SetupModeInstallFullRadioButton,
                      Qt::LeftButton);
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DSNPage);
    ASSERT_TRUE(Mode->isEnabled());
    QTest::mouseClick(Mode, Qt::LeftButton);
    ASSERT_TRUE(Mode->isChecked());
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::RunPage);
    if (Form.SetupMakeDesktopLinkCheckBox->isChecked() != Desktop) {
      QTest::mouseClick(Form.SetupMakeDesktopLinkCheckBox, Qt::LeftButton);
    }
    QTest::mouseClick(Form.ButtonNext, Qt::LeftButton);
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  }

  // A second copy of the shipped folder beside the first, set up as the current install.
  fs::path SecondInstall(const std::string& Name) {
    fs::path Folder = Install.parent_path() / (Install.filename().string() + "-" + Name);
    Extra.push_back(Folder);
    CopyShippedWorkFolder(Folder);
    return Folder;
  }

  static std::string LogText(const TQuizaSetupCoreForm& Form) {
    std::string Text;
    for (const auto& Line : Form.LogLines()) {
      Text += Line + "\n";
    }
    return Text;
  }

  fs::path Install;
  std::vector<fs::path> Extra;  // further folders of the test, removed with it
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

// A line feed (or another control character) in the install folder cannot stand in the data
// source file: it is refused with a message, and nothing is written there.
TEST_F(QuizaSetupShippedFolderTest, ControlCharacterInTheInstallFolderWritesNoDataSource) {
  struct Case {
    std::string Folder;  // under the build's folder
    std::string Shown;   // as the log shows it
  };
  const std::vector<Case> Cases = {
      {"rnl\nY=1", "rnl\\nY=1"},
      {"tab\tX", "tab\\tX"},
  };
  for (const Case& C : Cases) {
    const fs::path Parent = SecondInstall(C.Folder);
    fs::rename(Parent, Parent.string() + "-x");
    fs::create_directories(Parent);
    fs::rename(Parent.string() + "-x", Parent / "inst");
    const fs::path Folder = Parent / "inst";
    InitSetupGlobals(Folder.string());
    WriteFile(Home / ".odbc.ini", "");
    TQuizaSetupCoreForm Form;
    ClickThroughFastPath(Form);

    const std::string Text = LogText(Form);
    const std::string Shown = fs::path(Install.parent_path()).string() + "/" +
                              Install.filename().string() + "-" + C.Shown + "/inst/base/base.db";
    const std::string Refused =
        "Создание невозможно: Путь к базе данных содержит перевод строки или другой "
        "управляющий символ: " +
        Shown;
    EXPECT_NE(Text.find(" * " + Refused + "\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Источник данных создан успешно"), std::string::npos) << Text;
    EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
    EXPECT_NE(S(Form.InfoAddLabel->text()).find(Refused), std::string::npos);
    // Nothing reached the data source file.
    EXPECT_EQ(ReadFile(Home / ".odbc.ini"), "") << C.Shown;
    EXPECT_FALSE(DataSourceExists("QUIZA"));
    // The log file holds the same line whole: every line of it ends with CR LF.
    const std::string Log = platform::Cp1251ToUtf8(ReadFile(Folder / "setup.log"));
    EXPECT_NE(Log.find(" * " + Refused + "\r\n"), std::string::npos) << Log;
    for (std::size_t At = Log.find('\n'); At != std::string::npos; At = Log.find('\n', At + 1)) {
      ASSERT_TRUE(At > 0 && Log[At - 1] == '\r') << Log;
    }
    // The shortcuts could not name the folder either.
    EXPECT_FALSE(DesktopLink.Exists());
  }
}

// A second install for the same account says which database the kept data source names, and
// the administrator can point it at this install.
TEST_F(QuizaSetupShippedFolderTest, SecondInstallSaysWhichDatabaseTheKeptDataSourceNames) {
  {
    TQuizaSetupCoreForm First;
    ClickThroughFastPath(First);
    ASSERT_TRUE(First.FailedSteps().empty()) << LogText(First);
  }
  const std::string FirstDatabase = (Install / "base/base.db").string();
  const fs::path Second = SecondInstall("A2");
  InitSetupGlobals(Second.string());
  const std::string SecondDatabase = (Second / "base/base.db").string();
  const std::string Kept =
      "Источник данных QUIZA указывает не на базу данных этой установки: " + FirstDatabase;
  {
    TQuizaSetupCoreForm Form;
    ASSERT_TRUE(Form.BaseModeSkipSetupRadioButton->isChecked());
    EXPECT_TRUE(
        Form.BaseModeSkipSetupLabel->text().contains(QString::fromStdString(FirstDatabase)));
    ClickThroughFastPath(Form);
    const std::string Text = LogText(Form);
    EXPECT_NE(Text.find("Соединение с базой данных не изменялось\n * " + Kept + "\n"),
              std::string::npos)
        << Text;
    EXPECT_NE(S(Form.InfoAddLabel->text()).find(Kept), std::string::npos)
        << S(Form.InfoAddLabel->text());
    EXPECT_NE(platform::Cp1251ToUtf8(ReadFile(Second / "setup.log")).find(Kept), std::string::npos);
    EXPECT_NE(ReadFile(Home / ".odbc.ini").find("Database=" + FirstDatabase + "\n"),
              std::string::npos);
  }

  // The administrator points it at this install: the single-user mode of the data-source page.
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.UpdateMode);
  ClickThroughFullPath(Form, Form.BaseModeMonoUserRadioButton, true);
  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find(" * Источник данных QUIZA указывал на: " + FirstDatabase + "\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("Источник данных создан успешно\n"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("указывает не на базу данных этой установки"), std::string::npos) << Text;
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
  const std::string Ini = ReadFile(Home / ".odbc.ini");
  EXPECT_NE(Ini.find("Database=" + SecondDatabase + "\n"), std::string::npos) << Ini;
  EXPECT_EQ(Ini.find(FirstDatabase + "\n"), std::string::npos) << Ini;

  // The programs of this install now work on its own database.
  ASSERT_TRUE(ConnectDatabase(0, "QUIZA", "", ""))
      << (Messages->Texts.empty() ? std::string() : Messages->Texts.back());
  platform::db::Query Query(QuizaMainDataModule->MainConnection, "PRAGMA database_list");
  std::string Files;
  for (auto Rows = Query.Open(); !Rows.Eof(); Rows.Next()) {
    Files += Rows.AsString("file") + "\n";
  }
  EXPECT_NE(Files.find(fs::weakly_canonical(SecondDatabase).string()), std::string::npos) << Files;
}

// The same install reached through a symbolic link knows its own shortcuts.
TEST_F(QuizaSetupShippedFolderTest, AnInstallReachedThroughALinkOwnsItsShortcuts) {
  {
    TQuizaSetupCoreForm First;
    ClickThroughFastPath(First);
    ASSERT_TRUE(DesktopLink.Exists());
  }
  const fs::path Link = Install.parent_path() / (Install.filename().string() + "-link");
  fs::create_directory_symlink(Install, Link);
  Extra.push_back(Link);
  InitSetupGlobals(Link.string());
  TQuizaSetupCoreForm Form;
  ClickThroughFullPath(Form, Form.BaseModeSkipSetupRadioButton, false);
  const std::string Text = LogText(Form);
  EXPECT_NE(Text.find("Ярлык на Рабочем столе: Удален\n"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("другой установке"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("указывает на"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("указывает не на базу данных этой установки"), std::string::npos) << Text;
  EXPECT_FALSE(fs::exists(DesktopLink.LinkPath));
  EXPECT_TRUE(Form.FailedSteps().empty()) << Text;
}

}  // namespace
