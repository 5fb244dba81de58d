/*
 * Tests how the database model is read from Quiza_db.ini and how installed packages are looked up
 * in the installed-software list. ReadOracleModel reads the file again on each call, while
 * IsSetupOracleModel keeps its first answer until InitSetupGlobals runs again.
 */
#include "setup/SetupMachineInfo.h"

#include <gtest/gtest.h>

#include "SetupTestSupport.h"
#include "core/QuizaTestLibrary.h"
#include "setup/SetupGlobals.h"

namespace {

using namespace setuptest;

class SetupMachineInfoTest : public SetupEnvironment {};

TEST_F(SetupMachineInfoTest, OracleModelSwitch) {
  InitSetupGlobals((Root / "install").string());
  struct Case {
    const char* Text;
    bool Oracle;
  } Cases[] = {
      {"QuizaDataBaseModel=Oracle", true},
      {"  quizadatabasemodel  =  oracle \r\n\r\n", true},
      {"QuizaDataBaseModel=Oracle\nSecond=1", false},
      {"QuizaDataBaseModel=ODBC", false},
      {"OtherKey=Oracle", false},
      {"QuizaDataBaseModel Oracle", false},
      {"", false},
  };
  for (const auto& C : Cases) {
    WriteFile(DbIniPath, C.Text);
    EXPECT_EQ(ReadOracleModel(), C.Oracle) << C.Text;
  }
  fs::remove(DbIniPath);
  // A missing file reads as false.
  EXPECT_FALSE(ReadOracleModel());
}

TEST_F(SetupMachineInfoTest, OracleModelIsReadOnceAndShownInTheModelText) {
  InitSetupGlobals((Root / "install").string());
  WriteFile(DbIniPath, "QuizaDataBaseModel=Oracle");
  EXPECT_TRUE(IsSetupOracleModel());
  EXPECT_EQ(GetDataBaseModelText(), "(ODBC+ORACLE)");
  fs::remove(DbIniPath);
  // The cached answer holds although the file is gone.
  EXPECT_TRUE(IsSetupOracleModel());  // kept for the run
  InitSetupGlobals((Root / "install").string());
  EXPECT_FALSE(IsSetupOracleModel());
  EXPECT_EQ(GetDataBaseModelText(), "(ODBC)");
}

TEST_F(SetupMachineInfoTest, InstalledServersAreFoundByPackageName) {
  // Records are blank-line separated. Only records with an installed status count, so
  // "FBDBServer-removed" is skipped. The name matches as a substring, so "xFBDBServer-3" is found.
  // Display takes the description's first line without its continuation.
  WriteFile(
      SetupInstalledSoftwarePath,
      "Package: firebird3.0-server\nStatus: install ok installed\nDescription: Firebird\n\n"
      "Package: FBDBServer-removed\nStatus: deinstall ok config-files\nDescription: old\n\n"
      "Package: xFBDBServer-3\nStatus: install ok installed\nDescription: Firebird DB server\n"
      " more text\n");
  std::string Key, Display;
  EXPECT_TRUE(FindUninstallEntry("FBDBServer", &Key, &Display));
  EXPECT_EQ(Key, "xFBDBServer-3");
  EXPECT_EQ(Display, "Firebird DB server");
  EXPECT_FALSE(FindUninstallEntry("InterBase"));
  EXPECT_FALSE(FindUninstallEntry("fbdbserver"));  // case matters

  // A missing list means nothing is found.
  SetupInstalledSoftwarePath = (Root / "missing").string();
  EXPECT_FALSE(FindUninstallEntry("FBDBServer"));
}

}  // namespace
