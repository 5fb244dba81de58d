#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "BackupTestSupport.h"
#include "lib/NovixBaseAdminDataModule.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"
#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "platform/ui/TerminationSignals.h"
#include "tests/platform/db/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using platform::db::DateTime;
using platform::db::Query;
using platform::db::Value;
using quiza_test::DbEngine;

// Details before their masters, the staff tables external, the version table last.
const std::pair<const char*, bool> kTables[] = {
    {"QZ_PlanPerson", false}, {"QZ_PlanTest", false}, {"QZ_Plan", false},
    {"QZ_PersonAuth", true},  {"QZ_Person", true},    {"QZ_PDep", true},
    {"QZ_PGender", false},    {"QZ_PGrade", false},   {"QZ_A_Ver", false},
};
constexpr std::size_t kPersonTable = 4;

// Another session holding a plan's row in a transaction, as a web server's run holds its tables,
// for the life of the object (on SQLite it holds the database's one write lock). On PostgreSQL a
// watcher of its own notes when some session has waited for a lock: the restore waits inside its
// statement, while its own thread answers nothing.
class TableHolder {
 public:
  explicit TableHolder(quiza_test::TestDatabase& Db) : Holder(Db.Connect()) {
    Holder->BeginTransaction();
    Query(Holder.get(), "update QZ_Plan set Plan_Text = Plan_Text where Plan_Id = 1").Execute();
    if (Holder->engine() != platform::db::Engine::PostgreSQL)
      return;
    Watch = std::thread([this, Watcher = Db.Connect()] {
      while (!Done && !Waited) {
        Waited = Query(Watcher.get(), "select count(*) from pg_locks where not granted")
                     .Open()
                     .ValueAt(0, 0)
                     .AsInteger() > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~TableHolder() {
    Done = true;
    if (Watch.joinable())
      Watch.join();
    Holder->Rollback();
  }
  TableHolder(const TableHolder&) = delete;
  TableHolder& operator=(const TableHolder&) = delete;
  // True once some session has waited for a lock; on SQLite, which shows no waits, always.
  bool SomeoneWaited() const { return Waited || !Watch.joinable(); }

 private:
  std::unique_ptr<platform::db::Connection> Holder;
  std::atomic<bool> Done = false;
  std::atomic<bool> Waited = false;
  std::thread Watch;
};

// The signal's handling is set once a program: a signal case runs as a program of its own, this
// test program started again with the case's test alone.
constexpr const char* kSignalCase = "QUIZA_TEST_RESTORE_SIGNAL_CASE";

void RunCaseProgram(const std::string& Test, DbEngine Engine) {
  std::string Name = "test";
  std::string Argument = "--gtest_filter=Db/BaseAdminTest." + Test + "/" +
                         (Engine == DbEngine::SQLite ? "SQLite" : "PostgreSQL");
  char* Arguments[] = {Name.data(), Argument.data(), nullptr};
  ::setenv(kSignalCase, "1", 1);
  pid_t Program = 0;
  const int Started =
      ::posix_spawn(&Program, "/proc/self/exe", nullptr, nullptr, Arguments, environ);
  ::unsetenv(kSignalCase);
  ASSERT_EQ(Started, 0);
  int Status = 0;
  int Wait = 0;
  while (::waitpid(Program, &Status, WNOHANG) == 0 && ++Wait < 1500)
    ::usleep(20000);
  if (Wait >= 1500) {
    ::kill(Program, SIGKILL);
    ::waitpid(Program, &Status, 0);
    FAIL() << "the program did not end";
  }
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, 0);
}

using Rows = std::vector<std::vector<Value>>;
using Snapshot = std::vector<Rows>;

class BaseAdminTest : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    Db = std::make_unique<quiza_test::TestDatabase>(GetParam());
    Conn = Db->Connect();
    Work = Folder.Path + "/archive";
    fs::create_directories(Work);
    Seed();
    Bind();
  }
  void TearDown() override { FreeBaseAdminDataModule(); }

  void Bind(const std::string& ArchiveFolder = {},
            const std::vector<std::pair<const char*, bool>>& Tables = {std::begin(kTables),
                                                                       std::end(kTables)}) {
    auto setup = std::make_unique<NovixBaseAdminSetupClass>();
    for (const auto& [name, external] : Tables)
      setup->AddTable(name, external);
    setup->VersionTableName = "QZ_A_Ver";
    setup->ArchiveFolder = ArchiveFolder.empty() ? Work : ArchiveFolder;
    setup->WorkFolder = Work;
    setup->SetScriptFolder(std::string(QUIZA_WORKDIR) + "/update");
    ASSERT_TRUE(BindBaseAdminSetup(Conn.get(), std::move(setup)));
  }

  void Exec(const std::string& Sql, std::vector<Value> Params = {}) {
    Query q(Conn.get(), Sql);
    q.SetParams(std::move(Params));
    q.Execute();
  }

  void Seed() {
    Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values (?, ?)",
         {"Отдел №1", "Бухгалтерия; \"главная\""});
    Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values (?, ?)", {"D2", Value()});
    const char* person =
        "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_Dep, "
        "Person_WPos, Person_BDate, Person_Gender, Person_Grade, Person_Status, Person_EMail, "
        "Person_Notes) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Exec(person,
         {"P1", "001", "Иванов Иван Иванович", "Отдел №1", Value(), DateTime{1980, 2, 29, 0, 0, 0},
          "M", 1, Value(), "ivan@example.org", "O'Brien's; note"});
    Exec(person, {"P2", "", "Петрова-Водкина Ёлка", Value(), Value(), Value(), "F", Value(),
                  Value(), Value(), ""});
    Exec(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
        "values (?, ?, ?, ?)",
        {1, DateTime{2026, 12, 1, 8, 30, 0}, DateTime{2026, 12, 31, 23, 59, 59}, "План «зима»"});
    Exec(
        "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
        "values (?, ?, ?, ?)",
        {2, DateTime{2027, 1, 1, 0, 0, 0}, DateTime{2027, 1, 2, 0, 0, 1}, Value()});
    Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (?, ?)", {1, "P1"});
    Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (?, ?)", {1, "P2"});
    Exec("insert into QZ_PlanTest (Plan_Id, Test_Id) values (?, ?)", {1, "T-1"});
    Exec("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code) values (?, ?)", {"P1", "5EC2E7"});
  }

  Rows Read(const std::string& Table) {
    Query q(Conn.get(), "select * from " + Table + " order by 1, 2");
    auto ds = q.Open();
    Rows rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::vector<Value> row;
      for (std::size_t i = 0; i < ds.FieldCount(); ++i)
        row.push_back(ds.Get(i));
      rows.push_back(row);
    }
    return rows;
  }
  Snapshot ReadAll() {
    Snapshot s;
    for (const auto& [name, external] : kTables)
      s.push_back(Read(name));
    return s;
  }
  void EmptyAll() {
    for (const auto& [name, external] : kTables)
      Exec(std::string("delete from ") + name);
  }
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Work))
      if (e.path().extension() == ".csv")
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> ZipEntries(const std::string& Zip) {
    std::vector<std::string> names;
    const std::string command = "unzip -Z1 '" + Zip + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
      return names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::string name = line;
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
      names.push_back(name);
    }
    pclose(pipe);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs a backup window with the check box as given; the archive file or "" on failure.
  std::string Backup(bool Full, backup_test::MessageRecorder& Messages) {
    TNovixBaseAdminBackupForm form;
    form.ArchiveFullModeCheckBox->setChecked(Full);
    const std::string archive = form.ArchiveFileNameEdit->text().toStdString();
    form.OkActionExecute();
    if (!Messages.Texts().empty() ||
        form.StatusSignLabel->text() != QString("Архивация выполнена успешно") ||
        form.CancelButtonAction() != form.DoneAction)
      return {};
    return archive + ".zip";
  }

  std::unique_ptr<TNovixBaseAdminRestoreForm> Restore(const std::string& Archive) {
    auto form = std::make_unique<TNovixBaseAdminRestoreForm>();
    form->ArchiveAutosaveCheckBox->setChecked(false);
    form->ArchiveFileNameEdit->setText(QString::fromStdString(Archive));
    form->OkActionExecute();
    return form;
  }

  // The session's lock wait as PostgreSQL holds it, or as the SQLite session was given it.
  std::string LockWait() {
    if (GetParam() != DbEngine::PostgreSQL)
      return std::to_string(Conn->limits().lockWaitMs);
    return Query(Conn.get(), "select current_setting('lock_timeout')")
        .Open()
        .ValueAt(0, 0)
        .AsString();
  }

  // Opens Form on the archive Zip and clicks its OK while another session holds a table the
  // restore locks. Stop is called once, from the window's events, when the restore has waited
  // for its locks: the window has answered in its wait (its archive's field shut) a second time,
  // so a try came between, and on PostgreSQL a session was seen waiting for a lock. Returns
  // whether Stop was called; the click returns when the restore has ended.
  bool StopTheRestoreWhileItWaits(TNovixBaseAdminRestoreForm& Form, const std::string& Zip,
                                  const std::function<void()>& Stop) {
    Form.ArchiveAutosaveCheckBox->setChecked(false);
    Form.ArchiveFileNameEdit->setText(QString::fromStdString(Zip));
    Form.open();
    int answeredInTheWait = 0;
    bool stopped = false;
    const TableHolder holder(*Db);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
      if (stopped || Form.ArchiveFileNameEdit->isEnabled())
        return;
      if (++answeredInTheWait >= 2 && holder.SomeoneWaited()) {
        stopped = true;
        Stop();
      }
    });
    stopper.start(10);
    QTest::mouseClick(Form.OkButton, Qt::LeftButton);
    return stopped;
  }

  // On PostgreSQL, waits (five seconds at most) until some statement waits for a lock: a writer
  // goes on once the restore, which unpacks its archive first, waits for one of its locks.
  void AwaitALockWaitOnPostgreSQL() {
    if (GetParam() != DbEngine::PostgreSQL)
      return;
    const auto watcher = Db->Connect();
    for (int i = 0; i < 500; ++i) {
      Query waiting(watcher.get(), "select count(*) from pg_locks where not granted");
      auto rows = waiting.Open();
      rows.First();
      if (rows.Get(std::size_t{0}).AsInteger() > 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The error (empty when none) of the main session's update while another connection holds
  // the database for 0.6 s: a session that waits its own lock wait waits that writer out.
  std::string UpdateBesideAWriterHoldingForAMoment() {
    std::atomic<bool> holding = false;
    std::thread writer([&, writerConn = Db->Connect()] {
      writerConn->BeginTransaction();
      Query(writerConn.get(), "update QZ_Plan set Plan_Text = Plan_Text where Plan_Id = 1")
          .Execute();
      holding = true;
      AwaitALockWaitOnPostgreSQL();
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      writerConn->Commit();
    });
    while (!holding)
      std::this_thread::yield();
    std::string error;
    try {
      Exec("update QZ_Plan set Plan_Text = 'после' where Plan_Id = 1");
    } catch (const std::exception& e) {
      error = e.what();
    }
    writer.join();
    return error;
  }

  // Runs the restore of Zip while Writer works on a connection of its own (it sets Holding once
  // it holds what it holds), then checks that the writer finished without an error and the
  // restore succeeded with the data as Before.
  void RestoreBesideWriter(const std::string& Zip, backup_test::MessageRecorder& Messages,
                           const Snapshot& Before,
                           const std::function<void(platform::db::Connection& Writer,
                                                    std::atomic<bool>& Holding)>& Writer) {
    std::atomic<bool> holding = false;
    std::string writerError;
    std::thread writer([&, writerConn = Db->Connect()] {
      try {
        Writer(*writerConn, holding);
      } catch (const std::exception& e) {
        writerError = e.what();
      }
    });
    while (!holding)
      std::this_thread::yield();
    const auto form = Restore(Zip);
    writer.join();
    EXPECT_EQ(writerError, "");
    ASSERT_TRUE(Messages.Texts().empty()) << Messages.Texts().front();
    ASSERT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
        << form->LogMemo->toPlainText().toStdString();
    EXPECT_EQ(ReadAll(), Before);
  }

  backup_test::TempFolder Folder;
  std::string Work;
  std::unique_ptr<quiza_test::TestDatabase> Db;
  std::unique_ptr<platform::db::Connection> Conn;
};

TEST_P(BaseAdminTest, FullBackupThenRestoreIntoEmptiedDatabase) {
  backup_test::MessageRecorder messages;
  const Snapshot before = ReadAll();
  ASSERT_EQ(before[kPersonTable].size(), 2u);  // the seeded employees are there

  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty()) << (messages.Texts().empty() ? "" : messages.Texts().front());
  EXPECT_EQ(fs::path(zip).filename().string().rfind("base_", 0), 0u);
  EXPECT_EQ(fs::path(zip).filename().string().size(),
            std::string("base_20261212145000.zip").size());
  std::vector<std::string> all;
  for (const auto& [name, external] : kTables)
    all.push_back(std::string(name) + ".csv");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(ZipEntries(zip), all);
  // The archive and the work files kept beside it hold every access code: the owner's only.
  const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(zip).permissions(), privateOnly);
  for (const auto& name : all)
    EXPECT_EQ(fs::status(Work + "/" + name).permissions(), privateOnly) << name;

  EmptyAll();
  Exec("insert into QZ_PGender (Person_Gender, PersonGender_Name) values (?, ?)", {"X", "лишний"});
  // SQLite's page cache, larger while the restore runs, is the session's own again afterwards.
  const auto CacheSize = [this] {
    return GetParam() == quiza_test::DbEngine::SQLite
               ? Query(Conn.get(), "PRAGMA cache_size").Open().ValueAt(0, 0).AsString()
               : std::string();
  };
  const std::string cacheBefore = CacheSize();
  auto form = Restore(zip);
  EXPECT_EQ(CacheSize(), cacheBefore);
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"));
  EXPECT_EQ(form->CancelButtonAction(), form->DoneAction);
  EXPECT_FALSE(form->OkAction->isEnabled());
  EXPECT_TRUE(form->ArchiveFileNameEdit->isReadOnly());
  EXPECT_TRUE(form->LogMemo->toPlainText().contains("Загрузка данных таблицы QZ_Plan"));
  EXPECT_FALSE(form->LogMemo->toPlainText().contains("Загрузка данных таблицы QZ_Person"));
  // The restore does not touch the external tables unless told to, and this set-up did not.
  const Snapshot after = ReadAll();
  for (std::size_t t = 0; t < after.size(); ++t) {
    SCOPED_TRACE(kTables[t].first);
    if (kTables[t].second)
      EXPECT_TRUE(after[t].empty());
    else
      EXPECT_EQ(after[t], before[t]);
  }
  EXPECT_TRUE(WorkFiles().empty());  // cleared by baseclean
  EXPECT_TRUE(fs::exists(zip));      // the archive stays
}

