/*
 * Drives the main form directly in this process: its title, size, status bar, menus, shortcuts and
 * navigation panel; the singleton handling of work windows and their data modules; the reports
 * when a data module or help file is missing; the settings command's save, rescan and lock; the
 * about box; and Exit with a work window that refuses to close. MainFormTest gives each test an
 * empty temporary working folder and a default setup header, and puts the two settings hooks back
 * afterwards. Modal dialogs are answered by WhenFound actions registered before the command that
 * opens the dialog, which blocks until it is answered.
 */
#include "backoffice/mainwindow/QuizaMainFormUnit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <stdexcept>

#include "backoffice/mainwindow/QuizaAboutFormUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonGridFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

using namespace backoffice_test;
namespace fs = std::filesystem;

namespace {

// Work windows and a data module standing for those of the later registers.
class TTestDataModule : public QObject {
 public:
  // Counts constructions over the whole process and is never reset, so the singleton test's count
  // of 1 holds only while no other test makes this module.
  explicit TTestDataModule(QObject* Owner) : QObject(Owner) { ++Created; }
  static inline int Created = 0;
};
// These globals are passed by reference: the main form's helpers fill them on creation, and the
// singleton test shows the window's pointer is cleared again once the window is deleted.
TTestDataModule* TestDataModule = nullptr;

class TTestGridForm : public QWidget {
 public:
  TTestGridForm() { setWindowTitle("Тестовое окно"); }
};
TTestGridForm* TestGridForm = nullptr;

class TFailingForm : public QWidget {
 public:
  // Throws from its constructor so ShowSingletonWindow takes its failure path; the exception text
  // becomes the error message.
  TFailingForm() { throw std::runtime_error("нет окна"); }
};
TFailingForm* FailingForm = nullptr;

// Objects queued for deletion go only when DeferredDelete events are sent; sending them here lets
// a test see a closed window gone, and its global cleared, without running an event loop.
void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// A fresh working directory for the test, left again at the end.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Old = fs::current_path();
    // Named by process id only, so the tests of one process reuse it, removed and made again each
    // time.
    Dir = fs::temp_directory_path() / ("quiza-mainform-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    fs::current_path(Dir);
    // The setup header is reset to its defaults and the test base path taken from it; the lock
    // test later expects this default, TestBase.
    SetupHeader = QuizaSetupHeaderClass();
    SetTestBasePath(SetupHeader.TestBasePath);
  }
  void TearDown() override {
    fs::current_path(Old);
    fs::remove_all(Dir);
    // The hooks the settings tests replace are put back: no tests being edited, and no list view
    // to refresh.
    QuizaEditRegistrySize = [] { return std::size_t{0}; };
    QuizaListFormRefreshView = nullptr;
  }
  fs::path Old;
  fs::path Dir;
};

