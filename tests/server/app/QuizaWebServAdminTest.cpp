// The administration requests over a real socket: passwords, the status text and the reload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppTestSupport.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestDocCache.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXslCache.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaWebServAdmin.h"
#include "server/app/QuizaWebServApp.h"

namespace fs = std::filesystem;
using apptest::AppServer;
using servertest::HttpReply;

namespace {

// Each test starts a fresh AppServer on the given database engine. SetupHeader is shared global
// state, and the tests change it directly.
class AdminRoutes : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<AppServer>(GetParam()); }
  void TearDown() override { App.reset(); }
  // Posts Body as the form of Path to the test's server.
  HttpReply Admin(const std::string& Path, const std::string& Body) {
    return apptest::Post(App->Port(), Path, Body);
  }
  // A refusal is a 404 whose body is exactly the application error page for that path and reason.
  void ExpectRefused(const HttpReply& Reply, const std::string& Path, const char* Reason) {
    EXPECT_EQ(Reply.Code, 404);
    EXPECT_EQ(Reply.Body, MakeAppErrorPage(Path, Reason));
  }
  std::unique_ptr<AppServer> App;
};

TEST_P(AdminRoutes, PasswordsAreCheckedExactly) {
  // The configured password is "Secret Pw": '+' in a form stands for a blank. Missing, empty and
  // misnamed fields count as no password. Any other text is refused, including case changes, extra
  // blanks, a prefix or an extra letter.
  for (const char* Path : {"/Admin_status.txt", "/Admin_reload.txt"}) {
    ExpectRefused(Admin(Path, ""), Path, QuizaReasonNoAdminPassword);
    ExpectRefused(Admin(Path, "AdminPassword="), Path, QuizaReasonNoAdminPassword);
    ExpectRefused(Admin(Path, "Other=Secret+Pw"), Path, QuizaReasonNoAdminPassword);
    for (const char* Wrong : {"secret+pw", "Secret+Pw+", "+Secret+Pw", "Secret", "Secret+Pwx"}) {
      ExpectRefused(Admin(Path, std::string("AdminPassword=") + Wrong), Path,
                    QuizaReasonAdminPasswordRefused);
    }
    // In the URL the password counts as missing.
    const std::string InQuery = std::string(Path) + "?AdminPassword=Secret+Pw";
    // The right password, but in the query string. The refusal page names the whole target, query
    // included.
    const HttpReply Reply = apptest::Get(App->Port(), InQuery);
    ExpectRefused(Reply, InQuery, QuizaReasonNoAdminPassword);
  }
  // Administration switched off: even the empty setting refuses every password.
  SetupHeader.WebAdminPassword.clear();
  // With the stored password empty, the right password is refused as wrong, while an empty field
  // is still reported as missing.
  ExpectRefused(Admin("/Admin_status.txt", "AdminPassword=Secret+Pw"), "/Admin_status.txt",
                QuizaReasonAdminPasswordRefused);
  ExpectRefused(Admin("/Admin_status.txt", "AdminPassword="), "/Admin_status.txt",
                QuizaReasonNoAdminPassword);
  // A password posted from a windows-1251 page.
  SetupHeader.WebAdminPassword = "Пароль";
  // Each windows-1251 byte is written as %XX, as a browser on such a page would post it. Hex has
  // room for '%', two digits and the terminating NUL.
  const std::string Cp = platform::Utf8ToCp1251("Пароль", platform::Unmappable::Question);
  std::string Encoded;
  for (unsigned char C : Cp) {
    char Hex[4];
    std::snprintf(Hex, sizeof(Hex), "%%%02X", C);
    Encoded += Hex;
  }
  // The 200 shows that the server compares the decoded 1251 text with the UTF-8 password stored in
  // the settings.
  EXPECT_EQ(Admin("/Admin_status.txt", "AdminPassword=" + Encoded).Code, 200);
}

TEST_P(AdminRoutes, StatusTextLinesAndEncoding) {
  const HttpReply Reply = Admin("/Admin_status.txt", "AdminPassword=Secret+Pw");
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_EQ(Reply.Field("Content-type"), "text/plain; charset=windows-1251");
  const std::string& T = Reply.Body;
  // rfind with a start of 0 can only match at position 0, so this is a starts-with check.
  ASSERT_EQ(T.rfind("\r\nServer status:\r\n----------------\r\n\r\nServer Date and Time:", 0), 0u)
      << T;
  const std::size_t Version = T.find("\r\nServer software version:");
  ASSERT_NE(Version, std::string::npos);
  // The search starts at the version line, so the " (ODBC)" found must come after it.
  EXPECT_NE(T.find(" (ODBC)\r\n", Version), std::string::npos);
  // The fixture's library has three tests, all active, none archived or being edited.
  EXPECT_NE(T.find("\r\nTests in TestBase:3\r\nDetailed TestBase report:\r\n* Active =3\r\n"
                   "* Archive=0\r\n* Editing=0\r\n"),
            std::string::npos)
      << T;
  EXPECT_EQ(T.substr(T.size() - 2), "\r\n");
}