TEST_P(BaseAdminTest, RestoreOfExternalTablesWhenTheSetupSaysSo) {
  backup_test::MessageRecorder messages;
  NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables = true;
  const Snapshot before = ReadAll();
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  EmptyAll();
  auto form = Restore(zip);
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(ReadAll(), before);
}

TEST_P(BaseAdminTest, PartialBackupLeavesTheExternalTablesOut) {
  backup_test::MessageRecorder messages;
  fs::remove_all(Work);  // a fresh working folder: the backup makes its folder
  const std::string zip = Backup(false, messages);
  ASSERT_FALSE(zip.empty());
  const auto entries = ZipEntries(zip);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_Person.csv"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_PDep.csv"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_PersonAuth.csv"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_Plan.csv"), 1);
  EXPECT_EQ(entries.size(), std::size(kTables) - 3);
}

TEST_P(BaseAdminTest, ForcedFullBackupLocksTheCheckBox) {
  NovixBaseAdminDataModule->BaseAdminSetup->FullBackupForced = true;
  TNovixBaseAdminBackupForm form;
  EXPECT_TRUE(form.ArchiveFullModeCheckBox->isChecked());
  EXPECT_FALSE(form.ArchiveFullModeCheckBox->isEnabled());
}

TEST_P(BaseAdminTest, FailingArchiverIsReportedAndDeletesNothing) {
  backup_test::MessageRecorder messages;
  // The archive folder is a file: zip cannot write there.
  ASSERT_TRUE(WriteWholeFileText("", Folder.Path + "/blocker"));
  Bind(Folder.Path + "/blocker");
  const Snapshot before = ReadAll();
  TNovixBaseAdminBackupForm form;
  form.OkActionExecute();
  ASSERT_EQ(messages.Texts(), std::vector<std::string>{"Ошибка работы программы архиватора"});
  EXPECT_EQ(form.StatusSignLabel->text(), QString("Ошибка работы программы архиватора"));
  EXPECT_EQ(form.CancelButtonAction(), form.CancelAction);
  EXPECT_FALSE(form.OkAction->isEnabled());
  EXPECT_EQ(ReadAll(), before);
  EXPECT_EQ(WorkFiles().size(), std::size(kTables));  // the work files stay

  // A restore from a file that is no archive: the unpacker fails before any table is touched.
  const std::string bogus = Folder.Path + "/base_bogus.zip";
  ASSERT_TRUE(WriteWholeFileText("not a zip archive", bogus));
  auto restore = Restore(bogus);
  EXPECT_EQ(messages.Texts().back(), "Ошибка работы программы архиватора");
  EXPECT_EQ(restore->StatusSignLabel->text(), QString("Ошибка работы программы архиватора"));
  EXPECT_EQ(ReadAll(), before);
  EXPECT_TRUE(WorkFiles().empty());  // the old work files were cleared before unpacking
}

// Work files that an interrupted run left (the version table's file marks them) are cleaned
// away before a backup writes its own; when they cannot be, neither window runs.
TEST_P(BaseAdminTest, AWorkFolderLeftUsedIsCleanedBeforeARunOrStopsIt) {
  backup_test::MessageRecorder messages;
  ASSERT_TRUE(WriteWholeFileText("left", Work + "/QZ_A_Ver.csv"));
  ASSERT_TRUE(WriteWholeFileText("left", Work + "/QZ_Left.csv"));
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty()) << (messages.Texts().empty() ? "" : messages.Texts().front());
  const std::vector<std::string> entries = ZipEntries(zip);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_Left.csv"), 0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "QZ_A_Ver.csv"), 1);
  // Kept apart: the next backup's archive may take the same name within the same minute.
  const std::string kept = Folder.Path + "/base_kept.zip";
  fs::rename(zip, kept);

  // The backup left its work files, the marker among them.
  NovixBaseAdminDataModule->BaseAdminSetup->CleanCommand = "/bin/false";
  const std::vector<std::string> left = WorkFiles();
  const Snapshot before = ReadAll();
  TNovixBaseAdminBackupForm backup;
  const std::string archive = backup.ArchiveFileNameEdit->text().toStdString();
  backup.OkActionExecute();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Ошибка работы программы очитски"});
  EXPECT_TRUE(backup.StatusSignLabel->isHidden());
  EXPECT_TRUE(backup.OkAction->isEnabled());
  EXPECT_FALSE(fs::exists(archive + ".zip"));
  EXPECT_EQ(WorkFiles(), left);

  auto restore = Restore(kept);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Ошибка работы программы очитски",
                                                        "Ошибка работы программы очитски"}));
  EXPECT_TRUE(restore->StatusSignLabel->isHidden());
  EXPECT_TRUE(restore->OkAction->isEnabled());
  EXPECT_TRUE(restore->LogMemo->toPlainText().isEmpty());
  EXPECT_EQ(WorkFiles(), left);
  EXPECT_EQ(ReadAll(), before);
}

TEST_P(BaseAdminTest, BadWorkFileRollsTheWholeRestoreBack) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  // The first table of the list is loaded last: a record with a missing value fails it after
  // every other table was emptied and loaded.
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, Work + "/QZ_PlanPerson.csv"));
  text += "\"9\"\r\n";
  ASSERT_TRUE(WriteWholeFileText(text, Work + "/QZ_PlanPerson.csv"));
  const std::string bad = Folder.Path + "/base_bad";
  ASSERT_EQ(std::system(("cd '" + Work + "' && zip -q -j '" + bad + ".zip' *.csv").c_str()), 0);

  Exec("insert into QZ_PGender (Person_Gender, PersonGender_Name) values (?, ?)", {"X", "лишний"});
  const Snapshot before = ReadAll();
  auto form = Restore(bad + ".zip");
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Ошибка выполнения импорта"});
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
  EXPECT_EQ(form->CancelButtonAction(), form->CancelAction);
  EXPECT_TRUE(form->LogMemo->toPlainText().contains("Ошибка загрузки таблицы QZ_PlanPerson"));
  EXPECT_EQ(ReadAll(), before);
  EXPECT_TRUE(WorkFiles().empty());
}