TEST_F(MainFormTest, CaptionStatusBarAndCommands) {
  TQuizaMainForm Form;
  EXPECT_EQ(Form.windowTitle().toStdString(), QuizaApplicationTitle);
  // 785 × 560, centred on the desktop.
  EXPECT_EQ(Form.size(), QSize(785, 560));
  // The form's centre must lie within 2 pixels, counted as |dx|+|dy|, of the available screen's
  // centre; an odd width such as 785 can leave a 1-pixel rounding offset in x.
  const QPoint Off =
      Form.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE(Off.manhattanLength(), 2) << Off.x() << "," << Off.y();
  EXPECT_EQ(Form.MainStatusBarPanels[0]->text(), "ZolvTest - BackOffice application");
  // The second panel is Ver: followed by the version read from the file.
  EXPECT_EQ(Form.MainStatusBarPanels[1]->text().toStdString(), "Ver:" + ReadFileVersion());

  struct Row {
    QAction* Action;
    const char* Caption;
    QKeySequence Key;
    bool Enabled;
  };
  // Each row: the action, its caption with & marking the mnemonic, its shortcut (an empty sequence
  // for none) and whether it is enabled.
  const Row Rows[] = {
      {Form.PersonGridAction, "&Список сотрудников", QKeySequence(Qt::Key_F2), true},
      {Form.TestGridAction, "&Список тестов", QKeySequence(Qt::Key_F3), true},
      {Form.PlanGridAction, "&Планы тестирования", QKeySequence(Qt::Key_F4), true},
      {Form.ActGridAction, "&Результаты тестирования (весь список)", QKeySequence(Qt::Key_F5),
       true},
      {Form.ActListAction, "Результаты тестирования (по &тестам)",
       QKeySequence(Qt::CTRL | Qt::Key_F5), true},
      {Form.GraphAction, "&Анализ результатов", QKeySequence(Qt::Key_F6), true},
      {Form.MailMessGridAction, "EMail &Оповещения", QKeySequence(Qt::Key_F7), true},
      {Form.WebServerAdminAction, "Управление &сервером", QKeySequence(Qt::CTRL | Qt::Key_A), true},
      {Form.MailSendAction, "Отправить почту", QKeySequence(), true},
      {Form.BackupAction, "Архивация БД", QKeySequence(), true},
      {Form.RestoreAction, "Восстановление БД", QKeySequence(), true},
      {Form.MakeNewTestAction, "&Конструктор тестов", QKeySequence(), true},
      {Form.SetUpAction, "&Настройки", QKeySequence(), true},
      {Form.WindowListAction, "&Список окон", QKeySequence(Qt::Key_F12), true},
      {Form.HelpUserAction, "&Помощь", QKeySequence(Qt::Key_F1), true},
      {Form.HelpAboutAction, "&О программе", QKeySequence(Qt::SHIFT | Qt::Key_F1), true},
      {Form.HelpAdminAction, "&Справочник администратора", QKeySequence(), true},
      {Form.ExitAction, "Выход", QKeySequence(), true},
      {Form.MainMenuNavPanelItem, "Панель навигации", QKeySequence(Qt::Key_F9), true},
  };
  for (const Row& R : Rows) {
    EXPECT_EQ(R.Action->text().toStdString(), R.Caption);
    EXPECT_EQ(R.Action->shortcut(), R.Key) << R.Caption;
    EXPECT_EQ(R.Action->isEnabled(), R.Enabled) << R.Caption;
  }

  QStringList Menus;
  for (QAction* Menu : Form.menuBar()->actions()) {
    Menus << Menu->text();
  }
  EXPECT_EQ(Menus,
            QStringList({"&Файл", "&Тесты", "&Сотрудники", "&Результаты", "&Окна", "&Помощь"}));
  // Each menu's items in order; "-" a separator, "[...]" a submenu.
  const auto Items = [](const QMenu* Menu) {
    QStringList List;
    for (const QAction* Item : Menu->actions()) {
      List << (Item->isSeparator()       ? "-"
               : Item->menu() != nullptr ? "[" + Item->text() + "]"
                                         : Item->text());
    }
    return List;
  };
  const QList<QAction*> Bar = Form.menuBar()->actions();
  ASSERT_EQ(Bar.size(), 6);
  const QStringList Expected[6] = {
      {"Отправить почту", "&Настройки", "-", "Управление &сервером", "-", "Архивация БД",
       "Восстановление БД", "-", "Выход"},
      {"&Список тестов", "&Конструктор тестов"},
      {"&Список сотрудников", "&Планы тестирования", "-", "EMail &Оповещения", "-",
       "[Сп&равочники]"},
      {"&Результаты тестирования (весь список)", "Результаты тестирования (по &тестам)", "-",
       "&Анализ результатов"},
      {"&Каскадом", "Сверну&ть все", "&Выровнять значки", "&Закрыть текущее", "-", "&Список окон",
       "-", "Панель навигации"},
      {"&Помощь", "&О программе", "&Справочник администратора"},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Items(Bar[i]->menu()), Expected[i]) << Menus[i].toStdString();
  }
  // The last entry of the third menu is the submenu; its own two items are checked here.
  EXPECT_EQ(Items(Bar[2]->menu()->actions().last()->menu()),
            QStringList({"&Подразделения", "&Должности"}));

  // Hints of the commands that have one.
  EXPECT_EQ(Form.MailMessGridAction->toolTip(),
            "Перечень сообщений подготовленных email системой оповещения");
  EXPECT_EQ(Form.MailSendAction->toolTip(),
            "Отправить ожидающие сообщения системы оповещения сотрудников по email");
  EXPECT_EQ(Form.WindowCascadeAction->toolTip(), "Расположить дочерние окна каскадом");
  EXPECT_EQ(Form.WindowArrangeAction->toolTip(),
            "Значки минимизированых (свернутых) окон будут выровнены\nпо нижнему краю главного "
            "окна");

  // The navigation panel: caption and key hint of each entry, top to bottom, then the button.
  const std::pair<QLabel*, const char*> Entries[] = {
      {Form.NavPersonGridIconLabel, "Сотрудники"},
      {Form.NavTestGridIconLabel, "Тесты"},
      {Form.NavPlanGridIconLabel, "Планы тестирования"},
      {Form.NavActGridIconLabel, "Результаты"},
      {Form.NavGraphIconLabel, "Анализ результатов"},
      {Form.NavMailMessGridIconLabel, "EMail Оповещения"}};
  // Entries are in shortcut order from F2, so Key counts up with them: the first entry must show
  // F2, the sixth F7.
  int Key = 2;
  for (const auto& [Label, Caption] : Entries) {
    EXPECT_EQ(Label->text().toStdString(), Caption);
    QStringList Hints;
    // findChildren searches all of the parent's labels; the entry's own caption and labels with
    // empty text are skipped, leaving only its key hint.
    for (const QLabel* Other : Label->parentWidget()->findChildren<QLabel*>()) {
      if (Other != Label && !Other->text().isEmpty()) {
        Hints << Other->text();
      }
    }
    EXPECT_EQ(Hints, QStringList("F" + QString::number(Key++))) << Caption;
  }
  EXPECT_EQ(Form.NavPanelHideButton->text(), "<< Скрыть (F9)");
  EXPECT_EQ(
      Form.NavPanelHideButton->toolTip(),
      "Спрятать / Отобразить панель навигации (F9)\n(Доступно в меню Окна->Панель навигации)");
  // A navigation entry is enabled with its command.
  EXPECT_TRUE(Form.NavPersonGridIconLabel->isEnabled());
}

