#include "setup/SetupActions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "SetupTestSupport.h"
#include "platform/text/TextConvert.h"

namespace {

using namespace setuptest;

class SetupActionsTest : public SetupEnvironment {};

TEST_F(SetupActionsTest, InitialDatabaseIsCopiedOnlyIntoAnEmptyPlace) {
  fs::path Source = Root / "update/base/base.db";
  fs::path Target = Root / "base/base.db";
  WriteFile(Source, "shipped");

  // No shipped file: nothing to do, nothing logged.
  EXPECT_EQ(CopyInitialDatabase((Root / "none.db").string(), Target.string()), std::nullopt);
  // A file where the folder should be: the copy fails and says why.
  WriteFile(Target.parent_path(), "not a folder");
  std::string Reason;
  EXPECT_EQ(CopyInitialDatabase(Source.string(), Target.string(), &Reason),
            "Копирование начальной базы данных: Ошибка копирования");
  EXPECT_EQ(Reason.rfind(Target.parent_path().string() + ": ", 0), 0u) << Reason;
  fs::remove(Target.parent_path());

  // The folder is made (owner only) and the copy is readable by its owner only.
  EXPECT_EQ(CopyInitialDatabase(Source.string(), Target.string()),
            "Копирование начальной базы данных: Успешно");
  EXPECT_EQ(ReadFile(Target), "shipped");
  EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(Target.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Only the database is left in the folder: no temporary copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(Target.parent_path()), fs::directory_iterator()),
            1);

  // A working database is never touched.
  WriteFile(Target, "working data");
  EXPECT_EQ(CopyInitialDatabase(Source.string(), Target.string()), std::nullopt);
  EXPECT_EQ(ReadFile(Target), "working data");
}

TEST_F(SetupActionsTest, LogIsAppendedInWindows1251WithCrLf) {
  fs::path Log = Root / "setup.log";
  ASSERT_TRUE(AppendSetupLog(Log.string(), {"Установка", "", "Ярлык: Создан"}));
  ASSERT_TRUE(AppendSetupLog(Log.string(), {"Второй запуск"}));
  std::string Expected = platform::Utf8ToCp1251(
      "Установка\r\n\r\nЯрлык: Создан\r\nВторой запуск\r\n", platform::Unmappable::Question);
  EXPECT_EQ(ReadFile(Log), Expected);
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(Log)[0]), 0xD3);  // "У" in windows-1251

  // A log that cannot be opened for writing.
  fs::create_directories(Root / "dir.log");
  EXPECT_FALSE(AppendSetupLog((Root / "dir.log").string(), {"x"}));
}

TEST_F(SetupActionsTest, StampedLineStartsWithTheTime) {
  std::string Line = SetupStampedLine(" : Установка системы");
  std::string Stamp = SetupTimeStamp();
  ASSERT_GT(Line.size(), Stamp.size());
  EXPECT_EQ(Line.substr(Line.size() - std::string(" : Установка системы").size()),
            " : Установка системы");
  EXPECT_FALSE(Stamp.empty());
  EXPECT_NE(Stamp.find(':'), std::string::npos);
}

// The working database holds the employees' access codes: a new copy is its owner's only, whatever
// the process's umask; an existing working database is never touched, its mode included.
TEST_F(SetupActionsTest, NewDatabaseIsReadableByItsOwnerOnly) {
  struct Case {
    const char* Name;
    mode_t Umask;
    std::optional<fs::perms> Existing;
    fs::perms Expected;
  };
  const fs::perms OwnerOnly = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms Shared = OwnerOnly | fs::perms::group_read | fs::perms::others_read;
  const std::vector<Case> Cases = {
      {"fresh copy, umask 022", 022, std::nullopt, OwnerOnly},
      {"fresh copy, umask 0", 0, std::nullopt, OwnerOnly},
      {"existing shared database", 022, Shared, Shared},
  };
  fs::path Source = Root / "update/base/base.db";
  WriteFile(Source, "shipped");
  fs::permissions(Source, Shared);
  for (const Case& C : Cases) {
    fs::path Target = Root / "base/base.db";
    fs::remove_all(Target.parent_path());
    if (C.Existing) {
      WriteFile(Target, "working data");
      fs::permissions(Target, *C.Existing);
    }
    const mode_t Old = ::umask(C.Umask);
    CopyInitialDatabase(Source.string(), Target.string());
    ::umask(Old);
    EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all, C.Expected) << C.Name;
  }
}

// The password file is the owner's only, also where one readable by others was there before; a
// password that is not one line is refused with nothing written.
TEST_F(SetupActionsTest, PasswordFileIsReadableByItsOwnerOnly) {
  const fs::path File = Home / ".config/zolvtest/QUIZA.password";
  struct Case {
    const char* Before;  // the file's text before, or nothing
    std::string Password;
    bool Written;
  };
  const std::vector<Case> Cases = {
      {nullptr, "s3cret with blanks ", true},
      {"old\n", "new", true},
      {"old\n", "two\nlines", false},
  };
  for (const Case& C : Cases) {
    std::error_code Error;
    fs::remove_all(File.parent_path(), Error);
    if (C.Before != nullptr) {
      WriteFile(File, C.Before);
      fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    }
    std::string Reason;
    EXPECT_EQ(WritePasswordFile(File.string(), C.Password, &Reason), C.Written) << C.Password;
    if (!C.Written) {
      EXPECT_EQ(Reason, "пароль содержит управляющий символ");
      EXPECT_EQ(ReadFile(File), C.Before);
      continue;
    }
    EXPECT_EQ(ReadFile(File), C.Password + "\n");
    struct stat Status {};
    ASSERT_EQ(::stat(File.c_str(), &Status), 0);
    EXPECT_EQ(Status.st_mode & 0777, 0600u) << C.Password;
    if (C.Before == nullptr) {
      // A folder made for it is its owner's only too.
      ASSERT_EQ(::stat(File.parent_path().c_str(), &Status), 0);
      EXPECT_EQ(Status.st_mode & 0077, 0u);
    }
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(File.parent_path()), fs::directory_iterator()),
              1);
  }
}

}  // namespace