// A detail whose master the backup lacks (another program wrote the work file, or removed the
// master's row) fails the protected restore whole on either engine, however the keys are checked:
// a plan's member or test without its plan.
TEST_P(BaseAdminTest, ProtectedRestoreOfADetailWithoutItsMasterRestoresNothing) {
  struct Case {
    const char* table;
    const char* row;
  };
  const Case cases[] = {
      {"QZ_PlanPerson", "\"404\";\"P1\"\r\n"},
      {"QZ_PlanTest", "\"404\";\"T1\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The backup leaves its work files, which go into the archive again with the row added.
    backup_test::MessageRecorder messages;
    ASSERT_FALSE(Backup(true, messages).empty());
    std::string text;
    ASSERT_TRUE(ReadWholeFileText(text, Work + "/" + c.table + ".csv"));
    text += c.row;
    ASSERT_TRUE(WriteWholeFileText(text, Work + "/" + c.table + ".csv"));
    const std::string bad = Folder.Path + "/base_orphan";
    std::filesystem::remove(bad + ".zip");
    ASSERT_EQ(
        std::system(
            ("cd '" + Work + "' && zip -q -j '" + bad + ".zip' *.csv && rm -f *.csv").c_str()),
        0);
    const Snapshot before = ReadAll();
    auto form = Restore(bad + ".zip");
    EXPECT_EQ(form->StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
    EXPECT_TRUE(form->LogMemo->toPlainText().contains(
        QString::fromStdString(std::string("Ошибка загрузки таблицы ") + c.table)))
        << form->LogMemo->toPlainText().toStdString();
    EXPECT_EQ(ReadAll(), before);
    EXPECT_TRUE(WorkFiles().empty());
    // The session checks its keys again.
    EXPECT_THROW(Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (999, 'P1')"),
                 platform::db::DbError);
  }
}

// The log of a protected restore that fails on a detail without its master names the record of
// the work file and the reason, as each insert's own check did: the user finds the row to mend.
TEST_P(BaseAdminTest, ADetailWithoutItsMasterIsNamedByItsRecord) {
  backup_test::MessageRecorder messages;
  ASSERT_FALSE(Backup(true, messages).empty());
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, Work + "/QZ_PlanPerson.csv"));
  text += "\"404\";\"P1\"\r\n";
  ASSERT_TRUE(WriteWholeFileText(text, Work + "/QZ_PlanPerson.csv"));
  const std::string bad = Folder.Path + "/base_orphan_record";
  ASSERT_EQ(std::system(
                ("cd '" + Work + "' && zip -q -j '" + bad + ".zip' *.csv && rm -f *.csv").c_str()),
            0);
  auto form = Restore(bad + ".zip");
  const QString log = form->LogMemo->toPlainText();
  EXPECT_TRUE(log.contains("Ошибка записи в таблицу QZ_PlanPerson (запись ")) << log.toStdString();
}

// With details of two tables without their masters, the log names the one loaded first, as the
// inserts checked one by one stopped at it (the database's own check lists tables its own way).
TEST_P(BaseAdminTest, TheFirstLoadedDetailWithoutItsMasterIsTheOneNamed) {
  backup_test::MessageRecorder messages;
  ASSERT_FALSE(Backup(true, messages).empty());
  std::string tests;
  ASSERT_TRUE(ReadWholeFileText(tests, Work + "/QZ_PlanTest.csv"));
  const auto end = tests.find('\n');
  const auto field = tests.find(';');
  if (end == std::string::npos || field == std::string::npos || field > end)
    GTEST_SKIP() << "the sample base has no plan test to copy";
  // QZ_PlanTest is loaded before QZ_PlanPerson.
  tests += "\"405\"" + tests.substr(field, end + 1 - field);
  ASSERT_TRUE(WriteWholeFileText(tests, Work + "/QZ_PlanTest.csv"));
  std::string persons;
  ASSERT_TRUE(ReadWholeFileText(persons, Work + "/QZ_PlanPerson.csv"));
  persons += "\"404\";\"P1\"\r\n";
  ASSERT_TRUE(WriteWholeFileText(persons, Work + "/QZ_PlanPerson.csv"));
  const std::string bad = Folder.Path + "/base_two_orphans";
  ASSERT_EQ(std::system(
                ("cd '" + Work + "' && zip -q -j '" + bad + ".zip' *.csv && rm -f *.csv").c_str()),
            0);
  auto form = Restore(bad + ".zip");
  const QString log = form->LogMemo->toPlainText();
  EXPECT_TRUE(log.contains("Ошибка записи в таблицу QZ_PlanTest (запись ")) << log.toStdString();
  EXPECT_FALSE(log.contains("QZ_PlanPerson (запись ")) << log.toStdString();
}

TEST_P(BaseAdminTest, FailedInsertsAreLoggedAndSkippedWhenIgnoringErrors) {
  // A duplicate key and a text too long for the column (PostgreSQL) or a clash (SQLite): each
  // insert that fails is logged with its record number.
  const std::string file = Work + "/grades.csv";
  ASSERT_TRUE(
      WriteWholeFileText("\"Person_Grade\";\"PersonGrade_Name\"\r\n"
                         "\"7\";\"O'Neil \xE8\"\r\n"
                         "\"1\";\"duplicate\"\r\n"
                         "\"8\";\r\n",
                         file));
  QPlainTextEdit log;
  Query q(Conn.get());
  EXPECT_TRUE(LoadCSVIntoTable(&q, "QZ_PGrade", file, true, &log, nullptr));
  EXPECT_TRUE(log.toPlainText().startsWith("Ошибка записи в таблицу QZ_PGrade (запись 2) : "))
      << log.toPlainText().toStdString();
  const Rows rows = Read("QZ_PGrade");
  auto find = [&](long id) -> const std::vector<Value>* {
    for (const auto& r : rows)
      if (r[0] == Value(id))
        return &r;
    return nullptr;
  };
  ASSERT_NE(find(7), nullptr);
  EXPECT_EQ((*find(7))[1], Value("O'Neil и"));
  ASSERT_NE(find(8), nullptr);
  EXPECT_TRUE((*find(8))[1].IsNull());

  // Without the switch the first failed insert fails the load; a header naming something that
  // is no column name fails it before any insert.
  QPlainTextEdit log2;
  EXPECT_FALSE(LoadCSVIntoTable(&q, "QZ_PGrade", file, false, &log2, nullptr));
  ASSERT_TRUE(WriteWholeFileText("\"Person_Grade) values (1,'x');--\"\r\n\"5\"\r\n", file));
  EXPECT_FALSE(LoadCSVIntoTable(&q, "QZ_PGrade", file, true, nullptr, nullptr));
  EXPECT_FALSE(LoadCSVIntoTable(&q, "QZ_PGrade", Work + "/missing.csv", true, nullptr, nullptr));
}

// Values at their column limits with line breaks of every kind, and characters windows-1251
// lacks: a backup restored into an empty database gives back every row byte for byte.
TEST_P(BaseAdminTest, BackupThenRestoreGivesBackEveryValueByteForByte) {
  backup_test::MessageRecorder messages;
  NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables = true;
  std::string note;  // 1,024 characters, a line feed every 48
  while (note.size() < 1024)
    note += note.size() % 48 == 47 ? '\n' : static_cast<char>('a' + note.size() % 26);
  std::string mixed = "Ёлка\r\nвторая\rтретья\n\nпятая; \"кавычки\" и 'апостроф'";
  while (platform::Utf8Length(mixed) < 1024)
    mixed += "ж\n";
  std::string name = "José Müller Łukasz 日本 \xF0\x9F\x98\x80 ";
  while (platform::Utf8Length(name) < 250)
    name += "ß";
  ASSERT_EQ(platform::Utf8Length(mixed), 1024u);
  ASSERT_EQ(platform::Utf8Length(name), 250u);
  const char* person =
      "insert into QZ_Person (Person_Id, Person_FullName, Person_Dep, Person_Notes) "
      "values (?, ?, ?, ?)";
  Exec(person, {"P3", "Ivan", "Отдел №1", note});
  Exec(person, {"P4", name, "Łódź", mixed});
  Exec("insert into QZ_PDep (Person_Dep, PersonDep_Name) values (?, ?)", {"Łódź", "€ ü ☺"});
  Exec("insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, PersonAuth_Notes) values (?, ?, ?)",
       {"P4", "ABCD1234", " \r\n "});
  const Snapshot before = ReadAll();

  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty()) << (messages.Texts().empty() ? "" : messages.Texts().front());
  EmptyAll();
  auto form = Restore(zip);
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << form->LogMemo->toPlainText().toStdString();
  const Snapshot after = ReadAll();
  for (std::size_t t = 0; t < after.size(); ++t) {
    SCOPED_TRACE(kTables[t].first);
    EXPECT_EQ(after[t], before[t]);
  }
}

// What today's windows-1251 archives hold: windows-1251 work files whose values keep their line
// breaks as single line feeds, the form the editors store.
TEST_P(BaseAdminTest, Windows1251ArchiveOfBeforeStillRestores) {
  backup_test::MessageRecorder messages;
  NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables = true;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const std::string cp1251Person = platform::Utf8ToCp1251(
      "\"Person_Id\";\"Person_FullName\";\"Person_Notes\"\r\n"
      "\"P7\";\"Жуков Ёж\";\"строка 1\nстрока 2\nцена 5€\"\r\n",
      platform::Unmappable::Question);
  ASSERT_TRUE(WriteWholeFileText(cp1251Person, Work + "/QZ_Person.csv"));
  const std::string old = Folder.Path + "/base_old";
  ASSERT_EQ(std::system(("cd '" + Work + "' && zip -q -j '" + old + ".zip' *.csv").c_str()), 0);
  EmptyAll();
  auto form = Restore(old + ".zip");
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"));
  Query q(Conn.get(), "select Person_FullName, Person_Notes from QZ_Person");
  auto rows = q.Open();
  ASSERT_EQ(rows.RecordCount(), 1u);
  rows.First();
  EXPECT_EQ(rows.AsString("Person_FullName"), "Жуков Ёж");
  EXPECT_EQ(rows.AsString("Person_Notes"), "строка 1\nстрока 2\nцена 5€");
}

