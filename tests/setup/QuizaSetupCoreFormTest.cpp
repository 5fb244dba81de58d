// The wizard off screen: pages, choices and the whole run into a temporary install folder.
#include "setup/QuizaSetupCoreForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QXmlStreamReader>

#include "QuizaVersion.h"
#include "SetupTestSupport.h"
#include "SetupUiTestSupport.h"
#include "platform/text/TextConvert.h"
#include "setup/NetworkLoginForm.h"
#include "setup/ODBCCatalogue.h"
#include "setup/SetupGlobals.h"

namespace {

using namespace setuptest;

// The variable exists only so the ApplicationEnvironment is registered at static initialisation;
// gtest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Qt's toStdString gives UTF-8, so the Cyrillic texts compare directly with the UTF-8 string
// literals and print readably in failure messages.
std::string S(const QString& Text) {
  return Text.toStdString();
}

class QuizaSetupCoreFormTest : public SetupEnvironment {
 protected:
  // Each test gets its own install folder, and the setup globals point at it before the first form
  // is built; tests that move to another folder call InitSetupGlobals again before constructing
  // the next form.
  void SetUp() override {
    SetupEnvironment::SetUp();
    App();
    Install = MakeInstallFolder();
    InitSetupGlobals(Install.string());
  }

  // The log file is read back through Cp1251ToUtf8 so its bytes can be compared with the UTF-8
  // memo lines.
  std::string LogFileText() { return platform::Cp1251ToUtf8(ReadFile(Install / "setup.log")); }

  // Matches a whole line only, so an expected line must include any leading " * " marker the log
  // puts in front.
  static bool LogHas(const TQuizaSetupCoreForm& Form, const std::string& Line) {
    for (const auto& L : Form.LogLines()) {
      if (L == Line)
        return true;
    }
    return false;
  }

  // Joins the memo lines with "\n", both for substring searches across the log and as a readable
  // failure message.
  static std::string LogText(const TQuizaSetupCoreForm& Form) {
    std::string Text;
    for (const auto& L : Form.LogLines())
      Text += L + "\n";
    return Text;
  }

  // The installer stand-in: registers the SQLite3 driver in the private driver list.
  void MakeDriverInstaller(bool Executable) {
    // The script appends SQLite3DriverEntry to odbcinst.ini in $ODBCSYSINI, so a run that starts
    // it finds the driver registered afterwards; the entry is quoted in single quotes and passed
    // to printf '%s', so its text is written as is.
    fs::path Installer = DriverInstallerPath;
    WriteFile(Installer, "#!/bin/sh\nprintf '%s' '" + std::string(SQLite3DriverEntry) +
                             "' >> \"$ODBCSYSINI/odbcinst.ini\"\n");
    // With only owner_read the file cannot be executed, so the wizard's attempt to start it fails;
    // owner_all lets it run.
    fs::permissions(Installer, Executable ? fs::perms::owner_all : fs::perms::owner_read);
  }

  fs::path Install;
};

TEST_F(QuizaSetupCoreFormTest, FullInstallThroughEveryPage) {
  TQuizaSetupCoreForm Form;
  EXPECT_EQ(S(Form.windowTitle()), "Установка системы ZolvTest");
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::LogoPage);
  EXPECT_FALSE(Form.ButtonPrev->isEnabled());
  // The ODBC admin button is not part of the logo page, so it must not be visible at the start.
  EXPECT_FALSE(Form.ODBCAdminButton->isVisibleTo(&Form));
  EXPECT_EQ(S(Form.VerLabel->text()), std::string("Версия ") + QUIZA_VERSION + ".0");
  EXPECT_TRUE(Form.SetupModeInstallPanel->isVisibleTo(&Form));
  EXPECT_FALSE(Form.SetupModeUpdatePanel->isVisibleTo(&Form));
  EXPECT_EQ(S(Form.SetupModeGroupBox->title()), " Тип установки ");
  EXPECT_TRUE(Form.SetupModeInstallFastRadioButton->isChecked());

  // Data source page: the local mode is ready, the network mode needs the PostgreSQL driver.
  EXPECT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  // The default environment has no PostgreSQL driver, so the network mode starts disabled; the
  // network-mode test enables it by adding PostgreSQLDriverEntry.
  EXPECT_FALSE(Form.BaseModeMultiUserRadioButton->isEnabled());
  EXPECT_TRUE(Form.BaseModeMonoUserLabel->isEnabled());
  EXPECT_FALSE(Form.BaseModeSkipSetupLabel->isEnabled());
  EXPECT_EQ(S(Form.BaseModeSkipSetupRadioButton->text()),
            "Настроить ODBC источник данных самостоятельно (ручная настройка)");
  EXPECT_TRUE(Form.BaseSignLabel->text().contains("'QUIZA'"));
  EXPECT_EQ(S(Form.BaseInfoDataSourceSignLabel->text()), "ODBC источник данных QUIZA");
  EXPECT_EQ(S(Form.BaseInfoDataSourceLabel->text()), "Не найден, будет создан (локальный)");
  EXPECT_EQ(S(Form.BaseInfoDriverLabel->text()), "Установлен");
  EXPECT_EQ(S(Form.BaseInfoServerLabel->text()), "Не установлен");

  // Shortcut page: desktop and group on, no autostart in the local mode.
  EXPECT_TRUE(Form.SetupMakeDesktopLinkCheckBox->isChecked());
  EXPECT_TRUE(Form.SetupMakeProgramsGroupCheckBox->isChecked());
  EXPECT_TRUE(Form.SetupMakeProgramsGroupCheckBox->text().endsWith(
      QString::fromUtf8("->ZolvTest система тестирования")));
  EXPECT_FALSE(Form.SetupMakeServAutoLinkCheckBox->isChecked());
  EXPECT_FALSE(Form.SetupMakeServAutoLinkCheckBox->isEnabled());
  EXPECT_FALSE(Form.SetupMakeServStartupTextLabel->isEnabled());