TEST_F(MainFormTest, NavigationPanelHidesAndShows) {
  TQuizaMainForm Form;
  Form.show();
  EXPECT_TRUE(Form.NavPanelOutter->isVisible());
  EXPECT_FALSE(Form.NavPanelShower->isVisible());
  EXPECT_TRUE(Form.MainMenuNavPanelItem->isChecked());

  // Hiding swaps the panel for the shower and unchecks the menu item; a click on the shower or the
  // menu item each bring it back.
  Form.NavPanelHideButton->click();
  EXPECT_FALSE(Form.NavPanelOutter->isVisible());
  EXPECT_TRUE(Form.NavPanelShower->isVisible());
  EXPECT_FALSE(Form.MainMenuNavPanelItem->isChecked());

  QTest::mouseClick(Form.NavPanelShower, Qt::LeftButton);
  EXPECT_TRUE(Form.NavPanelOutter->isVisible());
  EXPECT_FALSE(Form.NavPanelShower->isVisible());

  Form.MainMenuNavPanelItem->trigger();
  EXPECT_FALSE(Form.NavPanelOutter->isVisible());
  EXPECT_FALSE(Form.MainMenuNavPanelItem->isChecked());
  Form.MainMenuNavPanelItem->trigger();
  EXPECT_TRUE(Form.NavPanelOutter->isVisible());
  EXPECT_TRUE(Form.MainMenuNavPanelItem->isChecked());
}

TEST_F(MainFormTest, WorkWindowsAreSingletons) {
  MessageRecorder Recorder;
  TQuizaMainForm Form;
  Form.show();
  // The first call creates the module; the second, with the global already set, must not, which
  // Created checks.
  TQuizaMainForm::EnsureDataModule(TestDataModule);
  TTestGridForm* First = Form.ShowSingletonWindow(TestGridForm);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(TestGridForm, First);
  TQuizaMainForm::EnsureDataModule(TestDataModule);
  // Asking again returns the same window and adds no second subwindow.
  EXPECT_EQ(Form.ShowSingletonWindow(TestGridForm), First);
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 1);
  EXPECT_EQ(TTestDataModule::Created, 1);

  Form.MainMDIArea->subWindowList().first()->close();
  // Once the closed subwindow is deleted the global is null again, and the next request builds a
  // new window.
  FlushDeletes();
  EXPECT_EQ(TestGridForm, nullptr);
  EXPECT_NE(Form.ShowSingletonWindow(TestGridForm), nullptr);
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 1);
  TQuizaMainForm::EnsureDataModule(TestDataModule);
  EXPECT_EQ(TTestDataModule::Created, 1);

  // A window that cannot be created is reported and nothing more happens.
  EXPECT_EQ(Form.ShowSingletonWindow(FailingForm), nullptr);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Text, "нет окна");
  EXPECT_EQ(Recorder.Messages()[0].Kind, platform::MessageKind::Error);
  // The module is deleted and its global cleared by hand so no later test finds it set.
  delete TestDataModule;
  TestDataModule = nullptr;
}