// With the ignore-errors switch a record that cannot be inserted is left out, the records after
// it still come (also inside the one transaction), and the window says what was left out.
TEST_P(BaseAdminTest, RestoreThatSkipsRecordsSaysSo) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, Work + "/QZ_Plan.csv"));
  const std::string header = text.substr(0, text.find("\r\n") + 2);
  text = header + "\"3\";\"2027-02-01 00:00:00\";\"2027-02-02 00:00:00\";\"x\"\r\n" +
         "\"3\";\"2027-03-01 00:00:00\";\"2027-03-02 00:00:00\";\"duplicate\"\r\n" +
         text.substr(header.size());
  ASSERT_TRUE(WriteWholeFileText(text, Work + "/QZ_Plan.csv"));
  ASSERT_TRUE(fs::remove(Work + "/QZ_PGrade.csv"));
  const std::string bad = Folder.Path + "/base_skips";
  ASSERT_EQ(std::system(("cd '" + Work + "' && zip -q -j '" + bad + ".zip' *.csv").c_str()), 0);

  const Snapshot before = ReadAll();
  EmptyAll();
  auto form = std::make_unique<TNovixBaseAdminRestoreForm>();
  form->ArchiveAutosaveCheckBox->setChecked(false);
  form->IgnoreErrorsFlagCheckBox->setChecked(true);
  ASSERT_TRUE(form->ArchiveTranModeCheckBox->isChecked());
  form->ArchiveFileNameEdit->setText(QString::fromStdString(bad + ".zip"));
  form->OkActionExecute();
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено не полностью"));
  EXPECT_EQ(messages.Texts(),
            std::vector<std::string>{"Восстановление выполнено не полностью: пропущено записей - "
                                     "1, таблиц - 1 (см. журнал операции восстановления)"});
  const QString log = form->LogMemo->toPlainText();
  EXPECT_TRUE(log.contains("Ошибка записи в таблицу QZ_Plan (запись 2) : ")) << log.toStdString();
  EXPECT_TRUE(log.contains("Не найден файл " + QString::fromStdString(Work) + "/QZ_PGrade.csv"));
  // Every record but the duplicate is there, those after it included.
  const Snapshot after = ReadAll();
  EXPECT_EQ(after[2].size(), before[2].size() + 1);
  EXPECT_EQ(after[0], before[0]);
}

// Stores one act with its two scale values in one transaction of its own connection, as the web
// server does.
void StoreAct(platform::db::Connection& Writer, long Act) {
  Writer.BeginTransaction();
  try {
    Query act(Writer,
              "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime, Act_Duration) "
              "values (?, ?, ?, ?, ?)");
    act.SetParams({"P1", "T-1", Act, DateTime{2026, 12, 13, 8, 0, 0}, 60});
    act.Execute();
    for (const char* scale : {"S1", "S2"}) {
      Query result(Writer,
                   "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id, "
                   "ActRating_Value) values (?, ?, ?, ?, ?)");
      result.SetParams({"P1", "T-1", Act, scale, Act % 7});
      result.Execute();
    }
    Writer.Commit();
  } catch (...) {
    if (Writer.InTransaction())
      Writer.Rollback();
    throw;
  }
}

// The web server storing acts one after another on a connection of its own, numbered from First,
// Pause apart, until it is stopped.
class ActWriter {
 public:
  ActWriter(std::unique_ptr<platform::db::Connection> Conn, long First,
            std::chrono::milliseconds Pause)
      : Conn_(std::move(Conn)), Thread_([this, First, Pause] {
          try {
            for (long act = First; !Stop_; ++act) {
              StoreAct(*Conn_, act);
              ++Stored_;
              std::this_thread::sleep_for(Pause);
            }
          } catch (const std::exception& e) {
            Error_ = e.what();
          }
        }) {}
  ~ActWriter() { Stop(); }
  long Stored() const { return Stored_; }
  // Stops the writer; the error it met, or "".
  std::string Stop() {
    Stop_ = true;
    if (Thread_.joinable())
      Thread_.join();
    return Error_;
  }

 private:
  std::unique_ptr<platform::db::Connection> Conn_;
  std::atomic<bool> Stop_{false};
  std::atomic<long> Stored_{0};
  std::string Error_;
  std::thread Thread_;
};

// The web server stores acts while the backup runs (a writer of its own all along, and one act
// stored between the reads of the scale values and of the acts): the archive is one moment of
// the database, so the restored acts are whole, and no write waited on the backup.
TEST_P(BaseAdminTest, BackupWhileActsAreStoredIsOneMomentOfTheDatabase) {
  backup_test::MessageRecorder messages;
  // Details before their masters, as the back office lists them.
  Bind({}, {{"QZ_ActResult", false}, {"QZ_Act", false}, {"QZ_A_Ver", false}});
  for (long act = 1; act <= 50; ++act)
    StoreAct(*Conn, act);

  ActWriter writer(Db->Connect(), 1000, std::chrono::milliseconds(0));

  TNovixBaseAdminBackupForm form;
  const std::string zip = form.ArchiveFileNameEdit->text().toStdString() + ".zip";
  auto between = Db->Connect();
  std::string betweenError;
  QObject::connect(form.ProccessAllProgressBar, &QProgressBar::valueChanged, [&](int table) {
    if (table != 0)  // the scale values are read, the acts not yet
      return;
    try {
      StoreAct(*between, 999999);
    } catch (const std::exception& e) {
      betweenError = e.what();
    }
  });
  QTest::mouseClick(form.OkButton, Qt::LeftButton);
  EXPECT_EQ(writer.Stop(), "");
  EXPECT_EQ(betweenError, "");  // the backup holds no write lock
  ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  ASSERT_EQ(form.StatusSignLabel->text(), QString("Архивация выполнена успешно"));

  // Restored into the emptied tables: every act has its two scale values.
  Exec("delete from QZ_Act");
  auto restore = Restore(zip);
  ASSERT_EQ(restore->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << restore->LogMemo->toPlainText().toStdString();
  const Rows acts = Read("QZ_Act");
  const Rows results = Read("QZ_ActResult");
  std::map<std::int64_t, int> valuesOfAct;
  for (const auto& row : results)
    ++valuesOfAct[row[2].AsInteger()];
  EXPECT_GE(acts.size(), 50u);
  EXPECT_EQ(results.size(), 2 * acts.size());
  for (const auto& row : acts)
    EXPECT_EQ(valuesOfAct[row[2].AsInteger()], 2) << "act " << row[2].AsInteger();
  for (const auto& row : acts)
    EXPECT_NE(row[2].AsInteger(), 999999);  // stored after the backup's moment
}

// A restore that runs without one transaction, while the web server stores acts on a connection
// of its own: each of the restore's statements waits its turn at the write lock, and neither side
// loses a row or hangs.
TEST_P(BaseAdminTest, RestoreOutsideATransactionTakesTurnsWithAWriter) {
  backup_test::MessageRecorder messages;
  Bind({}, {{"QZ_ActResult", false}, {"QZ_Act", false}, {"QZ_A_Ver", false}});
  for (long act = 1; act <= 150; ++act)
    StoreAct(*Conn, act);
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Rows actsBefore = Read("QZ_Act");

  ActWriter writer(Db->Connect(), 100000, std::chrono::milliseconds(2));
  while (writer.Stored() < 3)
    std::this_thread::yield();
  auto form = std::make_unique<TNovixBaseAdminRestoreForm>();
  form->ArchiveAutosaveCheckBox->setChecked(false);
  form->ArchiveTranModeCheckBox->setChecked(false);
  form->ArchiveFileNameEdit->setText(QString::fromStdString(zip));
  form->OkActionExecute();
  EXPECT_EQ(writer.Stop(), "");
  ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  ASSERT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << form->LogMemo->toPlainText().toStdString();
  // Every archived act is back with its two scale values; the server's acts are whole too.
  const Rows acts = Read("QZ_Act");
  std::map<std::int64_t, int> valuesOfAct;
  for (const auto& row : Read("QZ_ActResult"))
    ++valuesOfAct[row[2].AsInteger()];
  std::size_t archived = 0;
  for (const auto& row : acts) {
    EXPECT_EQ(valuesOfAct[row[2].AsInteger()], 2) << "act " << row[2].AsInteger();
    archived += row[2].AsInteger() < 100000 ? 1 : 0;
  }
  EXPECT_EQ(archived, actsBefore.size());
}

// A writer holds a table of the restore when the protected restore begins (a plan's member, and
// so its plan through the key) and then writes to a table that comes before it in the restore's
// order of locks (masters first). On PostgreSQL the restore locks its tables against writers:
// waiting with its first locks held it would be the one the deadlock check cancels, so it gives
// them back and tries again. The writer finishes, and the restore replaces the data with the
// backup's on either engine (on SQLite the writer holds the database's write lock, and the
// restore waits for its commit).
TEST_P(BaseAdminTest, ProtectedRestoreLetsAWriterInTheOtherOrderFinish) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  RestoreBesideWriter(
      zip, messages, before, [&](platform::db::Connection& writerConn, std::atomic<bool>& holding) {
        writerConn.BeginTransaction();
        Query member(&writerConn,
                     "insert into QZ_PlanPerson (Plan_Id, Person_Id) values (2, 'P1')");
        member.Execute();
        holding = true;
        AwaitALockWaitOnPostgreSQL();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Query gender(&writerConn,
                     "insert into QZ_PGender (Person_Gender, PersonGender_Name) values ('W', 'w')");
        gender.Execute();
        writerConn.Commit();
      });
}

// Runs stored one after another with no pause by four writers, as a web server stores them:
// each writes its act, then the act's result, so that one of them almost always holds the act
// table. The protected restore still gets its locks within its lock wait and restores the
// backup; the runs stored after it are whole. (On PostgreSQL a restore that took the results'
// table first met a run holding the acts and waiting for the results at every try, until its
// tries ran out.) SQLite keeps no queue for its write lock: its restore's short tries take it
// between two of the writers' transactions most of the time, but on a loaded machine they can
// lose every race within the lock wait, as README says, so that shape is no test there.
TEST_P(BaseAdminTest, ProtectedRestoreGetsItsLocksWhileRunsAreStoredNonstop) {
  if (GetParam() != DbEngine::PostgreSQL)
    GTEST_SKIP() << "only PostgreSQL queues the restore's wait for its locks";
  Bind({},
       {{"QZ_ActResult", false}, {"QZ_Act", false}, {"QZ_PGender", false}, {"QZ_A_Ver", false}});
  Exec("insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime) values ('B', 'T', 1, ?)",
       {DateTime{2026, 1, 1, 0, 0, 0}});
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 3000;
  Conn->SetLimits(limits);
  std::atomic<bool> restored = false;
  std::atomic<int> stored = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w, writerConn = Db->Connect()] {
      for (int n = 0; !restored; ++n) {
        const std::string person = "W" + std::to_string(w);
        try {
          writerConn->BeginTransaction();
          Query act(writerConn.get(),
                    "insert into QZ_Act (Person_Id, Test_Id, Act_Id, Act_DateTime) "
                    "values (?, 'T', ?, ?)");
          act.SetParams({person, n, DateTime{2026, 1, 2, 0, 0, 0}});
          act.Execute();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          Query result(writerConn.get(),
                       "insert into QZ_ActResult (Person_Id, Test_Id, Act_Id, TestRating_Id) "
                       "values (?, 'T', ?, 'R')");
          result.SetParams({person, n});
          result.Execute();
          writerConn->Commit();
          ++stored;
        } catch (const std::exception&) {
          writerConn->Rollback();  // told to wait no longer, as a run told to send again
        }
      }
    });
  while (stored < 2)
    std::this_thread::yield();
  const auto form = Restore(zip);
  restored = true;
  for (std::thread& writer : writers)
    writer.join();
  ASSERT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << form->LogMemo->toPlainText().toStdString();
  EXPECT_EQ(Query(Conn.get(), "select count(*) from QZ_Act where Person_Id = 'B'")
                .Open()
                .ValueAt(0, 0)
                .AsInteger(),
            1);
  // Every act stored has its result: none was cut in two by the restore.
  EXPECT_EQ(Query(Conn.get(),
                  "select count(*) from QZ_Act a where Person_Id <> 'B' and not "
                  "exists (select 1 from QZ_ActResult r where r.Person_Id = "
                  "a.Person_Id and r.Act_Id = a.Act_Id)")
                .Open()
                .ValueAt(0, 0)
                .AsInteger(),
            0);
}

