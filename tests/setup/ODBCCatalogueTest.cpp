/*
 * Tests the ODBC catalogue functions against ini files that the SetupEnvironment fixture writes
 * into its system folder (SysIni) and home folder. One test covers splitting of NUL-separated
 * attribute blocks. Others cover listing drivers and data sources, name matching that ignores
 * case, and refusal of values that could add ini entries. Port numbers are written in canonical
 * form, and ini lines are held to a length limit. CountVersionRows connects through the driver
 * manager by data source name, so the written entries are proven against a real database.
 */
#include "setup/ODBCCatalogue.h"

#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sqlext.h>

#include "SetupTestSupport.h"

namespace {

using namespace setuptest;

class ODBCCatalogueTest : public SetupEnvironment {
 protected:
  // Connects to a data source and counts the rows of the version table; -1 when it fails.
  long CountVersionRows(const std::string& DataSource) {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    SQLHSTMT Stmt = SQL_NULL_HSTMT;
    long Result = -1;
    // Each handle level needs its parent: environment, then connection, then statement. ODBC 3
    // behaviour is requested before the connection handle is made.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
    SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
    std::string In = "DSN=" + DataSource + ";";
    SQLCHAR Out[1024];
    SQLSMALLINT OutLength = 0;
    // NOPROMPT makes a missing or broken data source fail instead of asking for input.
    if (OdbcSucceeded(SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)In.c_str(), SQL_NTS, Out, sizeof Out,
                                       &OutLength, SQL_DRIVER_NOPROMPT))) {
      SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &Stmt);
      if (OdbcSucceeded(SQLExecDirect(Stmt, (SQLCHAR*)"SELECT COUNT(*) FROM QZ_A_Ver", SQL_NTS)) &&
          OdbcSucceeded(SQLFetch(Stmt))) {
        SQLINTEGER Count = 0;
        SQLGetData(Stmt, 1, SQL_C_SLONG, &Count, 0, nullptr);
        Result = Count;
      }
      // Cleanup runs in reverse order of allocation; the disconnect happens only when the connect
      // succeeded.
      SQLFreeHandle(SQL_HANDLE_STMT, Stmt);
      SQLDisconnect(Dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, Env);
    return Result;
  }
};

TEST(SplitAttributeBlockTest, Blocks) {
  struct Case {
    std::string Block;
    std::vector<std::string> Items;
  } Cases[] = {
      {std::string("A=1\0B=2\0\0", 9), {"A=1", "B=2"}},
      {std::string("\0", 1), {}},
      {std::string("", 0), {}},
      // No closing empty text: the size bounds the walk.
      {std::string("A=1\0B", 5), {"A=1", "B"}},
  };
  for (const auto& C : Cases) {
    ODBCStrListClass List;
    // The list starts with a stale item, to show that splitting replaces the items rather than
    // appending.
    List.Items = {"stale"};
    SplitAttributeBlock(List, C.Block.data(), C.Block.size());
    EXPECT_EQ(List.Items, C.Items);
  }
  EXPECT_TRUE(OdbcSucceeded(SQL_SUCCESS));
  EXPECT_TRUE(OdbcSucceeded(SQL_SUCCESS_WITH_INFO));
  EXPECT_FALSE(OdbcSucceeded(SQL_NO_DATA));
  EXPECT_FALSE(OdbcSucceeded(SQL_ERROR));
}

TEST_F(ODBCCatalogueTest, DriversAreListedWithTheirAttributes) {
  // Two sections are written, so both the order and the attributes of the listed drivers can be
  // checked.
  WriteFile(SysIni / "odbcinst.ini",
            std::string(SQLite3DriverEntry) + "[Other]\nDriver=/nowhere/libother.so\n");
  ODBCDriverListClass List;
  ASSERT_TRUE(LoadODBCDriverList(List));
  ASSERT_EQ(List.Items.size(), 2u);
  EXPECT_EQ(List.Items[0].Description, "SQLite3");
  EXPECT_NE(std::find(List.Items[0].Attributes.Items.begin(), List.Items[0].Attributes.Items.end(),
                      "Driver=libsqlite3odbc.so"),
            List.Items[0].Attributes.Items.end());
  EXPECT_EQ(List.Items[1].Description, "Other");
  EXPECT_TRUE(OdbcDriverInstalled("SQLite3"));
  // Driver names match exactly: a different case or a prefix is not installed.
  EXPECT_FALSE(OdbcDriverInstalled("sqlite3"));
  EXPECT_FALSE(OdbcDriverInstalled("SQLite"));
}