// A data module that cannot be made (here: no database) is reported, and the command goes on to
// its window: the result list opens empty; the employee list, which cannot show without its
// module, says so in a box of its own.
TEST_F(MainFormTest, ACommandGoesOnAfterItsDataModuleFails) {
  MessageRecorder Recorder;
  TQuizaMainForm Form;
  Form.show();
  Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  // F5 opens the full result list: its data module fails and is reported once as an error, yet the
  // grid window opens.
  QTest::keyClick(&Form, Qt::Key_F5);
  EXPECT_EQ(QuizaActResultDataModule, nullptr);
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  EXPECT_EQ(Recorder.Messages()[0].Kind, platform::MessageKind::Error);
  ASSERT_NE(QuizaActResultGridForm, nullptr);
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 1);

  // F2 opens the employee list: the no-connection message and the missing-module message follow,
  // and no second window opens.
  QTest::keyClick(&Form, Qt::Key_F2);
  EXPECT_EQ(QuizaPersonDataModule, nullptr);
  ASSERT_EQ(Recorder.Messages().size(), 3u);
  EXPECT_EQ(Recorder.Messages()[1].Text, "Нет подключения к базе данных");
  EXPECT_EQ(Recorder.Messages()[2].Text, "Не создан модуль данных сотрудников");
  EXPECT_EQ(QuizaPersonGridForm, nullptr);
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 1);
  // Closing the result window and flushing deletes must clear its global again.
  Form.MainMDIArea->closeAllSubWindows();
  FlushDeletes();
  EXPECT_EQ(QuizaActResultGridForm, nullptr);
}

TEST_F(MainFormTest, MissingHelpDocumentIsReported) {
  MessageRecorder Recorder;
  TQuizaMainForm Form;
  // The working folder is empty, so both manuals are missing and each command reports the relative
  // path it tried.
  Form.HelpUserAction->trigger();
  Form.HelpAdminAction->trigger();
  ASSERT_EQ(Recorder.Messages().size(), 2u);
  EXPECT_EQ(Recorder.Messages()[0].Text,
            "Ошибка открытия файла doc/manual/ZolvTest_UserManual.pdf");
  EXPECT_EQ(Recorder.Messages()[1].Text,
            "Ошибка открытия файла doc/manual/ZolvTest_AdminManual.pdf");
  // A folder in place of the file is no document either.
  fs::create_directories("doc/manual/ZolvTest_UserManual.pdf");
  // Called directly with the path now a folder, it must report a third message.
  OpenHelpDocument("doc/manual/ZolvTest_UserManual.pdf");
  EXPECT_EQ(Recorder.Messages().size(), 3u);
}

TEST_F(MainFormTest, SettingsCommandSavesAndRescansWhenTheFolderChanged) {
  MessageRecorder Recorder;
  TQuizaMainForm Form;
  // Other is created before the dialog chooses it as the test folder.
  fs::create_directories("Other");
  int Refreshed = 0;
  // Counts calls of the list refresh hook; it must run once when the folder changes and not
  // otherwise.
  QuizaListFormRefreshView = [&Refreshed] { ++Refreshed; };

  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* W) {
              auto* Dialog = dynamic_cast<TQuizaSetupForm*>(W);
              ASSERT_NE(Dialog, nullptr);
              // With no tests being edited the path field is open and the lock warning hidden.
              EXPECT_TRUE(Dialog->TestBasePathEdit->isEnabled());
              EXPECT_TRUE(Dialog->TestBasePathLockWarnLabel->isHidden());
              Dialog->OrgNameEdit->setText("Org");
              Dialog->TestBasePathEdit->setText("Other");
              Dialog->SaveButton->click();
            });
  Form.SetUpAction->trigger();
  // The saved settings reach the in-memory header, the test base path and the file on disk.
  EXPECT_EQ(SetupHeader.OrgName, "Org");
  EXPECT_EQ(GetTestBasePath(), "Other");
  EXPECT_EQ(Refreshed, 1);
  QuizaSetupHeaderClass Read;
  ASSERT_TRUE(Read.LoadFromFile(SetupFileName));
  EXPECT_EQ(Read.TestBasePath, "Other");

  // Folder unchanged: saved, not rescanned.
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* W) {
              auto* Dialog = dynamic_cast<TQuizaSetupForm*>(W);
              ASSERT_NE(Dialog, nullptr);
              Dialog->OrgNameEdit->setText("Org2");
              Dialog->SaveButton->click();
            });
  Form.SetUpAction->trigger();
  // Saving with the same folder does not refresh again but still writes the new name.
  EXPECT_EQ(Refreshed, 1);
  ASSERT_TRUE(Read.LoadFromFile(SetupFileName));
  EXPECT_EQ(Read.OrgName, "Org2");
  EXPECT_TRUE(Recorder.Messages().empty());
}