// The restore's short wait for its table locks ends with the locks: a statement of the restore
// waits the session's lock wait, as set on the open connection (not as it was when it opened).
// Here the plans are left out of the restore, and a writer holds the plan its rows refer to for
// longer than the lock wait the connection opened with.
TEST_P(BaseAdminTest, ProtectedRestoreWaitsTheSessionsLockWaitAfterItsLocks) {
  Bind({}, {{"QZ_PlanPerson", false}, {"QZ_PlanTest", false}, {"QZ_A_Ver", false}});
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 100;
  Conn->Close();
  Conn->SetLimits(limits);
  Conn->Open(Db->params());
  limits.lockWaitMs = 5000;
  Conn->SetLimits(limits);
  RestoreBesideWriter(
      zip, messages, before, [&](platform::db::Connection& writerConn, std::atomic<bool>& holding) {
        const bool pg = writerConn.engine() == platform::db::Engine::PostgreSQL;
        writerConn.BeginTransaction();
        Query plan(&writerConn, pg ? "select * from QZ_Plan where Plan_Id = 1 for update"
                                   : "update QZ_Plan set Plan_Text = Plan_Text "
                                     "where Plan_Id = 1");
        if (pg)
          plan.Open();
        else
          plan.Execute();
        holding = true;
        AwaitALockWaitOnPostgreSQL();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        writerConn.Commit();
      });
}

// On an SQLite database not in WAL mode (a data source that sets no journal mode, a mode changed
// by hand) the restore's commit waits until the readers under way have ended. Its wait is the
// session's lock wait, not the short wait of its tries for the write lock: a reader that reads
// for a second meanwhile, as a report over the whole register does, delays the restore and does
// not fail it.
TEST_P(BaseAdminTest, ProtectedRestoreCommitsAfterALongReaderOnADatabaseNotInWalMode) {
  if (GetParam() != DbEngine::SQLite)
    GTEST_SKIP() << "journal modes are SQLite's";
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  Exec("delete from QZ_PlanPerson");
  // The journal mode changes only with no other session open.
  FreeBaseAdminDataModule();
  Conn.reset();
  static int sources = 0;
  const platform::db::ConnectionParams rollbackJournal{
      "QUIZA_ROLLBACK_JOURNAL" + std::to_string(++sources), "", ""};
  Db->AddDataSource(rollbackJournal.dataSource, "Driver=SQLite3\nDatabase=" + Db->folder() +
                                                    "/base.db\nTimeout=10000\nNoCreat=1\n");
  const auto open = [&](int LockWaitMs) {
    auto c = std::make_unique<platform::db::Connection>();
    platform::db::SessionLimits limits;
    limits.lockWaitMs = LockWaitMs;
    c->SetLimits(limits);
    c->Open(rollbackJournal);
    return c;
  };
  Conn = open(10000);
  ASSERT_EQ(Query(Conn.get(), "PRAGMA journal_mode = DELETE").Open().ValueAt(0, 0).AsString(),
            "delete");
  Bind();
  std::atomic<bool> reading = false;
  std::atomic<bool> restoreCommitting = false;
  std::thread reader([&, readerConn = open(10000), probe = open(1)] {
    readerConn->BeginReadTransaction();
    Query(readerConn.get(), "select count(*) from QZ_Plan").Open();
    reading = true;
    // A session that cannot read even briefly tells that the restore waits to commit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!restoreCommitting && std::chrono::steady_clock::now() < until) {
      try {
        Query(probe.get(), "select count(*) from QZ_Plan").Open();
      } catch (const platform::db::DbError&) {
        restoreCommitting = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    readerConn->Rollback();
  });
  while (!reading)
    std::this_thread::yield();
  const auto form = Restore(zip);
  reader.join();
  EXPECT_TRUE(restoreCommitting);
  ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  ASSERT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << form->LogMemo->toPlainText().toStdString();
  EXPECT_EQ(ReadAll(), before);
}

// A protected restore that cannot start leaves every row as it was and says why: a table name
// that is not a plain identifier is named, on either engine, and a writer holding a table for
// longer than the session's lock wait fails the restore before anything is deleted.
TEST_P(BaseAdminTest, ProtectedRestoreThatCannotStartDeletesNothing) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  struct Case {
    const char* name;
    bool oddName;
    std::string log;
  };
  const Case cases[] = {
      {"table name not an identifier", true, "Ошибка очистки таблицы: QZ_Plan x"},
      {"writer holds a table", false, "Ошибка блокировки таблиц"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<const char*, bool>> tables(std::begin(kTables), std::end(kTables));
    if (c.oddName)
      tables.insert(tables.begin(), {"QZ_Plan x", false});
    Bind({}, tables);
    platform::db::SessionLimits limits = Conn->limits();
    limits.lockWaitMs = c.oddName ? 10000 : 300;
    Conn->SetLimits(limits);
    std::atomic<bool> holding = false;
    std::atomic<bool> restored = false;
    std::thread writer([&, writerConn = Db->Connect()] {
      if (!c.oddName) {
        writerConn->BeginTransaction();
        Query plan(writerConn.get(), "update QZ_Plan set Plan_Text = Plan_Text where Plan_Id = 1");
        plan.Execute();
      }
      holding = true;
      while (!restored)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!c.oddName)
        writerConn->Rollback();
    });
    while (!holding)
      std::this_thread::yield();
    const auto form = Restore(zip);
    restored = true;
    writer.join();
    const std::string log = form->LogMemo->toPlainText().toStdString();
    EXPECT_NE(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"));
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts().back(), "Ошибка выполнения импорта");
    EXPECT_EQ(ReadAll(), before);
  }
}