  // Choosing the full install makes Next step through each page; with the default fast install a
  // single Next runs everything and lands on Done.
  Form.SetupModeInstallFullRadioButton->click();
  Form.ButtonNext->click();
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DSNPage);
  EXPECT_TRUE(Form.ButtonPrev->isEnabled());
  Form.ButtonNext->click();
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::RunPage);
  // The driver is installed: the driver page is passed over.
  Form.ButtonNext->click();
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  EXPECT_EQ(S(Form.ButtonNext->text()), "Готово");
  EXPECT_FALSE(Form.ButtonPrev->isEnabled());
  // A clean run raises no message box at all.
  EXPECT_TRUE(Messages->Texts.empty());

  // The database, the data source and the shortcuts are in place.
  EXPECT_TRUE(fs::exists(Install / "base/base.db"));
  EXPECT_TRUE(DataSourceExists("QUIZA"));
  // The user ini must name this install's database file, which shows the data source was written
  // for this folder.
  EXPECT_NE(ReadFile(Home / ".odbc.ini").find((Install / "base/base.db").string()),
            std::string::npos);
  EXPECT_EQ(DesktopFileProblems(DesktopLink.LinkPath), "");
  EXPECT_NE(ReadFile(DesktopLink.LinkPath).find("Exec=\"" + (Install / "Quiza").string() + "\"\n"),
            std::string::npos);
  for (const SetupMenuItemClass* Item :
       {&BackOfficeMenuItem, &ServerMenuItem, &UserManualMenuItem, &AdminManualMenuItem}) {
    EXPECT_EQ(DesktopFileProblems(Item->LinkPath), "") << Item->LinkPath;
  }
  // The autostart box is off and disabled in the local mode, so no autostart shortcut may appear.
  EXPECT_FALSE(ServerAutoRunLink.Exists());

  const std::vector<std::string> Expected = {
      "",
      "Копирование начальной базы данных: Успешно",
      "Ярлык на Рабочем столе: Создан",
      "Ярлык автозапуска сервера: Отсутствует",
      "Рабочая группа Программы->ZolvTest система тестирования: Создана",
      "Пункт меню для приложения: Создан",
      "Пункт меню для сервера: Создан",
      "Пункт рук. пользователя: Создан",
      "Пункт рук. администратора: Создан",
      "Создание локального источника данных QUIZA",
      " * ПРИМЕЧАНИЕ:"};
  const auto& Log = Form.LogLines();
  // Requiring more than Expected.size() + 1 lines keeps the slice below in range and makes sure
  // Log.size() - 2 is a valid index.
  ASSERT_GT(Log.size(), Expected.size() + 1);
  EXPECT_NE(Log[0].find(" : Установка системы"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(Log.begin() + 1, Log.begin() + 1 + Expected.size()), Expected);
  EXPECT_TRUE(LogHas(Form, "Источник данных создан успешно")) << LogText(Form);
  EXPECT_TRUE(LogHas(Form, "Для работы будет использован источник данных QUIZA"));
  // The second-last line carries the end stamp; the last line is not checked.
  EXPECT_NE(Log[Log.size() - 2].find(" : Программа установки завершена"), std::string::npos);
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена");
  EXPECT_EQ(S(Form.InfoAddLabel->text()),
            "Локальный (однопользовательский/однозадачный) режим работы с базой данных");

  // The log file holds the memo, line by line with CR LF.
  std::string Memo;
  for (const auto& Line : Log)
    Memo += Line + "\r\n";
  // The file holds each memo line followed by CR LF, including the last one.
  EXPECT_EQ(LogFileText(), Memo);
  // The memo's plain text has no final newline, so one is added before comparing with the
  // "\n"-joined lines.
  EXPECT_EQ(S(Form.LogMemo->toPlainText()) + "\n", [&] {
    std::string T;
    for (const auto& Line : Log)
      T += Line + "\n";
    return T;
  }());

  // "Готово" closes without a question.
  Form.ButtonNext->click();
  // On the Done page the Next button reads "Готово" and accepts the dialog.
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_TRUE(Messages->Texts.empty());
}