TEST_F(ODBCCatalogueTest, OneOverlongDriverFailsTheWholeList) {
  WriteFile(SysIni / "odbcinst.ini", std::string(SQLite3DriverEntry) +
                                         "[Long]\nDriver=x\nNote=" + std::string(2100, 'a') + "\n");
  ODBCDriverListClass List;
  EXPECT_FALSE(LoadODBCDriverList(List));
  EXPECT_FALSE(OdbcDriverInstalled("SQLite3"));
}

TEST_F(ODBCCatalogueTest, DataSourceNamesMatchAsTheDriverManagerMatchesThem) {
  // The driver manager opens "[quiza]" for "QUIZA": it is the same data source.
  WriteFile(Home / ".odbc.ini", "[quiza]\nDriver=SQLite3\nDatabase=/x.db\n");
  EXPECT_TRUE(DataSourceExists("QUIZA"));
  EXPECT_FALSE(DataSourceExists("QUIZ"));
  EXPECT_FALSE(DataSourceExists("QUIZA_PG"));
  ODBCDataSourceListClass User;
  ASSERT_TRUE(LoadODBCDataSourceList(User, false));
  ASSERT_EQ(User.Items.size(), 1u);
  // A listed data source keeps its name as written in the file; its Description holds the driver's
  // name.
  EXPECT_EQ(User.Items[0].Name, "quiza");
  EXPECT_EQ(User.Items[0].Description, "SQLite3");

  // A system data source counts too.
  WriteFile(Home / ".odbc.ini", "");
  // Emptying the user file removes the match; the system file alone then makes it exist again.
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  WriteFile(SysIni / "odbc.ini", "[QUIZA]\nDriver=SQLite3\nDatabase=/x.db\n");
  EXPECT_TRUE(DataSourceExists("QUIZA"));
  ODBCDataSourceListClass System;
  ASSERT_TRUE(LoadODBCDataSourceList(System, true));
  ASSERT_EQ(System.Items.size(), 1u);
  EXPECT_EQ(System.Items[0].Name, "QUIZA");
}

TEST_F(ODBCCatalogueTest, CreatedDataSourceReachesTheDatabase) {
  fs::path Database = Root / "base dir/base.db";
  fs::create_directories(Database.parent_path());
  // The database is copied into a folder whose name holds a space, so the path survives the ini
  // and the connection.
  fs::copy_file(fs::path(QUIZA_WORKDIR) / "update/base/base.db", Database);
  WriteFile(Home / ".odbc.ini", "[Other]\nDriver=SQLite3\nDatabase=/other.db\n");

  ASSERT_TRUE(CreateDataSource("QUIZA", Database.string()));
  EXPECT_TRUE(DataSourceExists("QUIZA"));
  std::string Ini = ReadFile(Home / ".odbc.ini");
  EXPECT_NE(Ini.find("[Other]"), std::string::npos) << Ini;
  for (const char* Entry : {"Driver", "Database", "Timeout", "NoCreat", "JournalMode"}) {
    EXPECT_NE(Ini.find(Entry), std::string::npos) << Entry << "\n" << Ini;
  }
  // Only the user's file changes; the system file stays empty.
  EXPECT_EQ(ReadFile(SysIni / "odbc.ini"), "");  // only the user's file changes
  EXPECT_GE(CountVersionRows("QUIZA"), 1);

  // The data source never makes an empty database when the file is missing.
  fs::remove(Database);
  // Once the file is removed, connecting fails rather than creating a new database, and the file
  // stays absent.
  EXPECT_EQ(CountVersionRows("QUIZA"), -1);
  EXPECT_FALSE(fs::exists(Database));
}