// The protected restore waits for its table locks (on SQLite the database's write lock) as long
// as the session's lock wait (a minute here) while another session, as a web server storing a
// run, holds one of its tables. The window answers meanwhile: each way of stopping it below stops
// the restore at its next try, before anything is deleted. The transaction is ended, the session
// keeps its own lock wait, the window says that the import failed and why, and it is still there:
// its "Отмена" then closes it.
TEST_P(BaseAdminTest, ProtectedRestoreWaitingForItsLocksStopsWhenTheUserCancels) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 60000;
  Conn->SetLimits(limits);
  const std::string lockWait = LockWait();
  struct Case {
    const char* name;
    std::function<void(TNovixBaseAdminRestoreForm&)> stop;
  };
  const Case cases[] = {
      {"Отмена", [](auto& Form) { QTest::mouseClick(Form.CancelButton, Qt::LeftButton); }},
      {"Esc", [](auto& Form) { QTest::keyClick(&Form, Qt::Key_Escape); }},
      {"the window closed", [](auto& Form) { Form.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t messagesBefore = messages.Texts().size();
    TNovixBaseAdminRestoreForm form;
    const bool stopped = StopTheRestoreWhileItWaits(form, zip, [&] { c.stop(form); });
    const std::string log = form.LogMemo->toPlainText().toStdString();
    EXPECT_TRUE(stopped);
    EXPECT_NE(log.find("Восстановление отменено"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ошибка блокировки таблиц"), std::string::npos) << log;
    EXPECT_EQ(form.StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
    ASSERT_EQ(messages.Texts().size(), messagesBefore + 1);
    EXPECT_EQ(messages.Texts().back(), "Ошибка выполнения импорта");
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(LockWait(), lockWait);
    EXPECT_EQ(ReadAll(), before);
    EXPECT_TRUE(WorkFiles().empty());
    ASSERT_TRUE(form.isVisible());
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
}

// After a protected restore, stopped in its wait for its locks or run to its end, the back office
// goes on in the same session as before it: a statement waits the session's own lock wait again
// (here for a writer that holds a plan longer than a try of the restore), and the schema's keys
// still hold.
TEST_P(BaseAdminTest, TheSessionWorksAsBeforeAfterAProtectedRestore) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 60000;
  Conn->SetLimits(limits);
  struct Case {
    const char* name;
    std::function<void()> restore;
  };
  const Case cases[] = {
      {"stopped",
       [&] {
         TNovixBaseAdminRestoreForm form;
         EXPECT_TRUE(StopTheRestoreWhileItWaits(
             form, zip, [&] { QTest::mouseClick(form.CancelButton, Qt::LeftButton); }));
         EXPECT_EQ(form.StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
       }},
      {"finished",
       [&] {
         const auto form = Restore(zip);
         EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
             << form->LogMemo->toPlainText().toStdString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.restore();
    EXPECT_EQ(UpdateBesideAWriterHoldingForAMoment(), "");
    EXPECT_THROW(Exec("insert into QZ_PlanPerson (Plan_Id, Person_Id) values (999, 'P1')"),
                 platform::db::DbError);
  }
}

// A protected restore on SQLite whose session cannot be opened again for its tries (the database
// file gone meanwhile) restores nothing and says that the import failed; the session, opened
// again once the file is back, waits its own lock wait, not a try's.
TEST_P(BaseAdminTest, ProtectedRestoreWhoseSessionCannotBeOpenedAgainLeavesItsWait) {
  if (GetParam() != DbEngine::SQLite)
    GTEST_SKIP() << "only SQLite's session is opened again for the restore";
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  const std::string file = Db->folder() + "/base.db";
  fs::rename(file, file + ".away");
  const auto form = Restore(zip);
  fs::rename(file + ".away", file);
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
  ASSERT_EQ(messages.Texts().size(), 1U);
  EXPECT_EQ(messages.Texts().back(), "Ошибка выполнения импорта");
  Conn->Open(Db->params());
  EXPECT_EQ(ReadAll(), before);
  EXPECT_EQ(UpdateBesideAWriterHoldingForAMoment(), "");
}

// While the protected restore waits for its locks the window answers, but only its
// stop: clicks on every switch, on "..." and on OK, typing into the archive's name and Enter
// change nothing there, so that the window never shows a choice the running restore has already
// read and ignores. Once the restore has stopped, its "Отмена" still closes the window.
TEST_P(BaseAdminTest, ProtectedRestoreWaitingForItsLocksTakesOnlyItsStop) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 60000;
  Conn->SetLimits(limits);
  TNovixBaseAdminRestoreForm form;
  const bool transaction = form.ArchiveTranModeCheckBox->isChecked();
  const bool ignore = form.IgnoreErrorsFlagCheckBox->isChecked();
  std::size_t messagesDuring = 0;
  const bool tried = StopTheRestoreWhileItWaits(form, zip, [&] {
    const std::size_t messagesBefore = messages.Texts().size();
    for (QWidget* w : std::initializer_list<QWidget*>{
             form.ArchiveAutosaveCheckBox, form.ArchiveTranModeCheckBox,
             form.IgnoreErrorsFlagCheckBox, form.AchiveSelButton, form.OkButton})
      QTest::mouseClick(w, Qt::LeftButton);
    form.ArchiveFileNameEdit->setFocus();
    QTest::keyClicks(form.ArchiveFileNameEdit, "x");
    QTest::keyClick(&form, Qt::Key_Return);
    messagesDuring = messages.Texts().size() - messagesBefore;
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  });
  EXPECT_TRUE(tried);
  EXPECT_EQ(messagesDuring, 0U);
  EXPECT_FALSE(form.ArchiveAutosaveCheckBox->isChecked());
  EXPECT_EQ(form.ArchiveTranModeCheckBox->isChecked(), transaction);
  EXPECT_EQ(form.IgnoreErrorsFlagCheckBox->isChecked(), ignore);
  EXPECT_EQ(form.ArchiveFileNameEdit->text(), QString::fromStdString(zip));
  EXPECT_TRUE(form.LogMemo->toPlainText().contains("Восстановление отменено"))
      << form.LogMemo->toPlainText().toStdString();
  EXPECT_EQ(form.StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(ReadAll(), before);
  ASSERT_TRUE(form.isVisible());
  QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

// Esc pressed while the protected restore is inside the try that gets its locks (the writer it
// waited for ends meanwhile) reaches the window only once the locks are taken. Nothing is deleted
// yet: the restore still stops, the window says so, and the data are as they were.
TEST_P(BaseAdminTest, ProtectedRestoreStoppedDuringTheTryThatGetsItsLocksRestoresNothing) {
  const bool pg = GetParam() == DbEngine::PostgreSQL;
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  // Changed after the backup: a restore that ran would bring the old text back.
  Exec("update QZ_Plan set Plan_Text = 'changed' where Plan_Id = 1");
  const Snapshot before = ReadAll();
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 60000;
  Conn->SetLimits(limits);
  TNovixBaseAdminRestoreForm form;
  form.ArchiveAutosaveCheckBox->setChecked(false);
  form.ArchiveFileNameEdit->setText(QString::fromStdString(zip));
  form.open();
  // SQLite shows no waits: there the window answering in its wait a second time tells that the
  // restore has met the held lock, and its next try begins as it returns from the window.
  std::atomic<bool> answeredInTheWait = false;
  int answered = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!form.ArchiveFileNameEdit->isEnabled() && ++answered >= 2)
      answeredInTheWait = true;
  });
  watch.start(10);
  std::atomic<bool> pressed = false;
  // The key's events are made on the window's thread: an event makes the application's keyboard
  // device the first time, which must belong to the application's thread.
  auto press = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  auto release = std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  std::thread writer([&, holder = Db->Connect(), watcher = Db->Connect()] {
    holder->BeginTransaction();
    Query(holder.get(), "update QZ_Plan set Plan_Text = Plan_Text where Plan_Id = 1").Execute();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until &&
           (pg ? Query(watcher.get(), "select count(*) from pg_locks where not granted")
                         .Open()
                         .ValueAt(0, 0)
                         .AsInteger() == 0
               : !answeredInTheWait))
      std::this_thread::sleep_for(std::chrono::milliseconds(pg ? 2 : 0));
    // The restore's thread is inside its try: the key waits in its queue, and the try gets
    // the locks as soon as the writer ends.
    QCoreApplication::postEvent(&form, press.release());
    QCoreApplication::postEvent(&form, release.release());
    pressed = true;
    holder->Rollback();
  });
  QTest::mouseClick(form.OkButton, Qt::LeftButton);
  writer.join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(form.LogMemo->toPlainText().contains("Восстановление отменено"))
      << form.LogMemo->toPlainText().toStdString();
  EXPECT_EQ(form.StatusSignLabel->text(), QString("Ошибка выполнения импорта"));
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(ReadAll(), before);
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_TRUE(form.isVisible());
}

// The same stop by a termination signal (logout) while the restore waits for its locks: the
// restore stops before it deletes anything, and the program ends as its close ends it.
TEST_P(BaseAdminTest, ASignalWhileTheRestoreWaitsForItsLocksRuns) {
  if (::getenv(kSignalCase) == nullptr)
    GTEST_SKIP() << "run by ASignalWhileTheRestoreWaitsForItsLocksRestoresNothing";
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const Snapshot before = ReadAll();
  platform::db::SessionLimits limits = Conn->limits();
  limits.lockWaitMs = 60000;
  Conn->SetLimits(limits);
  const std::string lockWait = LockWait();
  QWidget Main;
  Main.show();
  platform::CloseOnTerminationSignals(&Main);
  TNovixBaseAdminRestoreForm form;
  const bool raised = StopTheRestoreWhileItWaits(form, zip, [] { ::raise(SIGTERM); });
  EXPECT_TRUE(raised);
  EXPECT_TRUE(form.LogMemo->toPlainText().contains("Восстановление отменено"))
      << form.LogMemo->toPlainText().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Main.isVisible() && !form.isVisible(); }, 10000));
  EXPECT_FALSE(Conn->InTransaction());
  EXPECT_EQ(LockWait(), lockWait);
  EXPECT_EQ(ReadAll(), before);
}

TEST_P(BaseAdminTest, ASignalWhileTheRestoreWaitsForItsLocksRestoresNothing) {
  if (::getenv(kSignalCase) != nullptr)
    GTEST_SKIP() << "the program of the case";
  RunCaseProgram("ASignalWhileTheRestoreWaitsForItsLocksRuns", GetParam());
}

// Staff-register rows written by another program hold what SQLite takes in any column. The
// backup names every value its archive cannot hold as stored, and the restore gives back the
// rest exactly as it was stored.
TEST_P(BaseAdminTest, ForeignRegisterValuesAreKeptOrNamed) {
  if (GetParam() != DbEngine::SQLite)
    GTEST_SKIP() << "PostgreSQL holds every column to its declared type";
  backup_test::MessageRecorder messages;
  NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables = true;
  Conn->ExecuteDirect(
      "insert into QZ_Person (Person_Id, Person_FullName, Person_BDate, Person_Grade, "
      "Person_Notes) values "
      "('F1', 'Ok', '1980-05-12', 'abc', 'x'), "
      "('F2', cast(x'C8E2E0ED' as text), '2026-01-01 10:00:00.123', 3.5, null), "
      "('F3', 'Ok', 7, 9223372036854775807, x'41FF'), "
      "('F4', 'Ok', '2026-01-01 10:00:00', 0.30000000000000004, '')");
  const std::string stored =
      "select Person_Id, quote(Person_FullName), quote(Person_BDate), quote(Person_Grade), "
      "quote(Person_Notes) from QZ_Person order by Person_Id";
  auto readStored = [&] {
    Rows rows;
    auto ds = Query(Conn.get(), stored).Open();
    for (ds.First(); !ds.Eof(); ds.Next())
      rows.push_back({ds.Get(std::size_t{0}), ds.Get(1), ds.Get(2), ds.Get(3), ds.Get(4)});
    return rows;
  };
  const Rows before = readStored();

  TNovixBaseAdminBackupForm form;
  const std::string zip = form.ArchiveFileNameEdit->text().toStdString() + ".zip";
  QTest::mouseClick(form.OkButton, Qt::LeftButton);
  EXPECT_EQ(form.StatusSignLabel->text(), QString("Архивация выполнена с изменениями данных"));
  EXPECT_EQ(form.CancelButtonAction(), form.DoneAction);  // the archive is made
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts().front(),
            "Архивация выполнена с изменениями данных. Значения, сохраненные в архиве не так, как "
            "они хранятся в базе данных (2):\r\n"
            "QZ_Person, запись 4, поле Person_FullName: текст не в кодировке UTF-8, сохранен как "
            "текст windows-1251\r\n"
            "QZ_Person, запись 5, поле Person_Notes: двоичные данные, сохранены как текст");

  EmptyAll();
  auto restore = Restore(zip);
  ASSERT_EQ(restore->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
      << restore->LogMemo->toPlainText().toStdString();
  Rows expected = before;
  expected[1][1] = Value("'Иван'");  // F2 and F3: the named ones come back as the archive has them
  expected[2][4] = Value("'Aя'");
  EXPECT_EQ(readStored(), expected);
}

// An archive whose work file is a link to a file elsewhere (zip --symlinks): nothing is
// unpacked, the link's target is neither read nor changed, and the restore says why.
TEST_P(BaseAdminTest, ArchiveEntryThatIsALinkIsRefused) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  const std::string outside = Folder.Path + "/outside.csv";
  ASSERT_TRUE(WriteWholeFileText("\"Person_Gender\";\"PersonGender_Name\"\r\n\"Z\";\"planted\"\r\n",
                                 outside));
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
  ASSERT_TRUE(fs::remove(Work + "/QZ_PGender.csv"));
  fs::create_symlink(outside, Work + "/QZ_PGender.csv");
  const std::string bad = Folder.Path + "/base_link.zip";
  ASSERT_EQ(std::system(("cd '" + Work + "' && zip -q --symlinks '" + bad + "' *.csv").c_str()), 0);
  ASSERT_TRUE(fs::is_symlink(Work + "/QZ_PGender.csv"));
  // The work file reader does not follow a link either.
  Query q(Conn.get());
  EXPECT_FALSE(
      LoadCSVIntoTable(&q, "QZ_PGender", Work + "/QZ_PGender.csv", true, nullptr, nullptr));

  const Snapshot before = ReadAll();
  auto form = Restore(bad);
  EXPECT_EQ(messages.Texts().back(), "Ошибка работы программы архиватора");
  EXPECT_EQ(form->StatusSignLabel->text(), QString("Ошибка работы программы архиватора"));
  EXPECT_TRUE(form->LogMemo->toPlainText().contains(
      "элемент архива QZ_PGender.csv не является обычным файлом"))
      << form->LogMemo->toPlainText().toStdString();
  EXPECT_EQ(ReadAll(), before);
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(WorkFiles().empty());
}