TEST_F(QuizaSetupCoreFormTest, SecondRunIsAnUpdateThatKeepsTheDatabase) {
  {
    // The first form lives in its own block, so it is destroyed before the second form looks at
    // the install folder.
    TQuizaSetupCoreForm First;
    First.ButtonNext->click();  // fast install: one click to Done
    ASSERT_EQ(First.PageIndex(), TQuizaSetupCoreForm::DonePage);
  }
  // Overwriting the database with a marker shows later whether the update copied the initial
  // database over it.
  WriteFile(Install / "base/base.db", "working data");
  // The first run's log size is kept to prove that the second run appends to the file instead of
  // replacing it.
  const std::size_t FirstLogSize = ReadFile(Install / "setup.log").size();

  TQuizaSetupCoreForm Form;
  EXPECT_EQ(S(Form.windowTitle()), "Обновление системы ZolvTest");
  EXPECT_TRUE(Form.SetupModeUpdatePanel->isVisibleTo(&Form));
  EXPECT_FALSE(Form.SetupModeInstallPanel->isVisibleTo(&Form));
  EXPECT_EQ(S(Form.SetupModeGroupBox->title()), " Обновление/изменение параметров ");
  // The data source exists: only the third choice, to keep it.
  EXPECT_TRUE(Form.BaseModeSkipSetupRadioButton->isChecked());
  EXPECT_FALSE(Form.BaseModeMonoUserRadioButton->isEnabled());
  EXPECT_FALSE(Form.BaseModeMultiUserRadioButton->isEnabled());
  EXPECT_EQ(S(Form.BaseModeSkipSetupRadioButton->text()),
            "Использовать существующий источник данных (не вносить изменений)");
  EXPECT_EQ(S(Form.BaseInfoDataSourceLabel->text()), "Существует");
  // The boxes mirror the shortcuts found.
  EXPECT_TRUE(Form.SetupMakeDesktopLinkCheckBox->isChecked());
  EXPECT_TRUE(Form.SetupMakeProgramsGroupCheckBox->isChecked());
  EXPECT_FALSE(Form.SetupMakeServAutoLinkCheckBox->isChecked());

  // The full update makes the next two clicks go through the data source page to the run page,
  // where the shortcut boxes can be changed.
  Form.SetupModeUpdateFullRadioButton->click();
  Form.ButtonNext->click();
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::RunPage);
  Form.SetupMakeDesktopLinkCheckBox->setChecked(false);
  Form.SetupMakeProgramsGroupCheckBox->setChecked(false);
  Form.SetupMakeServAutoLinkCheckBox->setChecked(true);
  // The autostart caption follows its check box, whatever the data source mode.
  EXPECT_TRUE(Form.SetupMakeServStartupTextLabel->isEnabled());
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);

  EXPECT_EQ(ReadFile(Install / "base/base.db"), "working data");
  const std::string Text = LogText(Form);
  // An update keeps the database, so no copy line is logged at all.
  EXPECT_EQ(Text.find("Копирование"), std::string::npos) << Text;
  EXPECT_TRUE(LogHas(Form, "Ярлык на Рабочем столе: Удален"));
  EXPECT_FALSE(DesktopLink.Exists());
  EXPECT_TRUE(LogHas(Form, "Ярлык автозапуска сервера: Создан"));
  EXPECT_EQ(DesktopFileProblems(ServerAutoRunLink.LinkPath), "");
  // The cleared group box leaves the group and its items alone, unlogged.
  EXPECT_TRUE(ProgramsGroup.Exists());
  EXPECT_TRUE(BackOfficeMenuItem.Exists());
  EXPECT_EQ(Text.find("Пункт меню"), std::string::npos);
  EXPECT_TRUE(LogHas(Form, "Соединение с базой данных не изменялось"));
  EXPECT_TRUE(LogHas(Form, "Для работы будет использован источник данных QUIZA"));
  EXPECT_NE(Form.LogLines()[0].find(" : Обновление системы"), std::string::npos);
  EXPECT_TRUE(Form.InfoAddLabel->text().isEmpty());

  // The log file grew by this run, appended after the first one.
  std::string All = LogFileText();
  EXPECT_GT(ReadFile(Install / "setup.log").size(), FirstLogSize);
  EXPECT_NE(All.find(" : Программа установки завершена"), std::string::npos);
  // The update's end line appears after the install's end line, so the second run was appended.
  EXPECT_GT(All.find(" : Программа обновления завершена"),
            All.find(" : Программа установки завершена"));

  // A desktop box cleared with no shortcut logs that none was there.
  TQuizaSetupCoreForm Third;
  // The third form reads the shortcuts the second run left: the desktop link was removed, so its
  // box starts cleared; the autostart link was created, so its box starts checked.
  EXPECT_FALSE(Third.SetupMakeDesktopLinkCheckBox->isChecked());
  EXPECT_TRUE(Third.SetupMakeServAutoLinkCheckBox->isChecked());
  Third.ButtonNext->click();
  EXPECT_TRUE(LogHas(Third, "Ярлык на Рабочем столе: Отсутствует"));
  EXPECT_TRUE(LogHas(Third, "Ярлык автозапуска сервера: Сохранен без изменений"));
}

TEST_F(QuizaSetupCoreFormTest, MissingDriverIsInstalledOnTheDriverPage) {
  // An empty odbcinst.ini removes the SQLite3 driver from the environment, so the wizard must
  // install it before creating the data source.
  WriteFile(SysIni / "odbcinst.ini", "");
  MakeDriverInstaller(true);
  TQuizaSetupCoreForm Form;
  // An executable installer is present, so the local mode stays on offer and is chosen, and the
  // driver row announces the coming install.
  EXPECT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  EXPECT_EQ(S(Form.BaseInfoDriverLabel->text()), "Не найден, будут установлены");
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  // The form is enabled again once the installer has finished.
  EXPECT_TRUE(Form.isEnabled());
  const std::string Text = LogText(Form);
  // The driver-install header is the first log line, so the driver step runs and logs before the
  // main installation section.
  EXPECT_NE(Form.LogLines()[0].find(" : Установка ODBC драйвера"), std::string::npos);
  EXPECT_TRUE(LogHas(Form, "Установка запущена")) << Text;
  EXPECT_TRUE(LogHas(Form, "Драйвер успешно установлен")) << Text;
  EXPECT_NE(Text.find(" : Установка ODBC драйвера успешно завершена"), std::string::npos);
  EXPECT_TRUE(LogHas(Form, "Источник данных создан успешно")) << Text;
  EXPECT_TRUE(Messages->Texts.empty());
}

