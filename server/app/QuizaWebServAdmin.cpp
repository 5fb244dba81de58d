#include "server/app/QuizaWebServAdmin.h"

#include "core/QuizaTestDocCache.h"
#include "core/QuizaXslCache.h"

#include <sys/stat.h>

#include <ctime>
#include <exception>

#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileUtils.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaPublicTestPages.h"
#include "server/app/QuizaTestPageDocuments.h"

namespace {

bool FileExists(const char* Path) {
  struct stat Info {};
  return ::stat(Path, &Info) == 0;
}

}  // namespace

bool CheckAdminPassword(const std::string& Password) {
  // The settings' password as the back office sends it: without blanks at either end.
  const std::string Expected = GetWebAdminPassword(SetupHeader);
  if (Expected.empty()) {
    return false;
  }
  // Every byte of the given text is looked at whatever the outcome, so the time taken tells
  // nothing of where the texts part.
  unsigned char Difference = Expected.size() == Password.size() ? 0 : 1;
  for (std::size_t i = 0; i < Password.size(); ++i) {
    const unsigned char A = static_cast<unsigned char>(Password[i]);
    const unsigned char B = static_cast<unsigned char>(Expected[i % Expected.size()]);
    Difference |= static_cast<unsigned char>(A ^ B);
  }
  return Difference == 0;
}

std::string QuizaServDateTimeText() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Text[64];
  std::strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M:%S", &Local);
  return Text;
}

void AppendServerStatus(std::string& Text) {
  Text += "Server Date and Time:" + QuizaServDateTimeText() + "\r\n";
  Text += "Server software version:" + ReadFileVersion() + " " + GetDataBaseModelText() + "\r\n";
  Text += "Tests in TestBase:" + std::to_string(ActiveTests.size()) + "\r\n";
  Text += "Detailed TestBase report:\r\n";
  Text += "* Active =" + std::to_string(ActiveTests.size()) + "\r\n";
  Text += "* Archive=" + std::to_string(ArchivedTests.size()) + "\r\n";
  Text += "* Editing=" + std::to_string(EditingTests.size()) + "\r\n";
}

bool MakeServerStatus(std::string& Text) {
  Text.clear();
  Text += "\r\n";
  Text += "Server status:\r\n";
  Text += "----------------\r\n";
  Text += "\r\n";
  AppendServerStatus(Text);
  return true;
}

bool ReloadServer(std::string& Text) {
  Text.clear();
  QuizaSetupHeaderClass Settings;
  if (FileExists(SetupFileName)) {
    if (!Settings.LoadFromFile(SetupFileName)) {
      return false;
    }
  } else {
    Settings.SetDefaults();
  }
  QuizaListClass Active;
  QuizaListClass Archived;
  QuizaListClass Editing;
  try {
    // The path is normalised the way SetTestBasePath stores it, without changing the current one.
    const std::string Previous = GetTestBasePath();
    SetTestBasePath(Settings.TestBasePath);
    const std::string NewPath = GetTestBasePath();
    SetTestBasePath(Previous);
    ScanTestBase(NewPath, Active, Archived, Editing);
    SetupHeader = Settings;
    SetTestBasePath(NewPath);
  } catch (const std::exception&) {
    return false;
  }
  // A reload rereads everything, the stylesheets and the test files too.
  ClearCompiledStylesheets();
  ClearParsedTestDocuments();
  ClearTestPageDocuments();
  ClearPublicTestPages();
  ActiveTests.swap(Active);
  ArchivedTests.swap(Archived);
  EditingTests.swap(Editing);
  RenewPersonInfoModule();
  Text += "\r\n";
  Text += "Server reloaded:\r\n";
  Text += "----------------\r\n";
  Text += "\r\n";
  AppendServerStatus(Text);
  return true;
}