// Records go in batches; a record that fails inside a batch fails or is skipped alone, and the
// records before it are in the table as with one insert per record.
TEST_P(BaseAdminTest, FailingRecordInsideABatchIsFoundAlone) {
  Exec("delete from QZ_PlanPerson");
  Exec("delete from QZ_PlanTest");
  Exec("delete from QZ_Plan");
  std::string text = "\"Plan_Id\";\"Plan_FromDateTime\";\"Plan_ToDateTime\";\"Plan_Text\"\r\n";
  for (int record = 1; record <= 300; ++record) {
    const int id = record == 217 ? 5 : record;  // a duplicate of record 5
    text += "\"" + std::to_string(id) +
            "\";\"2027-01-01 00:00:00\";\"2027-01-02 00:00:00\";\"Plan " + std::to_string(record) +
            "\"\r\n";
  }
  const std::string file = Work + "/plans.csv";
  ASSERT_TRUE(WriteWholeFileText(text, file));
  Query q(Conn.get());
  const auto count = [&] {
    return Query(Conn.get(), "select count(*) from QZ_Plan").Open().Get(std::size_t{0}).AsInteger();
  };

  // Without the switch, outside a transaction: the records before the duplicate stay.
  QPlainTextEdit log;
  EXPECT_FALSE(LoadCSVIntoTable(&q, "QZ_Plan", file, false, &log, nullptr));
  EXPECT_EQ(count(), 216);
  EXPECT_TRUE(log.toPlainText().startsWith("Ошибка записи в таблицу QZ_Plan (запись 217) : "))
      << log.toPlainText().toStdString();
  EXPECT_EQ(log.toPlainText().count("Ошибка записи"), 1);

  // With it, inside one transaction: only the duplicate is left out.
  Exec("delete from QZ_Plan");
  QPlainTextEdit log2;
  long skipped = 0;
  Conn->BeginTransaction();
  EXPECT_TRUE(LoadCSVIntoTable(&q, "QZ_Plan", file, true, &log2, nullptr, &skipped));
  Conn->Commit();
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(count(), 299);
  EXPECT_EQ(log2.toPlainText().count("Ошибка записи"), 1);
  EXPECT_TRUE(log2.toPlainText().contains("(запись 217)"));
}

// A record that fails in a table's last, shorter batch (a duplicate key, an identifier over the
// column's width, a date that is none, a byte windows-1251 lacks) at its first, a middle or its
// last place, in tables of a batch less one and of a batch and three: exactly the records that
// fail alone are skipped and logged in order with the switch (inside a transaction); without it,
// outside one, the records before the first failure stay and only it is logged.
TEST_P(BaseAdminTest, FailingRecordsInTheLastShorterBatchAreFoundAlone) {
  const bool sqlite = GetParam() == DbEngine::SQLite;
  // Five more columns, all NULL, for shorter batches.
  const std::size_t batch = kRestoreValuesPerInsert / 8;
  enum class Failure { Duplicate, TooWide, NoDate, BadByte };
  const std::string file = Work + "/persons.csv";
  Query q(Conn.get());
  for (const std::size_t total : {batch - 1, batch + 3}) {
    // The last batch's first and last records, and one between when it holds more.
    const std::size_t tail = total % batch == 0 ? batch : total % batch;
    const std::size_t first = total - tail + 1;
    std::vector<std::size_t> places{first, total};
    if (tail > 2)
      places.push_back(first + tail / 2);
    for (const Failure failure :
         {Failure::Duplicate, Failure::TooWide, Failure::NoDate, Failure::BadByte}) {
      // SQLite keeps a date that is none as its text; a bad byte fails as it is read.
      const bool fails = failure != Failure::NoDate || !sqlite;
      std::string text =
          "\"Person_Id\";\"Person_FullName\";\"Person_BDate\";\"Person_TNum\";\"Person_WPos\";"
          "\"Person_Status\";\"Person_EMail\";\"Person_Notes\"\r\n";
      std::vector<std::string> stored;
      std::vector<std::size_t> failing;
      for (std::size_t record = 1; record <= total; ++record) {
        std::string id = std::to_string(record);
        id = "Q" + std::string(9 - id.size(), '0') + id;
        std::string name = "Сотрудник " + std::to_string(record);
        std::string date = "1980-01-02 03:04:05";
        const bool bad =
            std::find(places.begin(), places.end(), record) != places.end() && record > 1;
        if (bad && failure == Failure::Duplicate)
          id = "Q000000001";
        else if (bad && failure == Failure::TooWide)
          id += "X";
        else if (bad && failure == Failure::NoDate)
          date = "1980-02-30 25:61:00";
        text += "\"" + id + "\";\"" +
                platform::TextConverter("UTF-8", "WINDOWS-1251").Convert(name).value_or("") +
                (bad && failure == Failure::BadByte ? "\x98" : "") + "\";\"" + date + "\";;;;;\r\n";
        if (bad && fails)
          failing.push_back(record);
        else
          stored.push_back(id);
      }
      for (const bool ignore : {true, false}) {
        SCOPED_TRACE("records " + std::to_string(total) + ", failure " +
                     std::to_string(static_cast<int>(failure)) + (ignore ? ", ignored" : ""));
        EmptyAll();
        ASSERT_TRUE(WriteWholeFileText(text, file));
        QPlainTextEdit log;
        long skipped = 0;
        if (ignore)
          Conn->BeginTransaction();
        EXPECT_EQ(LoadCSVIntoTable(&q, "QZ_Person", file, ignore, &log, nullptr, &skipped),
                  ignore || failing.empty());
        if (ignore)
          Conn->Commit();
        std::vector<std::string> expected = stored;
        std::vector<std::size_t> logged = failing;
        if (!ignore && !failing.empty()) {
          expected.resize(failing.front() - 1);
          logged.resize(1);
        }
        std::vector<std::string> ids;
        const platform::db::Dataset rows =
            Query(Conn.get(), "select Person_Id from QZ_Person order by Person_Id").Open();
        for (std::size_t r = 0; r < rows.RecordCount(); ++r)
          ids.push_back(rows.ValueAt(r, 0).AsString());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(skipped, ignore ? static_cast<long>(failing.size()) : 0);
        // A driver's message may hold line breaks: each failure's entry is found by its head.
        const QString all = log.toPlainText();
        EXPECT_EQ(static_cast<std::size_t>(all.count("Ошибка записи в таблицу")), logged.size())
            << all.toStdString();
        qsizetype at = -1;
        for (const std::size_t number : logged) {
          const qsizetype found = all.indexOf(QString::fromStdString(
              "Ошибка записи в таблицу QZ_Person (запись " + std::to_string(number) + ") : "));
          EXPECT_GT(found, at) << number << ": " << all.toStdString();
          at = found;
        }
      }
    }
  }
}

// Each table goes in batches of as many records as fit the values of one insert, and its last
// records as one shorter batch: tables of no record, one, exactly one batch, one batch and one
// more, and several batches with a shorter one, restored through the window over other data, give
// back every value the backup held: NULLs beside empty texts, texts at their columns' widths in
// Cyrillic and in characters outside windows-1251 (the employees' file is UTF-8, the plans' one
// windows-1251), line breaks, quotes and separators, the integer column's limits and, on SQLite,
// bytes that are no UTF-8 (read, and so saved, as "?").
TEST_P(BaseAdminTest, RestoreOfEveryBatchShapeGivesBackWhatTheBackupHeld) {
  backup_test::MessageRecorder messages;
  NovixBaseAdminDataModule->BaseAdminSetup->RestoreExternalTables = true;
  const bool sqlite = GetParam() == DbEngine::SQLite;
  const auto repeated = [](const std::string& Piece, std::size_t Characters) {
    std::string text;
    while (platform::Utf8Length(text) < Characters)
      text += Piece;
    return text;
  };
  const std::size_t personBatch = kRestoreValuesPerInsert / 11;  // QZ_Person's columns
  const std::size_t planBatch = kRestoreValuesPerInsert / 4;     // QZ_Plan's columns
  const std::string fullName = repeated("Ж", 250);
  const std::string wideName = "日本 " + repeated("ß", 247);
  const std::string notes = repeated("ё;\"x\"\r\n'", 1024);
  const std::string planText = repeated("Щ", 100);
  const std::string notUtf8 = "\xC0\xFF not UTF-8 \xE2\x82";
  const std::string notUtf8Saved =
      platform::TextConverter("WINDOWS-1251", "UTF-8").Convert(notUtf8).value_or("");
  for (const std::size_t shape : {0, 1, 2, 3, 4}) {
    const std::size_t persons[] = {0, 1, personBatch, personBatch + 1, 3 * personBatch + 7};
    const std::size_t plans[] = {0, 1, planBatch, planBatch + 1, 2 * planBatch + 7};
    SCOPED_TRACE("employees " + std::to_string(persons[shape]) + ", plans " +
                 std::to_string(plans[shape]));
    EmptyAll();
    // Each statement prepared once for its rows.
    Query person(Conn.get(),
                 "insert into QZ_Person (Person_Id, Person_TNum, Person_FullName, Person_BDate, "
                 "Person_Grade, Person_EMail, Person_Notes) values (?, ?, ?, ?, ?, ?, ?)");
    Query plan(Conn.get(),
               "insert into QZ_Plan (Plan_Id, Plan_FromDateTime, Plan_ToDateTime, Plan_Text) "
               "values (?, ?, ?, ?)");
    person.SetKeepPrepared(true);
    plan.SetKeepPrepared(true);
    Conn->BeginTransaction();
    for (std::size_t i = 0; i < persons[shape]; ++i) {
      // At the column's width of ten.
      std::string id = std::to_string(i);
      id = "Q" + std::string(9 - id.size(), '0') + id;
      const Value grade = i % 4 == 0   ? Value(2147483647)
                          : i % 4 == 1 ? Value(-2147483647 - 1)
                          : i % 4 == 2 ? Value()
                                       : Value(static_cast<long long>(i));
      person.SetParams(
          {id, i % 3 == 0 ? Value() : Value(std::string(i % 3 == 1 ? "" : "0123456789")),
           i % 5 == 0   ? Value()
           : i % 5 == 1 ? Value(fullName)
           : i % 5 == 2 ? Value(wideName)
                        : Value("Сотрудник " + std::to_string(i)),
           i % 2 ? Value(DateTime{1970 + static_cast<int>(i % 50), 1 + static_cast<int>(i % 12),
                                  1 + static_cast<int>(i % 28), 0, 0, 0})
                 : Value(),
           grade, i % 7 == 3 ? Value(std::string(" \r\n ")) : Value(),
           i % 6 == 0             ? Value(notes)
           : i % 6 == 1 && sqlite ? Value(notUtf8)
                                  : Value()});
      person.Execute();
    }
    for (std::size_t i = 0; i < plans[shape]; ++i) {
      const Value id = i == 0   ? Value(2147483647)
                       : i == 1 ? Value(-2147483647 - 1)
                                : Value(static_cast<long long>(i));
      plan.SetParams(
          {id, DateTime{2026, 1 + static_cast<int>(i % 12), 1, 8, 30, static_cast<int>(i % 60)},
           DateTime{2027, 12, 31, 23, 59, 59},
           i % 4 == 0   ? Value()
           : i % 4 == 1 ? Value(planText)
           : i % 4 == 2 ? Value(std::string())
                        : Value("План «" + std::to_string(i) + "»")});
      plan.Execute();
    }
    Conn->Commit();
    Conn->statements().Drop(person.preparedSql());
    Conn->statements().Drop(plan.preparedSql());
    Snapshot before = ReadAll();
    std::string zip;
    {
      backup_test::MessageRecorder backupMessages;
      TNovixBaseAdminBackupForm backup;
      backup.ArchiveFullModeCheckBox->setChecked(true);
      zip = backup.ArchiveFileNameEdit->text().toStdString() + ".zip";
      backup.OkActionExecute();
      // The backup names the bytes that are no UTF-8: saved as their windows-1251 text, which
      // is what the backup holds.
      EXPECT_EQ(backupMessages.Texts().empty(), !sqlite || persons[shape] < 2);
    }
    ASSERT_TRUE(fs::exists(zip));
    for (std::size_t i = 1; sqlite && i < persons[shape]; i += 6)
      before[kPersonTable][i].back() = Value(notUtf8Saved);
    // Other data in the tables, which the restore replaces.
    EmptyAll();
    Seed();
    auto form = Restore(zip);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
    EXPECT_EQ(form->StatusSignLabel->text(), QString("Восстановление выполнено успешно"))
        << form->LogMemo->toPlainText().toStdString();
    const Snapshot after = ReadAll();
    for (std::size_t t = 0; t < after.size(); ++t) {
      SCOPED_TRACE(kTables[t].first);
      EXPECT_EQ(after[t], before[t]);
    }
    ASSERT_EQ(after[kPersonTable].size(), persons[shape]);
    fs::remove(zip);
  }
}