// The installer exists but cannot be executed, so starting it fails; the run still goes on to Done
// and writes its log file.
TEST_F(QuizaSetupCoreFormTest, InstallerThatCannotStartIsLoggedAndTheRunGoesOn) {
  WriteFile(SysIni / "odbcinst.ini", "");
  MakeDriverInstaller(false);
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  const std::string Text = LogText(Form);
  EXPECT_TRUE(LogHas(Form, "Неуспешный запуск установки, код ошибки:13")) << Text;
  EXPECT_NE(Text.find(" : Установка ODBC драйвера неуспешна"), std::string::npos);
  // Without the driver the data source cannot be created, which is logged as a second failed step.
  EXPECT_TRUE(LogHas(Form, " * Создание невозможно: Не найден ODBC драйвер")) << Text;
  EXPECT_TRUE(LogHas(Form, "Для работы системы необходим источник данных QUIZA"));
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0],
            "Ошибка запуска программы инсталляции ODBC драйверов\n"
            "Автоматическое создание источника данных невозможно\n\nКод ошибки:13");
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
  // The info label gathers the failure lines without their " * " marker.
  EXPECT_EQ(S(Form.InfoAddLabel->text()),
            "Для работы системы необходим источник данных QUIZA\n"
            "Неуспешный запуск установки, код ошибки:13\n"
            "Создание невозможно: Не найден ODBC драйвер");
  EXPECT_TRUE(fs::exists(Install / "setup.log"));
}

TEST_F(QuizaSetupCoreFormTest, FailedInstallerLogsItsOwnExitStatus) {
  struct Case {
    std::string Script;
    int Status;
  };
  // "exit 0" still counts as a failure because no driver was registered, and the form logs status
  // 0; the killed shell is expected to be logged as 128 plus the signal number, 137.
  const std::vector<Case> Cases = {
      {"exit 3", 3},
      {"exit 0", 0},  // ended well but registered no driver
      {"kill -9 $$", 128 + 9},
  };
  for (const Case& C : Cases) {
    // Each case starts with no registered driver, a new installer script and an empty message
    // list, so the messages counted belong to that case only.
    WriteFile(SysIni / "odbcinst.ini", "");
    WriteFile(DriverInstallerPath, "#!/bin/sh\n" + C.Script + "\n");
    fs::permissions(DriverInstallerPath, fs::perms::owner_all);
    Messages->Texts.clear();
    TQuizaSetupCoreForm Form;
    Form.ButtonNext->click();
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
    const std::string Text = LogText(Form);
    EXPECT_TRUE(LogHas(Form, "Установка запущена")) << Text;
    EXPECT_TRUE(
        LogHas(Form, "Неуспешная установка ODBC драйвера, код ошибки:" + std::to_string(C.Status)))
        << C.Script << "\n"
        << Text;
    ASSERT_EQ(Messages->Texts.size(), 1u) << C.Script;
    // A script that starts but fails gives a message without an error code, unlike an installer
    // that cannot start.
    EXPECT_EQ(Messages->Texts[0],
              "Ошибка выполнения программы инсталляции ODBC драйверов\n"
              "Автоматическое создание источника данных невозможно\n");
  }
}

TEST_F(QuizaSetupCoreFormTest, WithoutDriverOrInstallerOnlyManualSetupRemains) {
  // With no driver and no installer, neither automatic mode can work, so only manual setup is left
  // selected; the autostart box is enabled here, unlike in the local mode.
  WriteFile(SysIni / "odbcinst.ini", "");
  TQuizaSetupCoreForm Form;
  EXPECT_FALSE(Form.BaseModeMonoUserRadioButton->isEnabled());
  EXPECT_FALSE(Form.BaseModeMultiUserRadioButton->isEnabled());
  EXPECT_TRUE(Form.BaseModeSkipSetupRadioButton->isChecked());
  EXPECT_TRUE(Form.SetupMakeServAutoLinkCheckBox->isEnabled());
  EXPECT_EQ(S(Form.BaseInfoDataSourceLabel->text()), "Не найден (необходима ручная настройка)");
  EXPECT_EQ(S(Form.BaseInfoDriverLabel->text()), "Не установлен");
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  EXPECT_TRUE(LogHas(Form, "Соединение с базой данных не настраивалось"));
  EXPECT_TRUE(LogHas(Form, "Для работы системы необходим источник данных QUIZA"));
  EXPECT_FALSE(DataSourceExists("QUIZA"));
}

TEST_F(QuizaSetupCoreFormTest, DataSourceCreatedMeanwhileIsSkipped) {
  // The data source is written after the form is built but before Next, so the run checks again
  // before writing, skips creation and leaves the other database path in place.
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  WriteFile(Home / ".odbc.ini", "[QUIZA]\nDriver=SQLite3\nDatabase=/elsewhere.db\n");
  Form.ButtonNext->click();
  EXPECT_TRUE(LogHas(Form, " * Операция пропущена: Источник данных уже существует"));
  EXPECT_TRUE(LogHas(Form, "Для работы будет использован источник данных QUIZA"));
  EXPECT_NE(ReadFile(Home / ".odbc.ini").find("/elsewhere.db"), std::string::npos);
  // The info label warns that the kept data source points at another database.
  EXPECT_EQ(S(Form.InfoAddLabel->text()),
            "Источник данных QUIZA указывает не на базу данных этой установки: /elsewhere.db");
}