TEST_F(ODBCCatalogueTest, LineBreaksCannotAddEntries) {
  WriteFile(Home / ".odbc.ini", "");
  // A line feed of a value never becomes an entry separator: the whole value is refused.
  for (const std::string& Path : {std::string("/x/rnl\nY=1/inst/base/base.db"),
                                  std::string("/x/a\tb/base.db"), std::string("/x/\x01/base.db")}) {
    EXPECT_FALSE(OdbcIniValueSafe(Path));
    EXPECT_FALSE(CreateDataSource("QUIZA", Path));
  }
  EXPECT_FALSE(CreateNetworkDataSource("QUIZA", "db\nUsername=postgres", "5432", "quiza"));
  EXPECT_FALSE(CreateNetworkDataSource("QUIZA", "db", "5432", "quiza\nY=1"));
  EXPECT_EQ(ReadFile(Home / ".odbc.ini"), "");
  EXPECT_FALSE(CreateDataSource("QUIZA", "/tmp/x.db\r\nDriver=Evil"));
  // A bracket in the name is refused, since a name containing one cannot be written as an ini
  // section header.
  EXPECT_FALSE(CreateDataSource("QU[IZA", "/tmp/x.db"));
  // The block is 31 bytes with embedded NULs; a line feed inside its Database value must still be
  // refused.
  EXPECT_FALSE(
      ConfigDataSource("SQLite3", std::string("DSN=Q\0Database=/a\nDriver=Evil\0\0", 31), false));
  EXPECT_FALSE(DataSourceExists("QUIZA"));
  EXPECT_FALSE(DataSourceExists("Q"));
}

// The driver keeps only the first characters of a port: the data source holds the number, and
// a text that is no port writes nothing.
TEST_F(ODBCCatalogueTest, ANetworkDataSourceHoldsItsPortAsTheNumber) {
  WriteFile(SysIni / "odbcinst.ini", PostgreSQLDriverEntry);
  const struct {
    const char* Typed;
    const char* Written;  // nullptr: refused
  } Cases[] = {{"5432", "5432"},  {"0000054321", "54321"}, {"00000018310", "18310"}, {"1", "1"},
               {"0", nullptr},    {"65536", nullptr},      {"000065536", nullptr},   {"", nullptr},
               {" 5432", nullptr}};
  for (const auto& C : Cases) {
    WriteFile(Home / ".odbc.ini", "");
    EXPECT_EQ(CreateNetworkDataSource("QUIZA", "db.corp", C.Typed, "quiza"), C.Written != nullptr)
        << C.Typed;
    if (C.Written == nullptr) {
      EXPECT_EQ(ReadFile(Home / ".odbc.ini"), "") << C.Typed;
      continue;
    }
    EXPECT_EQ(ReadDataSourceTarget("QUIZA").Port, C.Written) << C.Typed;
  }
  // A connection is never tried with a text that is no port.
  std::string Error;
  // The port "00000065536" becomes 65536 once its zeros are dropped, so the check fails before any
  // connection.
  EXPECT_FALSE(CheckNetworkConnection("db.corp", "00000065536", "quiza", "u", "", Error));
  EXPECT_EQ(Error, "неверный номер порта: 00000065536");
}

TEST_F(ODBCCatalogueTest, ADataSourceOfTheSameNameInAnyCaseIsNeverReplaced) {
  for (const char* Existing : {"[quiza]", "[Quiza]", "[QUIZA]"}) {
    const std::string Ini = std::string(Existing) + "\nDriver=SQLite3\nDatabase=/mine.db\nOwn=1\n";
    WriteFile(Home / ".odbc.ini", Ini);
    EXPECT_FALSE(CreateDataSource("QUIZA", "/other.db")) << Existing;
    // The file must stay byte for byte as it was, whatever the case of the existing section.
    EXPECT_EQ(ReadFile(Home / ".odbc.ini"), Ini) << Existing;
  }
}

TEST_F(ODBCCatalogueTest, EntriesLongerThanTheIniLineLimitAreRefused) {
  // "Database=" and the path: 998, 999 and 1000 bytes on the line.
  for (std::size_t Line : {998u, 999u, 1000u}) {
    // "Database=" is 9 bytes and the path is Line minus 9 bytes, so for 998 the path is 989 bytes.
    const std::string Path = "/" + std::string(Line - std::string("Database=/").size(), 'p');
    WriteFile(Home / ".odbc.ini", "");
    const bool Fits = Line <= ODBCIniMaxLineLength;
    EXPECT_EQ(OdbcIniLineFits("Database", Path), Fits) << Line;
    EXPECT_EQ(CreateDataSource("QUIZA", Path), Fits) << Line;
    EXPECT_EQ(DataSourceExists("QUIZA"), Fits) << Line;
    if (Fits) {
      // Read back whole.
      char Value[2048] = {};
      SQLGetPrivateProfileString("QUIZA", "Database", "", Value, sizeof Value, "ODBC.INI");
      EXPECT_EQ(std::string(Value), Path) << Line;
    }
  }
}

}  // namespace