// Runs Drive on the backup window that the restore opens before it starts.
void OnBackupWindow(std::function<void(TNovixBaseAdminBackupForm&)> Drive) {
  QTimer::singleShot(0, [Drive] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TNovixBaseAdminBackupForm*>(w); form && form->isVisible()) {
        Drive(*form);
        return;
      }
    ADD_FAILURE() << "no backup window";
  });
}

TEST_P(BaseAdminTest, BackupBeforeTheRestore) {
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  Exec("insert into QZ_PGender (Person_Gender, PersonGender_Name) values (?, ?)", {"X", "лишний"});
  const Snapshot changed = ReadAll();

  // Cancelled: nothing happens, the window stays ready.
  TNovixBaseAdminRestoreForm form;
  form.ArchiveFileNameEdit->setText(QString::fromStdString(zip));
  QString caption;
  OnBackupWindow([&](TNovixBaseAdminBackupForm& backup) {
    caption = backup.windowTitle();
    backup.CancelButton->click();
  });
  form.OkActionExecute();
  EXPECT_EQ(caption, QString("Архивация БД (перед восстановлением)"));
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_TRUE(form.OkAction->isEnabled());
  EXPECT_FALSE(form.StatusSignLabel->isVisibleTo(&form));
  EXPECT_EQ(ReadAll(), changed);

  // Completed: a second archive of the changed database, then the restore of the first one.
  std::string autosave;
  OnBackupWindow([&](TNovixBaseAdminBackupForm& backup) {
    autosave = backup.ArchiveFileNameEdit->text().toStdString() + ".zip";
    // The stamp has whole seconds: make the name differ from the first archive's.
    backup.ArchiveFileNameEdit->setText(backup.ArchiveFileNameEdit->text() + "_auto");
    autosave = backup.ArchiveFileNameEdit->text().toStdString() + ".zip";
    backup.OkActionExecute();
    backup.CancelButton->click();  // now "Готово"
  });
  form.OkActionExecute();
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  EXPECT_EQ(form.StatusSignLabel->text(), QString("Восстановление выполнено успешно"));
  EXPECT_TRUE(fs::exists(autosave));
  EXPECT_NE(ReadAll(), changed);
}

// Run as a program of its own by the test after it.

TEST_P(BaseAdminTest, ASignalAfterTheBackupBeforeTheRestoreRuns) {
  if (::getenv(kSignalCase) == nullptr)
    GTEST_SKIP() << "run by ASignalAtTheBackupBeforeTheRestoreRestoresNothing";
  backup_test::MessageRecorder messages;
  const std::string zip = Backup(true, messages);
  ASSERT_FALSE(zip.empty());
  Exec("insert into QZ_PGender (Person_Gender, PersonGender_Name) values (?, ?)", {"X", "лишний"});
  const Snapshot changed = ReadAll();
  QWidget Main;
  Main.show();
  platform::CloseOnTerminationSignals(&Main);
  TNovixBaseAdminRestoreForm form;
  form.ArchiveFileNameEdit->setText(QString::fromStdString(zip));
  OnBackupWindow([&](TNovixBaseAdminBackupForm& backup) {
    backup.ArchiveFileNameEdit->setText(backup.ArchiveFileNameEdit->text() + "_auto");
    backup.OkActionExecute();  // now "Готово", the backup done
    ::raise(SIGTERM);
  });
  form.OkActionExecute();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Main.isVisible(); }, 10000));
  EXPECT_NE(form.StatusSignLabel->text(), QString("Восстановление выполнено успешно"));
  EXPECT_EQ(ReadAll(), changed);
}

// SIGTERM (logout) while the backup made before a restore stands done: the program ends, and the
// restore does not start, for it would be cut off half done; the database stays as it was.
TEST_P(BaseAdminTest, ASignalAtTheBackupBeforeTheRestoreRestoresNothing) {
  if (::getenv(kSignalCase) != nullptr)
    GTEST_SKIP() << "the program of the case";
  RunCaseProgram("ASignalAfterTheBackupBeforeTheRestoreRuns", GetParam());
}

TEST_P(BaseAdminTest, RestoreStopsEarlyOnMissingInput) {
  backup_test::MessageRecorder messages;
  TNovixBaseAdminRestoreForm form;
  form.OkActionExecute();
  form.ArchiveFileNameEdit->setText(QString::fromStdString(Folder.Path + "/nothing.zip"));
  form.OkActionExecute();
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"Не выбрано имя файла для восстановления",
                                      "Не найден файл архива\r\n" + Folder.Path + "/nothing.zip"}));
  EXPECT_TRUE(form.OkAction->isEnabled());
  EXPECT_EQ(MakeArchiveFileFilter(),
            "Архивы системы восстановления(*.zip)|*.zip|Все файлы(*.*)|*.*");
}

INSTANTIATE_TEST_SUITE_P(Db, BaseAdminTest, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

TEST(BaseAdminWindows, SetupNotBound) {
  FreeBaseAdminDataModule();
  backup_test::MessageRecorder messages;
  TNovixBaseAdminBackupForm backup;
  EXPECT_TRUE(backup.ArchiveFileNameEdit->text().isEmpty());
  backup.OkActionExecute();
  TNovixBaseAdminRestoreForm restore;
  restore.OkActionExecute();
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"NovixBaseAdmin - Setup info is not set",
                                                        "NovixBaseAdmin - Setup info is not set"}));
  EXPECT_TRUE(backup.OkAction->isEnabled());
}

TEST(BaseAdminWindows, UnpackedWorkFilesAreTheOwnersOnly) {
  // An archive of before, whose entries recorded mode 0644.
  backup_test::TempFolder folder;
  const std::string source = folder.Path + "/src";
  fs::create_directories(source);
  ASSERT_TRUE(WriteWholeFileText("\"Person_Id\"\r\n\"P1\"\r\n", source + "/QZ_PersonAuth.csv"));
  fs::permissions(source + "/QZ_PersonAuth.csv", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read |
                                                     fs::perms::others_read);
  const std::string zip = folder.Path + "/base_old.zip";
  ASSERT_EQ(std::system(("cd '" + source + "' && zip -q -j '" + zip + "' *.csv").c_str()), 0);
  const std::string work = folder.Path + "/work";
  ASSERT_TRUE(RunShellCommand(std::string(QUIZA_WORKDIR) + "/update/baseload  %s %s", zip, work));
  EXPECT_EQ(fs::status(work + "/QZ_PersonAuth.csv").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(BaseAdminWindows, CommandArgumentsAreNeverReadByAShell) {
  backup_test::TempFolder folder;
  const std::string out = folder.Path + "/args";
  const std::string script = folder.Path + "/echoargs";
  ASSERT_TRUE(WriteWholeFileText("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\n", script));
  fs::permissions(script, fs::perms::owner_all);
  setenv("OUT", out.c_str(), 1);
  EXPECT_TRUE(RunShellCommand(script + "  %s %s", "a b; touch " + folder.Path + "/pwned", "$(id)"));
  std::string text;
  ASSERT_TRUE(ReadWholeFileText(text, out));
  EXPECT_EQ(text, "a b; touch " + folder.Path + "/pwned\n$(id)\n");
  EXPECT_FALSE(fs::exists(folder.Path + "/pwned"));
  EXPECT_FALSE(RunShellCommand("/bin/false %s %s", "a", "b"));
  EXPECT_FALSE(RunShellCommand(folder.Path + "/no-such-script %s %s", "a", "b"));
  EXPECT_EQ(MakeBaseAdminFolderPrefix("."), "");
  EXPECT_EQ(MakeBaseAdminFolderPrefix(""), "");
  EXPECT_EQ(MakeBaseAdminFolderPrefix("archive/"), "archive/");
  EXPECT_EQ(MakeBaseAdminFolderPrefix("archive"), "archive/");
}

}  // namespace