TEST_F(QuizaSetupCoreFormTest, NetworkModeIsOfferedWithThePostgreSQLDriver) {
  {
    TQuizaSetupCoreForm Form;
    EXPECT_FALSE(Form.BaseModeMultiUserRadioButton->isEnabled());
    EXPECT_EQ(S(Form.BaseInfoServerLabel->text()), "Не установлен");
  }
  WriteFile(SysIni / "odbcinst.ini",
            std::string(SQLite3DriverEntry) + "\n" + PostgreSQLDriverEntry);
  TQuizaSetupCoreForm Form;
  EXPECT_TRUE(Form.BaseModeMultiUserRadioButton->isEnabled());
  EXPECT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  EXPECT_EQ(S(Form.BaseInfoServerSignLabel->text()), "ODBC драйвер PostgreSQL");
  EXPECT_EQ(S(Form.BaseInfoServerLabel->text()), "Установлен");
  // The server fields are enabled only once the network mode is chosen.
  EXPECT_FALSE(Form.BaseServerGroupBox->isEnabled());
  Form.BaseModeMultiUserRadioButton->click();
  EXPECT_TRUE(Form.BaseModeMultiUserLabel->isEnabled());
  EXPECT_FALSE(Form.BaseModeMonoUserLabel->isEnabled());
  EXPECT_TRUE(Form.BaseServerGroupBox->isEnabled());
  EXPECT_TRUE(Form.SetupMakeServAutoLinkCheckBox->isEnabled());
  EXPECT_EQ(S(Form.BaseInfoDataSourceLabel->text()), "Не найден, будет создан (сетевой)");

  // A port that is no port number, confirmed in the login dialog, writes nothing.
  Form.BaseServerPortEdit->setText("54x2");
  bool Asked = false;
  // The handler must be registered before the click that opens the login dialog; it checks the
  // port it was given, fills a user and confirms.
  WhenDialogOpens<TNetworkLoginForm>([&Asked](TNetworkLoginForm& Dialog) {
    Asked = S(Dialog.PortEdit->text()) == "54x2";
    Dialog.UserEdit->setText("quiza");
    Dialog.OkButton->click();
  });
  Form.ButtonNext->click();
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(LogHas(Form, "Создание сетевого источника данных QUIZA"));
  EXPECT_TRUE(LogHas(Form, " * Создание невозможно: Неверно указаны сервер, порт или база данных"))
      << LogText(Form);
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  EXPECT_EQ(S(Form.InfoLabel->text()), "Программа завершена с ошибками");
}

TEST_F(QuizaSetupCoreFormTest, OracleModelAsksForDetails) {
  // Setting the database model to Oracle in DbIniPath before construction changes the title and
  // removes both local and fast-install choices.
  WriteFile(DbIniPath, "QuizaDataBaseModel = Oracle");
  TQuizaSetupCoreForm Form;
  EXPECT_EQ(S(Form.windowTitle()), "Установка системы ZolvTest (ODBC+ORACLE)");
  EXPECT_TRUE(Form.OracleModel);
  EXPECT_FALSE(Form.BaseModeMonoUserRadioButton->isEnabled());
  EXPECT_FALSE(Form.SetupModeInstallFastRadioButton->isEnabled());
  EXPECT_TRUE(Form.SetupModeInstallFullRadioButton->isChecked());
  EXPECT_TRUE(Form.SetupModeUpdateFullRadioButton->isChecked());
  // Rows of a page not shown: hidden is what counts.
  EXPECT_TRUE(Form.BaseInfoDriverLabel->isHidden());
  EXPECT_TRUE(Form.BaseInfoServerSignLabel->isHidden());
  EXPECT_FALSE(Form.BaseInfoDataSourceLabel->isHidden());
  // With the fast install disabled, Next stops at the data source page instead of running.
  Form.ButtonNext->click();
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DSNPage);
}

TEST_F(QuizaSetupCoreFormTest, LeavingAsksExceptOnTheDonePage) {
  TQuizaSetupCoreForm Form;
  // The form is shown so that isVisible can tell whether Exit closed it.
  Form.show();
  Form.SetupModeInstallFullRadioButton->click();
  Form.ButtonNext->click();
  Form.ButtonPrev->click();
  EXPECT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::LogoPage);
  EXPECT_FALSE(Form.ButtonPrev->isEnabled());

  // The canned answer No keeps the wizard open after the question.
  Messages->Answer = platform::MessageResult::No;
  Form.ButtonExit->click();
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0],
            "Вы действительно хотите прервать инсталляцию ?\n\n\tВНИМАНИЕ:\n"
            "\tв случае прерывания инсталяции\n\tработоспособность программы\n"
            "\tможет быть нарушена\n");
  EXPECT_TRUE(Form.isVisible());
  Messages->Answer = platform::MessageResult::Yes;
  Form.ButtonExit->click();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  // Leaving before the run writes no log file.
  EXPECT_FALSE(fs::exists(Install / "setup.log"));

  TQuizaSetupCoreForm Done;
  Done.show();
  Done.ButtonNext->click();
  ASSERT_EQ(Done.PageIndex(), TQuizaSetupCoreForm::DonePage);
  Done.ButtonExit->click();
  EXPECT_FALSE(Done.isVisible());
  // The Done page closes without a question, so the count stays at the two questions raised by the
  // first form.
  EXPECT_EQ(Messages->Texts.size(), 2u);
}

TEST_F(QuizaSetupCoreFormTest, UnwritableLogShowsTheErrorAndTheWizardEnds) {
  // A directory at the log's path makes opening the log file fail; the error is shown once with
  // the path, and the wizard still reaches Done and accepts.
  fs::create_directories(Install / "setup.log");  // no file can be opened there
  TQuizaSetupCoreForm Form;
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0],
            "Ошибка записи файла журнала инсталляции\n" + (Install / "setup.log").string());
  Form.ButtonNext->click();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