TEST_P(AdminRoutes, ReloadSwapsSettingsAndTestsOnlyOnSuccess) {
  // A new test in another folder that the settings file names.
  fs::create_directories(App->WorkDir() / "Other" / "Cat");
  // Other/Cat holds only a copy of the Exam file, so after the reload exactly one test is active.
  fs::copy_file(App->ExamFile(), App->WorkDir() / "Other" / "Cat" / App->ExamFile().filename());
  QuizaSetupHeaderClass Settings;
  Settings.TestBasePath = "Other";
  Settings.WebAdminPassword = "New Pw";
  ASSERT_TRUE(Settings.SaveToFile((App->WorkDir() / SetupFileName).string()));

  const HttpReply Reply = Admin("/Admin_reload.txt", "AdminPassword=Secret+Pw");
  ASSERT_EQ(Reply.Code, 200);
  EXPECT_EQ(Reply.Body.rfind("\r\nServer reloaded:\r\n----------------\r\n\r\n", 0), 0u);
  // One active test shows that the reload scanned the Other folder.
  EXPECT_NE(Reply.Body.find("* Active =1\r\n"), std::string::npos) << Reply.Body;
  EXPECT_EQ(GetTestBasePath(), "Other");
  // The new password holds from the next request; the employee page lists the new tests.
  EXPECT_EQ(Admin("/Admin_status.txt", "AdminPassword=Secret+Pw").Code, 404);
  EXPECT_EQ(Admin("/Admin_status.txt", "AdminPassword=New+Pw").Code, 200);
  const HttpReply Person = apptest::Get(App->Port(), "/Person?" + AppServer::SignIn());
  // The Calc test was only in the old folder, so the employee page no longer offers it.
  EXPECT_EQ(Person.Body.find(apptest::CalcTestId), std::string::npos);

  // An unreadable settings file: refused, and nothing changes.
  std::ofstream(App->WorkDir() / SetupFileName, std::ios::trunc) << "not a settings file";
  // The reload fails on the broken file and changes nothing: the path, the one active test and the
  // new password all stay.
  ExpectRefused(Admin("/Admin_reload.txt", "AdminPassword=New+Pw"), "/Admin_reload.txt",
                QuizaReasonAdminFailed);
  EXPECT_EQ(GetTestBasePath(), "Other");
  EXPECT_EQ(ActiveTests.size(), 1u);
  EXPECT_EQ(SetupHeader.WebAdminPassword, "New Pw");

  // No settings file: the defaults, and administration is off from then on.
  fs::remove(App->WorkDir() / SetupFileName);
  // Without a settings file the defaults apply: TestBase with its three tests and an empty
  // password. The empty password turns administration off, so the same password is refused as
  // wrong, not as missing.
  const HttpReply Defaults = Admin("/Admin_reload.txt", "AdminPassword=New+Pw");
  EXPECT_EQ(Defaults.Code, 200);
  EXPECT_NE(Defaults.Body.find("* Active =3\r\n"), std::string::npos);
  EXPECT_EQ(GetTestBasePath(), "TestBase");
  ExpectRefused(Admin("/Admin_status.txt", "AdminPassword=New+Pw"), "/Admin_status.txt",
                QuizaReasonAdminPasswordRefused);
}

// The reload rereads the test files and stylesheets that pages keep parsed, whether or not they
// look changed.
TEST_P(AdminRoutes, ReloadRereadsKeptTestFilesAndStylesheets) {
  // Opening the employee test page puts the Exam file and quiza2html.xsl into their caches, so
  // KeptTest and KeptSheet below are not null.
  const std::string Page =
      std::string("/Person_Test?TestId=") + apptest::ExamTestId + "&" + AppServer::SignIn();
  ASSERT_EQ(apptest::Get(App->Port(), Page).Code, 200);
  const std::string Sheet = (App->WorkDir() / "quiza2html.xsl").string();
  const auto KeptTest = GetParsedTestDocument(App->ExamFile().string());
  const auto KeptSheet = GetCompiledStylesheet(Sheet);
  ASSERT_TRUE(KeptTest);
  ASSERT_TRUE(KeptSheet);
  // Two lookups without a reload return the same objects, so the inequality after the reload shows
  // real rereading.
  EXPECT_EQ(GetParsedTestDocument(App->ExamFile().string()), KeptTest);
  EXPECT_EQ(GetCompiledStylesheet(Sheet), KeptSheet);

  ASSERT_EQ(Admin("/Admin_reload.txt", "AdminPassword=Secret+Pw").Code, 200);
  EXPECT_NE(GetParsedTestDocument(App->ExamFile().string()), KeptTest);
  EXPECT_NE(GetCompiledStylesheet(Sheet), KeptSheet);
  EXPECT_EQ(apptest::Get(App->Port(), Page).Code, 200);
}

INSTANTIATE_TEST_SUITE_P(Db, AdminRoutes, quiza_test::AllDbEngines(),
                         quiza_test::DbEngineParamName());

// Calls CheckAdminPassword directly, without the server. An EXPECT failure does not return, so
// SetDefaults at the end always restores the shared SetupHeader for later tests.
TEST(AdminPassword, ComparisonIsExactAndOffWhenEmptyOrBlank) {
  SetupHeader.WebAdminPassword = "Ab c";
  EXPECT_TRUE(CheckAdminPassword("Ab c"));
  for (const char* Wrong : {"", "ab c", "Ab c ", "Ab", "Ab cd", "Xb c"}) {
    EXPECT_FALSE(CheckAdminPassword(Wrong)) << Wrong;
  }
  SetupHeader.WebAdminPassword.clear();
  EXPECT_FALSE(CheckAdminPassword(""));
  EXPECT_FALSE(CheckAdminPassword("Ab c"));
  // Blanks around the stored password are no part of it, as the back office sends it; the
  // posted text is still compared as it came.
  SetupHeader.WebAdminPassword = " Ab c\t";
  EXPECT_TRUE(CheckAdminPassword("Ab c"));
  EXPECT_FALSE(CheckAdminPassword(" Ab c\t"));
  // A password of blanks only is empty once trimmed, so administration is off and no text passes.
  SetupHeader.WebAdminPassword = " \t ";
  for (const char* Any : {"", " ", " \t "}) {
    EXPECT_FALSE(CheckAdminPassword(Any)) << Any;
  }
  SetupHeader.SetDefaults();
}

}  // namespace
