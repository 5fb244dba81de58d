#pragma once

#include <sql.h>

#include <string>
#include <vector>

// The setup program's view of the ODBC driver manager (unixODBC): the installed drivers, the
// user and system data sources, and the creation of a user data source.

// A sequence of texts; for a driver, one attribute "keyword=value" per entry.
class ODBCStrListClass {
 public:
  std::vector<std::string> Items;
};

class ODBCDriverListItemClass {
 public:
  std::string Description;  // the driver's name as the driver manager reports it
  ODBCStrListClass Attributes;
};

class ODBCDriverListClass {
 public:
  std::vector<ODBCDriverListItemClass> Items;
};

class ODBCDataSourceListItemClass {
 public:
  std::string Name;
  std::string Description;  // the name of its driver
};

class ODBCDataSourceListClass {
 public:
  std::vector<ODBCDataSourceListItemClass> Items;
};

// Buffer sizes of the catalogue calls; a longer text fails the whole list.
inline constexpr int ODBCDescriptionBufferSize = 512;
inline constexpr int ODBCAttributeBufferSize = 2048;
inline constexpr int ODBCDataSourceBufferSize = 512;

// The driver every data source of the system uses: the SQLite3 ODBC driver as registered in
// odbcinst.ini.
inline constexpr const char* SetupOdbcDriverName = "SQLite3";

// The attributes of the data source, "%s" filled in order with the name and the database file:
// the SQLite options the programs expect (busy time-out, WAL journal, no new empty database when
// the file is missing, foreign keys enforced).
inline constexpr const char* SetupDataSourceTemplate =
    "DSN=%s\nDRIVER=SQLite3\nDatabase=%s\nTimeout=10000\nNoCreat=1\nJournalMode=WAL\n"
    "FKSupport=1\nSyncPragma=NORMAL\n";

// The driver of the network mode: psqlODBC as Debian registers it in odbcinst.ini.
inline constexpr const char* SetupNetworkOdbcDriverName = "PostgreSQL Unicode";

// The attributes of a network data source, "%s" filled in order with the name, the server (a
// host name, an address or the folder of the server's socket), the port and the database. The
// user and the password are not kept here: the programs take them from their command line.
inline constexpr const char* SetupNetworkDataSourceTemplate =
    "DSN=%s\nDRIVER=PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=%s\n";

// SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
bool OdbcSucceeded(SQLRETURN Code);
// Fills the list (cleared first) with the NUL-ended texts of the block, which ends with an
// empty text; never reads past Size bytes.
void SplitAttributeBlock(ODBCStrListClass& List, const char* Block, std::size_t Size);
// True when the whole list was read; items read before a failure stay in the list.
bool LoadODBCDriverList(ODBCDriverListClass& List);
bool LoadODBCDataSourceList(ODBCDataSourceListClass& List, bool System);
// A user or system data source of this name. The driver manager finds a section whatever the
// case of its name ("[quiza]" answers "QUIZA"), so the name is compared the same way.
bool DataSourceExists(const std::string& Name);
// An installed driver of exactly this name.
bool OdbcDriverInstalled(const std::string& Description);
// The longest "keyword=value" line, in bytes, that unixODBC reads back whole from an ini file;
// a longer one comes back cut.
inline constexpr std::size_t ODBCIniMaxLineLength = 999;
// Whether the entry's line fits that limit.
bool OdbcIniLineFits(const std::string& Key, const std::string& Value);

// Adds a data source from an attribute block ("keyword=value" texts ended by NUL, the block by
// a second NUL; "DSN" names it). The SQLite3 driver has no configuration dialog here, so the
// entries are written to the user's (or with System the system's) odbc.ini through the ODBC
// installer. True when every entry was written. Refused, with nothing written: an entry whose
// line is too long to be read back whole, and a name that a data source of that ini file already
// has in any case (the installer would replace that data source).
bool ConfigDataSource(const std::string& Driver, const std::string& AttributeBlock, bool System);
// The user's odbc.ini, where the user data sources go: $ODBCINI, else ~/.odbc.ini.
std::string UserOdbcIniPath();
// Whether a value can stand in an ini file as one value: no line break or other control
// character, which the driver manager would read as the end of the entry.
bool OdbcIniValueSafe(const std::string& Value);
// Fills the template line by line with the name and the database file and adds a user data
// source. A value holding a control character is refused before anything is written: the
// template's line feeds separate the entries, a value's own must never do so.
bool CreateDataSource(const std::string& DataSourceName, const std::string& DatabasePath);
// Adds a user data source of the network mode for a PostgreSQL server; refused the same way,
// and for a port that is not one. The port is written as its number ("05432" as "5432").
bool CreateNetworkDataSource(const std::string& DataSourceName, const std::string& Server,
                             const std::string& Port, const std::string& Database);
// Removes the user data source of this name (any case) from the user's odbc.ini; true when none
// is left there.
bool RemoveUserDataSource(const std::string& DataSourceName);

// What a data source in effect for this user names: its driver, and the database file (SQLite)
// or the server, port and database (PostgreSQL). A user data source hides a system one of the
// same name, as in the driver manager.
struct DataSourceTarget {
  bool Found = false;
  bool System = false;
  std::string Driver;
  std::string Database;    // "Database"
  std::string Servername;  // "Servername", PostgreSQL only
  std::string Port;        // "Port", PostgreSQL only
};
DataSourceTarget ReadDataSourceTarget(const std::string& DataSourceName);

// Connects to a PostgreSQL server through the network mode's driver with these values, without
// a data source; true when the server took the login. Otherwise Error holds the driver's
// diagnostics. The port goes as its number, as the data source has it. A login time-out of
// LoginTimeoutSeconds keeps a mistyped server from holding the wizard for long.
inline constexpr int NetworkLoginTimeoutSeconds = 15;
bool CheckNetworkConnection(const std::string& Server, const std::string& Port,
                            const std::string& Database, const std::string& User,
                            const std::string& Password, std::string& Error);