// Every text the wizard shows or logs, in every mode, names places that exist on Linux.
TEST_F(QuizaSetupCoreFormTest, TextsNameNoWindowsPlaces) {
  const std::vector<std::string> WindowsPlaces = {
      "Windows",  "Панель управления", "Пуск->",    "Мой компьютер",
      "Firebird", "Interbase",         "InterBase", "[OK]"};
  // Both drivers are registered, so all three data source modes can be chosen and their texts are
  // checked.
  WriteFile(SysIni / "odbcinst.ini",
            std::string(SQLite3DriverEntry) + "\n" + PostgreSQLDriverEntry);
  // Collects every label, button text, group title and the window title of a widget tree.
  auto ShownTexts = [](QWidget& Form) {
    std::vector<std::string> Texts;
    for (QLabel* Label : Form.findChildren<QLabel*>()) {
      Texts.push_back(S(Label->text()));
    }
    for (QAbstractButton* Button : Form.findChildren<QAbstractButton*>()) {
      Texts.push_back(S(Button->text()));
    }
    for (QGroupBox* Box : Form.findChildren<QGroupBox*>()) {
      Texts.push_back(S(Box->title()));
    }
    Texts.push_back(S(Form.windowTitle()));
    return Texts;
  };
  // Each pass builds a new form and goes through the pages with one data source mode, chosen
  // through a pointer to member.
  for (QRadioButton* TQuizaSetupCoreForm::*Mode :
       {&TQuizaSetupCoreForm::BaseModeMonoUserRadioButton,
        &TQuizaSetupCoreForm::BaseModeMultiUserRadioButton,
        &TQuizaSetupCoreForm::BaseModeSkipSetupRadioButton}) {
    TQuizaSetupCoreForm Form;
    Form.SetupModeInstallFullRadioButton->click();
    Form.ButtonNext->click();
    (Form.*Mode)->click();
    Form.ButtonNext->click();
    // The network mode's login dialog: its texts are checked, then it is closed.
    std::vector<std::string> DialogTexts;
    // Only the network mode opens the login dialog during the run, so the handler is registered
    // just for that mode and before the click that starts the run.
    if (Mode == &TQuizaSetupCoreForm::BaseModeMultiUserRadioButton) {
      WhenDialogOpens<TNetworkLoginForm>([&](TNetworkLoginForm& Dialog) {
        DialogTexts = ShownTexts(Dialog);
        Dialog.CancelButton->click();
      });
    }
    Form.ButtonNext->click();
    ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
    // ODBCAdminButtonClick is called directly, so any message it raises is added to the checked
    // texts as well.
    Form.ODBCAdminButtonClick();
    std::vector<std::string> Texts = ShownTexts(Form);
    Texts.insert(Texts.end(), Form.LogLines().begin(), Form.LogLines().end());
    Texts.insert(Texts.end(), Messages->Texts.begin(), Messages->Texts.end());
    EXPECT_EQ(DialogTexts.empty(), Mode != &TQuizaSetupCoreForm::BaseModeMultiUserRadioButton);
    Texts.insert(Texts.end(), DialogTexts.begin(), DialogTexts.end());
    for (const std::string& Text : Texts) {
      for (const std::string& Place : WindowsPlaces) {
        // The login dialog has the button its hint names.
        if (Place == "[OK]" && !DialogTexts.empty() &&
            Text == "Укажите параметры источника и нажмите [OK]") {
          continue;
        }
        EXPECT_EQ(Text.find(Place), std::string::npos) << Place << " in: " << Text;
      }
    }
    // Removing the log and emptying the user ini makes the next pass a fresh install with no data
    // source.
    fs::remove(Install / "setup.log");
    WriteFile(Home / ".odbc.ini", "");
  }
  // The page-0 captions show no "&" of the design.
  TQuizaSetupCoreForm Form;
  // Only plain-text labels are checked, because there an ampersand is shown literally.
  for (QLabel* Label : Form.LogoTabSheet->findChildren<QLabel*>()) {
    EXPECT_FALSE(Label->text().contains('&') && Label->textFormat() == Qt::PlainText)
        << S(Label->text());
  }
}

// The driver manager opens a data source whatever the case of its section name: one that exists
// under another case is the system's data source, kept as it is.
TEST_F(QuizaSetupCoreFormTest, ExistingDataSourceInAnyCaseIsKept) {
  struct Case {
    const char* Name;
    fs::path File;
    std::string Section;
  };
  const std::vector<Case> Cases = {
      {"user, lower case", Home / ".odbc.ini", "[quiza]"},
      {"user, mixed case", Home / ".odbc.ini", "[Quiza]"},
      {"system, lower case", SysIni / "odbc.ini", "[quiza]"},
  };
  for (const Case& C : Cases) {
    // Both ini files and the log are reset, so each case sees a fresh install with a single data
    // source in one file.
    WriteFile(Home / ".odbc.ini", "");
    WriteFile(SysIni / "odbc.ini", "");
    fs::remove(Install / "setup.log");
    // The extra Own=1 key lets the byte-for-byte comparison show that the file was not rewritten.
    const std::string Ini = C.Section + "\nDriver=SQLite3\nDatabase=/mine.db\nOwn=1\n";
    WriteFile(C.File, Ini);
    TQuizaSetupCoreForm Form;
    EXPECT_TRUE(Form.BaseModeSkipSetupRadioButton->isChecked()) << C.Name;
    // It names another database: the single-user mode could point it at this install's.
    EXPECT_TRUE(Form.BaseModeMonoUserRadioButton->isEnabled()) << C.Name;
    EXPECT_FALSE(Form.BaseModeMultiUserRadioButton->isEnabled()) << C.Name;
    EXPECT_EQ(S(Form.BaseModeSkipSetupRadioButton->text()),
              "Использовать существующий источник данных (не вносить изменений)")
        << C.Name;
    Form.ButtonNext->click();
    EXPECT_TRUE(LogHas(Form, "Соединение с базой данных не изменялось")) << C.Name;
    EXPECT_EQ(ReadFile(C.File), Ini) << C.Name;
  }

  // One that appears while the wizard is open is kept too.
  WriteFile(SysIni / "odbc.ini", "");
  WriteFile(Home / ".odbc.ini", "");
  fs::remove(Install / "setup.log");
  TQuizaSetupCoreForm Form;
  ASSERT_TRUE(Form.BaseModeMonoUserRadioButton->isChecked());
  const std::string Ini = "[quiza]\nDriver=SQLite3\nDatabase=/mine.db\n";
  WriteFile(Home / ".odbc.ini", Ini);
  Form.ButtonNext->click();
  EXPECT_TRUE(LogHas(Form, " * Операция пропущена: Источник данных уже существует"));
  EXPECT_EQ(ReadFile(Home / ".odbc.ini"), Ini);
}