TEST_F(MainFormTest, SettingsCommandLocksTheFolderWhileTestsAreEdited) {
  TQuizaMainForm Form;
  // A registry size of 1 stands for a test open for editing, which locks the path field.
  QuizaEditRegistrySize = [] { return std::size_t{1}; };
  int Refreshed = 0;
  QuizaListFormRefreshView = [&Refreshed] { ++Refreshed; };
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* W) {
              auto* Dialog = dynamic_cast<TQuizaSetupForm*>(W);
              ASSERT_NE(Dialog, nullptr);
              EXPECT_FALSE(Dialog->TestBasePathEdit->isEnabled());
              EXPECT_FALSE(Dialog->TestBasePathLockWarnLabel->isHidden());
              // setText works on a disabled field, so the path staying TestBase below shows the
              // save ignores it while locked.
              Dialog->TestBasePathEdit->setText("Changed");
              Dialog->SaveButton->click();
            });
  Form.SetUpAction->trigger();
  EXPECT_EQ(GetTestBasePath(), "TestBase");
  EXPECT_EQ(Refreshed, 0);

  // Cancel writes nothing.
  fs::remove(SetupFileName);
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* W) { static_cast<TQuizaSetupForm*>(W)->CancelButton->click(); });
  Form.SetUpAction->trigger();
  EXPECT_FALSE(fs::exists(SetupFileName));
}

TEST_F(MainFormTest, SettingsThatCannotBeSavedAreReported) {
  MessageRecorder Recorder;
  TQuizaMainForm Form;
  fs::create_directories(SetupFileName);  // a folder where the file should go
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* W) { static_cast<TQuizaSetupForm*>(W)->SaveButton->click(); });
  Form.SetUpAction->trigger();
  ASSERT_EQ(Recorder.Messages().size(), 1u);
  // A single error message names the file that could not be saved.
  EXPECT_EQ(Recorder.Messages()[0].Text, "Ошибка сохранения файла quiza.ini.xml");
}

TEST_F(MainFormTest, AboutBoxShowsVersionAndTitle) {
  TQuizaMainForm Form;
  std::string Version;
  std::string Product;
  WhenFound([] { return QApplication::activeModalWidget(); },
            [&Version, &Product](QWidget* W) {
              auto* About = dynamic_cast<TQuizaAboutForm*>(W);
              ASSERT_NE(About, nullptr);
              Version = About->VersionLabel->text().toStdString();
              Product = About->ProductNameLabel->text().toStdString();
              About->OKButton->click();
            });
  Form.HelpAboutAction->trigger();
  // The version label joins a word for version, the file version and the database model text,
  // separated by spaces.
  EXPECT_EQ(Version, "Версия " + ReadFileVersion() + " " + GetDataBaseModelText());
  EXPECT_EQ(Product, QuizaApplicationTitle);

  // The logo letters marked with "&" are shown underlined, without the "&".
  TQuizaAboutForm About;
  QStringList Logos;
  for (const QLabel* Label : About.findChildren<QLabel*>()) {
    // Only labels with underline markup are logos; two are expected, in this order.
    if (Label->text().contains("<u>")) {
      Logos << Label->text();
    }
  }
  EXPECT_EQ(Logos, QStringList({"<u>P</u>sychology<br><u>S</u>kill<br><u>I</u>ntelligence",
                                "<u>П</u>сихология<br><u>Н</u>авыки<br><u>И</u>нтеллект"}));
}

// A work window that refuses to close while it holds unsaved edits.
class TRefusingForm : public QWidget {
 public:
  TRefusingForm() { setWindowTitle("Несохранённый тест"); }
  bool Refuse = true;

 protected:
  void closeEvent(QCloseEvent* Event) override {
    if (Refuse) {
      Event->ignore();
    } else {
      Event->accept();
    }
  }
};

TEST_F(MainFormTest, ExitClosesTheWindowUnlessAWorkWindowRefuses) {
  TQuizaMainForm Form;
  Form.show();
  auto* Plain = new TTestGridForm();
  auto* Refusing = new TRefusingForm();
  Form.AddMDIChild(Plain);
  QMdiSubWindow* Kept = Form.AddMDIChild(Refusing);

  // The refusing window stops the exit: the main form stays visible, and only the plain window is
  // closed, leaving one subwindow once deletes are flushed.
  Form.ExitAction->trigger();
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(Kept->isVisible());
  FlushDeletes();
  EXPECT_EQ(Form.MainMDIArea->subWindowList().size(), 1);

  // With the refusal lifted, Exit closes and hides the main form.
  Refusing->Refuse = false;
  Form.ExitAction->trigger();
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(MainFormTest, TitleIsTheApplicationTitle) {
  EXPECT_EQ(ApplicationTitle(), QuizaApplicationTitle);
  // Kept as the application's name: a display name would be appended to every window title.
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), QuizaApplicationTitle);
}

}  // namespace