// A path the driver manager would read back cut is refused before anything is written.
TEST_F(QuizaSetupCoreFormTest, DatabasePathOverTheIniLineLimitIsRefused) {
  // The limit counts the "Database=" prefix of the ini line, so the path itself may use the rest
  // of ODBCIniMaxLineLength.
  const std::size_t Limit = ODBCIniMaxLineLength - std::string("Database=").size();
  // One length below, at and above the limit: only the last one must be refused.
  for (std::size_t Length : {Limit - 1, Limit, Limit + 1}) {
    WriteFile(Home / ".odbc.ini", "");
    // An install folder whose database path has exactly Length bytes.
    const std::string Tail = "/base/base.db";
    std::string Folder = (Root / "i").string();
    // Each step appends "/" plus Part characters, that is Part + 1 bytes. If at most 201 bytes are
    // left, one name fills them exactly. With 202 left, a 200-character name would leave 1 byte,
    // too few for "/" and a name, so 199 leaves 2 for a final one-character name. For example, 403
    // left gives 201 bytes, then 200 more, then 2 more.
    while (Folder.size() + Tail.size() < Length) {
      std::size_t Left = Length - Tail.size() - Folder.size();
      std::size_t Part = Left <= 201 ? Left - 1 : (Left == 202 ? 199 : 200);
      Folder += "/" + std::string(Part, 'd');
    }
    ASSERT_EQ(Folder.size() + Tail.size(), Length);
    // A new install folder is created at the deep path, and the globals are pointed at it before
    // the form reads them.
    fs::path Deep = MakeInstallFolder(true, Folder);
    InitSetupGlobals(Deep.string());
    TQuizaSetupCoreForm Form;
    Form.ButtonNext->click();
    const bool Fits = Length <= Limit;
    EXPECT_EQ(DataSourceExists("QUIZA"), Fits) << Length;
    EXPECT_EQ(LogHas(Form, "Источник данных создан успешно"), Fits) << Length << LogText(Form);
    const std::string Refused =
        " * Создание невозможно: Путь к базе данных длиннее, чем "
        "допускает файл unixODBC (" +
        std::to_string(Length) + " байт, не более " + std::to_string(Limit) + "): " + Folder + Tail;
    EXPECT_EQ(LogHas(Form, Refused), !Fits) << Length << LogText(Form);
    // A refused path is the run's only failed step, and a path that fits leaves no failed step.
    EXPECT_EQ(Form.FailedSteps().empty(), Fits) << Length;
  }
}

// At its default size the wizard shows every text of every page whole, and it can be resized.
TEST_F(QuizaSetupCoreFormTest, EveryTextIsVisibleAtTheDefaultSize) {
  for (bool Update : {false, true}) {
    // An empty setup.log written before the form is built gives the update texts for the second
    // pass.
    if (Update) {
      WriteFile(Install / "setup.log", "");
    }
    TQuizaSetupCoreForm Form;
    Form.show();
    // Minimum and maximum size differ in both directions, so the window can be resized.
    EXPECT_LT(Form.minimumSize().width(), Form.maximumSize().width());
    EXPECT_LT(Form.minimumSize().height(), Form.maximumSize().height());
    for (int Page : {0, 1, 2, 3, 4}) {
      Form.SetupPageControl->setCurrentIndex(Page);
      // Processing events applies the layout of the newly shown page before the widget sizes are
      // read.
      QCoreApplication::processEvents();
      QWidget* Sheet = Form.SetupPageControl->currentWidget();
      const QRect Visible = Sheet->rect();
      for (QWidget* Widget : Sheet->findChildren<QWidget*>()) {
        // Only visible labels and buttons are measured; plain-text memos scroll, so their contents
        // need no room of their own.
        if (!Widget->isVisibleTo(Sheet) || qobject_cast<QPlainTextEdit*>(Widget) != nullptr ||
            (qobject_cast<QLabel*>(Widget) == nullptr &&
             qobject_cast<QAbstractButton*>(Widget) == nullptr)) {
          continue;
        }
        auto* Label = qobject_cast<QLabel*>(Widget);
        const std::string Name =
            Label != nullptr ? S(Label->text()) : S(qobject_cast<QAbstractButton*>(Widget)->text());
        // A word-wrapped label needs only the height its text takes at its current width, so its
        // width is not checked.
        const QSize Need = Label != nullptr && Label->wordWrap()
                               ? QSize(0, Label->heightForWidth(Label->width()))
                               : Widget->sizeHint();
        EXPECT_GE(Widget->width(), Need.width()) << "page " << Page << ": " << Name;
        EXPECT_GE(Widget->height(), Need.height()) << "page " << Page << ": " << Name;
        // The widget's rectangle, mapped into the page's coordinates, must lie wholly inside the
        // page.
        const QRect Place(Widget->mapTo(Sheet, QPoint(0, 0)), Widget->size());
        EXPECT_TRUE(Visible.contains(Place)) << "page " << Page << ": " << Name;
      }
    }
  }
}

// The program group is a submenu of the applications menu: a merged menu file that takes the
// items' category, under a directory entry with the group's name.
TEST_F(QuizaSetupCoreFormTest, ProgramGroupIsASubmenuOfTheApplicationsMenu) {
  TQuizaSetupCoreForm Form;
  // The default fast install creates the program group in one click.
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);
  ASSERT_TRUE(ProgramsGroup.Exists());

  const fs::path Directory = Home / ".local/share/desktop-directories/zolvtest.directory";
  EXPECT_EQ(DesktopFileProblems(Directory), "");
  EXPECT_NE(ReadFile(Directory).find("Name=ZolvTest система тестирования\n"), std::string::npos);

  // Menu > Name "Applications" > Menu with the directory entry, including a category.
  QFile MenuFile(
      QString::fromStdString((Home / ".config/menus/applications-merged/zolvtest.menu").string()));
  ASSERT_TRUE(MenuFile.open(QIODevice::ReadOnly));
  QXmlStreamReader Xml(&MenuFile);
  std::vector<std::string> Path;
  std::string TopName, SubDirectory, SubCategory;
  while (!Xml.atEnd()) {
    Xml.readNext();
    if (Xml.isStartElement()) {
      Path.push_back(Xml.name().toString().toStdString());
    } else if (Xml.isEndElement()) {
      Path.pop_back();
    } else if (Xml.isCharacters() && !Xml.isWhitespace()) {
      const std::string Text = Xml.text().toString().toStdString();
      if (Path == std::vector<std::string>{"Menu", "Name"}) {
        TopName = Text;
      } else if (Path == std::vector<std::string>{"Menu", "Menu", "Directory"}) {
        SubDirectory = Text;
      } else if (Path == std::vector<std::string>{"Menu", "Menu", "Include", "Category"}) {
        SubCategory = Text;
      }
    }
  }
  ASSERT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  EXPECT_EQ(TopName, "Applications");
  // The submenu refers to the directory entry by its file name.
  EXPECT_EQ(SubDirectory, Directory.filename().string());
  ASSERT_FALSE(SubCategory.empty());
  for (const SetupMenuItemClass* Item :
       {&BackOfficeMenuItem, &ServerMenuItem, &UserManualMenuItem, &AdminManualMenuItem}) {
    EXPECT_EQ(DesktopFileProblems(Item->LinkPath), "") << Item->LinkPath;
    // Every item carries the category that the submenu includes, which places it in the group.
    EXPECT_NE(ReadFile(Item->LinkPath).find("Categories=" + SubCategory + ";\n"), std::string::npos)
        << Item->LinkPath;
  }
}

// A second install in another folder keeps the first install's shortcuts and says so.
TEST_F(QuizaSetupCoreFormTest, SecondInstallSaysWhichShortcutsOfTheFirstItKept) {
  const fs::path First = Install;
  {
    // The first install, with the server's start-up shortcut.
    TQuizaSetupCoreForm Form;
    // The first install keeps any data source as it is and adds the server's autostart shortcut,
    // so all six shortcuts exist before the second install.
    Form.SetupModeInstallFullRadioButton->click();
    Form.ButtonNext->click();
    Form.BaseModeSkipSetupRadioButton->click();
    Form.ButtonNext->click();
    Form.SetupMakeServAutoLinkCheckBox->setChecked(true);
    Form.ButtonNext->click();
    ASSERT_TRUE(ServerAutoRunLink.Exists());
  }
  const fs::path Second = Root / "second";
  MakeInstallFolder(true, Second);
  InitSetupGlobals(Second.string());
  TQuizaSetupCoreForm Form;
  // The second folder has no log of its own, so its run is a fresh install rather than an update.
  ASSERT_FALSE(Form.UpdateMode);
  Form.ButtonNext->click();
  ASSERT_EQ(Form.PageIndex(), TQuizaSetupCoreForm::DonePage);

  const std::string Quiza = (First / "Quiza").string();
  const std::string Server = (First / "QuizaServ").string();
  const std::string Manuals = (First / "doc/manual/").string();
  struct Case {
    const SetupLinkClass* Link;
    std::string Line;
  };
  // Shortcuts pointing at the first install are kept and their targets logged; the autostart link
  // is reported as belonging to the other install.
  const std::vector<Case> Cases = {
      {&DesktopLink, "Ярлык на Рабочем столе: Сохранен без изменений, указывает на " + Quiza},
      {&ServerAutoRunLink,
       "Ярлык автозапуска сервера: Сохранен, принадлежит другой установке: " + Server},
      {&BackOfficeMenuItem,
       "Пункт меню для приложения: Сохранен без изменений, указывает на " + Quiza},
      {&ServerMenuItem, "Пункт меню для сервера: Сохранен без изменений, указывает на " + Server},
      {&UserManualMenuItem, "Пункт рук. пользователя: Сохранен без изменений, указывает на " +
                                Manuals + "ZolvTest_UserManual.pdf"},
      {&AdminManualMenuItem, "Пункт рук. администратора: Сохранен без изменений, указывает на " +
                                 Manuals + "ZolvTest_AdminManual.pdf"},
  };
  const std::string Done = S(Form.InfoAddLabel->text());
  for (const Case& C : Cases) {
    EXPECT_TRUE(LogHas(Form, C.Line)) << C.Line << "\n" << LogText(Form);
    // Each kept-shortcut line is also shown on the Done page.
    EXPECT_NE(Done.find(C.Line), std::string::npos) << C.Line << "\n" << Done;
    EXPECT_TRUE(C.Link->Exists()) << C.Line;
  }
  // Keeping another install's shortcuts does not count as a failed step.
  EXPECT_TRUE(Form.FailedSteps().empty()) << LogText(Form);
}

}  // namespace
