/*
 * Wraps the ODBC driver manager and installer for setup: it lists drivers and data sources, looks
 * a source up by name, creates a source from a template with its values filled in, removes a user
 * source, reads where a source points, and test-connects to a network server. Each listing opens
 * its own environment handle through OdbcEnvironment, which frees it on every path. Installer
 * reads and writes run inside ConfigModeScope, so the user or system file is chosen first and the
 * mode is set back to both afterwards. Values bound for odbc.ini are checked before anything is
 * written, and an existing name makes creation fail instead of overwriting it.
 */
#include "setup/ODBCCatalogue.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <strings.h>
#include <cstdlib>

#include <cstring>
#include <optional>

#include "core/QuizaSetupHeader.h"

namespace {

// Environment handle of the driver manager; freed on every path.
class OdbcEnvironment {
 public:
  OdbcEnvironment() {
    // When the allocation fails, the handle is reset to null, so Valid reports false and the
    // destructor frees nothing.
    if (!OdbcSucceeded(SQLAllocHandleStd(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Handle))) {
      Handle = SQL_NULL_HENV;
    }
  }
  ~OdbcEnvironment() { Free(); }
  OdbcEnvironment(const OdbcEnvironment&) = delete;
  OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;

  bool Valid() const { return Handle != SQL_NULL_HENV; }
  SQLHENV Get() const { return Handle; }
  // Can be called more than once: after the first call the handle is null, so later calls, the
  // destructor's included, return true. Calling it explicitly is what lets a caller see a failed
  // free.
  bool Free() {
    if (Handle == SQL_NULL_HENV) {
      return true;
    }
    SQLRETURN Code = SQLFreeHandle(SQL_HANDLE_ENV, Handle);
    Handle = SQL_NULL_HENV;
    return OdbcSucceeded(Code);
  }

 private:
  SQLHENV Handle = SQL_NULL_HENV;
};

// Keeps the installer's configuration mode for one block of work and puts back "both".
class ConfigModeScope {
 public:
  // Set records whether the mode change took effect, and callers check it before any read or
  // write. The destructor puts back both modes either way.
  explicit ConfigModeScope(UWORD Mode) { Set = SQLSetConfigMode(Mode) != 0; }
  ~ConfigModeScope() { SQLSetConfigMode(ODBC_BOTH_DSN); }
  ConfigModeScope(const ConfigModeScope&) = delete;
  ConfigModeScope& operator=(const ConfigModeScope&) = delete;
  bool Set = false;

 private:
};

// Refuses codes below 0x20 and DEL, because a line feed or NUL would end the ini line or the
// attribute block early. Empty text passes.
bool SafeIniText(const std::string& Text) {
  for (unsigned char C : Text) {
    if (C < 0x20 || C == 0x7F) {
      return false;
    }
  }
  return true;
}

bool SafeIniName(const std::string& Text) {
  // A key or section name must also be non-empty, hold no bracket, equals sign or semicolon, and
  // have no blank at either end.
  return !Text.empty() && SafeIniText(Text) && Text.find_first_of("[]=;") == std::string::npos &&
         Text.front() != ' ' && Text.back() != ' ';
}

// Section names as the driver manager matches them: ASCII letters without regard to case.
bool SameDataSourceName(const std::string& A, const std::string& B) {
  // Once the sizes are equal, strncasecmp over the whole length compares the full names, so
  // "Quiza" matches "QUIZA" but not "Quiza2".
  return A.size() == B.size() && ::strncasecmp(A.c_str(), B.c_str(), A.size()) == 0;
}

// The template's lines ("keyword=value"), each "%s" filled in order. Nothing when a value holds
// a control character: a line feed inside a value would otherwise split it into entries of its
// own.
std::optional<std::vector<std::string>> FillTemplateLines(const std::string& Template,
                                                          const std::vector<std::string>& Values) {
  // Starts with one empty line, and each newline in the template opens a new one. For example,
  // "DSN=%s\nDatabase=%s\n" with {"A", "/d"} gives "DSN=A", "Database=/d" and a trailing empty
  // line, which is dropped below.
  std::vector<std::string> Lines(1);
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Template.size(); ++I) {
    if (Template[I] == '%' && I + 1 < Template.size() && Template[I + 1] == 's') {
      if (Next < Values.size()) {
        if (!SafeIniText(Values[Next])) {
          return std::nullopt;
        }
        Lines.back() += Values[Next];
      }
      ++Next;
      ++I;
    } else if (Template[I] == '\n') {
      Lines.emplace_back();
    } else {
      Lines.back() += Template[I];
    }
  }
  // Only the empty line left by a trailing newline is removed.
  if (Lines.back().empty()) {
    Lines.pop_back();
  }
  return Lines;
}

// The lines ended by NUL, the block by one more NUL.
std::string AttributeBlock(const std::vector<std::string>& Lines) {
  // For example, "DSN=A" and "Database=/d" become "DSN=A\0Database=/d\0\0". The string keeps the
  // embedded NULs in its size, and SplitAttributeBlock reads that size.
  std::string Block;
  for (const std::string& Line : Lines) {
    Block += Line;
    Block += '\0';
  }
  Block += '\0';
  return Block;
}

bool CreateFromTemplate(const char* Driver, const char* Template,
                        const std::vector<std::string>& Values) {
  auto Lines = FillTemplateLines(Template, Values);
  // A refused value fails the call before odbc.ini is touched. The source is always created as a
  // user source.
  return Lines && ConfigDataSource(Driver, AttributeBlock(*Lines), false);
}

// A value of a connection string: brace-quoted with "}" doubled when it holds a character the
// string gives a meaning to.
std::string ConnectionValue(const std::string& Value) {
  // Values without these characters pass unchanged. With one, "a}b c" becomes "{a}}b c}".
  if (Value.find_first_of(";{}= ") == std::string::npos) {
    return Value;
  }
  std::string Result = "{";
  for (char C : Value) {
    Result += C;
    if (C == '}') {
      Result += '}';
    }
  }
  return Result + "}";
}

// The diagnostics of a handle, one record a line.
std::string Diagnostics(SQLSMALLINT Type, SQLHANDLE Handle) {
  std::string Text;
  // Records are numbered from 1, and the loop stops at the first number SQLGetDiagRec does not
  // return. Only the message texts are kept.
  for (SQLSMALLINT Record = 1;; ++Record) {
    SQLCHAR State[6] = {};
    SQLCHAR Message[1024] = {};
    SQLINTEGER Native = 0;
    SQLSMALLINT Length = 0;
    if (!OdbcSucceeded(SQLGetDiagRec(Type, Handle, Record, State, &Native, Message, sizeof Message,
                                     &Length))) {
      break;
    }
    if (!Text.empty()) {
      Text += "\n";
    }
    Text += reinterpret_cast<const char*>(Message);
  }
  return Text;
}

std::string ReadIniValue(const std::string& Section, const char* Key) {
  // Room for one maximum-length line plus its terminator. A missing key yields the empty default.
  // The file read is the one the current config mode selects.
  char Value[ODBCIniMaxLineLength + 2] = {};
  SQLGetPrivateProfileString(Section.c_str(), Key, "", Value, sizeof Value, "ODBC.INI");
  return Value;
}

}  // namespace

bool OdbcSucceeded(SQLRETURN Code) {
  // SQL_SUCCESS_WITH_INFO counts as success, so warnings do not fail a call.
  return Code == SQL_SUCCESS || Code == SQL_SUCCESS_WITH_INFO;
}

void SplitAttributeBlock(ODBCStrListClass& List, const char* Block, std::size_t Size) {
  List.Items.clear();
  if (Block == nullptr) {
    return;
  }
  std::size_t Position = 0;
  // Walks the NUL-ended entries until an empty one (the double NUL) or until Size is reached.
  // strnlen is bounded by the bytes left, so an unended last entry stops at Size. A null block
  // leaves the list empty.
  while (Position < Size && Block[Position] != '\0') {
    const char* Start = Block + Position;
    std::size_t Length = ::strnlen(Start, Size - Position);
    List.Items.emplace_back(Start, Length);
    Position += Length + 1;
  }
}

bool LoadODBCDriverList(ODBCDriverListClass& List) {
  List.Items.clear();
  OdbcEnvironment Environment;
  if (!Environment.Valid()) {
    return false;
  }
  bool Result = true;
  SQLUSMALLINT Direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR Description[ODBCDescriptionBufferSize + 1] = {};
    SQLCHAR Attributes[ODBCAttributeBufferSize + 2] = {};
    SQLSMALLINT DescriptionLength = 0;
    SQLSMALLINT AttributesLength = 0;
    SQLRETURN Code =
        SQLDrivers(Environment.Get(), Direction, Description, ODBCDescriptionBufferSize,
                   &DescriptionLength, Attributes, ODBCAttributeBufferSize, &AttributesLength);
    // The first call starts the listing and every later call fetches the next entry. SQL_NO_DATA
    // ends the listing normally.
    Direction = SQL_FETCH_NEXT;
    if (Code == SQL_NO_DATA) {
      break;
    }
    // A reported length above the buffer means the text was cut, so the listing is reported as
    // failed instead of returning a cut name. Items fetched before this stay in List.
    if (DescriptionLength > ODBCDescriptionBufferSize ||
        AttributesLength > ODBCAttributeBufferSize || !OdbcSucceeded(Code)) {
      Result = false;
      break;
    }
    ODBCDriverListItemClass Item;
    Item.Description = reinterpret_cast<const char*>(Description);
    // The buffer has two zero bytes beyond the size passed, so the block still ends in a double
    // NUL.
    SplitAttributeBlock(Item.Attributes, reinterpret_cast<const char*>(Attributes),
                        ODBCAttributeBufferSize);
    List.Items.push_back(std::move(Item));
  }
  // A failed free makes the result false. The destructor then has nothing left to free.
  if (!Environment.Free()) {
    Result = false;
  }
  return Result;
}

bool LoadODBCDataSourceList(ODBCDataSourceListClass& List, bool System) {
  List.Items.clear();
  OdbcEnvironment Environment;
  if (!Environment.Valid()) {
    return false;
  }
  bool Result = true;
  // System lists only the system-wide sources; otherwise only the user's sources are listed.
  SQLUSMALLINT Direction = System ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST_USER;
  for (;;) {
    SQLCHAR Name[ODBCDataSourceBufferSize + 1] = {};
    SQLCHAR Description[ODBCDataSourceBufferSize + 1] = {};
    SQLSMALLINT NameLength = 0;
    SQLSMALLINT DescriptionLength = 0;
    SQLRETURN Code =
        SQLDataSources(Environment.Get(), Direction, Name, ODBCDataSourceBufferSize, &NameLength,
                       Description, ODBCDataSourceBufferSize, &DescriptionLength);
    Direction = SQL_FETCH_NEXT;
    if (Code == SQL_NO_DATA) {
      break;
    }
    if (NameLength > ODBCDataSourceBufferSize || DescriptionLength > ODBCDataSourceBufferSize ||
        !OdbcSucceeded(Code)) {
      Result = false;
      break;
    }
    ODBCDataSourceListItemClass Item;
    Item.Name = reinterpret_cast<const char*>(Name);
    Item.Description = reinterpret_cast<const char*>(Description);
    List.Items.push_back(std::move(Item));
  }
  if (!Environment.Free()) {
    Result = false;
  }
  return Result;
}

bool DataSourceExists(const std::string& Name) {
  // Searches user sources, then system sources. A failed listing also returns false, the same as
  // not found.
  for (bool System : {false, true}) {
    ODBCDataSourceListClass List;
    if (!LoadODBCDataSourceList(List, System)) {
      return false;
    }
    for (const auto& Item : List.Items) {
      if (SameDataSourceName(Item.Name, Name)) {
        return true;
      }
    }
  }
  return false;
}

bool OdbcDriverInstalled(const std::string& Description) {
  ODBCDriverListClass List;
  if (!LoadODBCDriverList(List)) {
    return false;
  }
  for (const auto& Item : List.Items) {
    if (Item.Description == Description) {
      return true;
    }
  }
  return false;
}

bool OdbcIniLineFits(const std::string& Key, const std::string& Value) {
  // "key=value" must fit in ODBCIniMaxLineLength. For example, "Database" (8) with a 100-character
  // value needs 109.
  return Key.size() + 1 + Value.size() <= ODBCIniMaxLineLength;
}

bool ConfigDataSource(const std::string& Driver, const std::string& AttributeBlock, bool System) {
  ODBCStrListClass Attributes;
  SplitAttributeBlock(Attributes, AttributeBlock.data(), AttributeBlock.size());
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Entries;
  for (const auto& Text : Attributes.Items) {
    std::size_t Equal = Text.find('=');
    // One entry without '=' fails the whole call. A later DSN entry replaces an earlier one.
    if (Equal == std::string::npos) {
      return false;
    }
    std::string Key = Text.substr(0, Equal);
    std::string Value = Text.substr(Equal + 1);
    if (Key == "DSN") {
      Name = Value;
    } else if (Key == "DRIVER") {
      continue;  // the section's Driver entry is written with the driver argument
    } else {
      if (!SafeIniName(Key) || !SafeIniText(Value) || !OdbcIniLineFits(Key, Value)) {
        return false;
      }
      Entries.emplace_back(Key, Value);
    }
  }
  // These two become the section name and its Driver value. A block with no DSN leaves Name empty,
  // which SafeIniName refuses.
  if (!SafeIniName(Name) || !SafeIniName(Driver)) {
    return false;
  }
  ODBCDataSourceListClass Existing;
  if (!LoadODBCDataSourceList(Existing, System)) {
    return false;
  }
  // A source of the same scope with this name, regardless of case, makes the call fail instead of
  // being overwritten.
  for (const auto& Item : Existing.Items) {
    if (SameDataSourceName(Item.Name, Name)) {
      return false;
    }
  }
  ConfigModeScope Mode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
  // SQLWriteDSNToIni makes the section with its Driver entry, and the other entries are then
  // written one at a time.
  if (!Mode.Set || !SQLWriteDSNToIni(Name.c_str(), Driver.c_str())) {
    return false;
  }
  for (const auto& [Key, Value] : Entries) {
    if (!SQLWritePrivateProfileString(Name.c_str(), Key.c_str(), Value.c_str(), "ODBC.INI")) {
      return false;
    }
  }
  return true;
}

std::string UserOdbcIniPath() {
  // A non-empty ODBCINI wins; otherwise the file is .odbc.ini under HOME.
  const char* Ini = std::getenv("ODBCINI");
  if (Ini != nullptr && *Ini != '\0') {
    return Ini;
  }
  const char* Home = std::getenv("HOME");
  return std::string(Home == nullptr ? "" : Home) + "/.odbc.ini";
}

bool OdbcIniValueSafe(const std::string& Value) {
  return SafeIniText(Value);
}

bool CreateDataSource(const std::string& DataSourceName, const std::string& DatabasePath) {
  return CreateFromTemplate(SetupOdbcDriverName, SetupDataSourceTemplate,
                            {DataSourceName, DatabasePath});
}

bool CreateNetworkDataSource(const std::string& DataSourceName, const std::string& Server,
                             const std::string& Port, const std::string& Database) {
  // An empty canonical port means the port was refused, and nothing is written.
  const std::string Number = CanonicalPortText(Port);
  return !Number.empty() &&
         CreateFromTemplate(SetupNetworkOdbcDriverName, SetupNetworkDataSourceTemplate,
                            {DataSourceName, Server, Number, Database});
}

bool RemoveUserDataSource(const std::string& DataSourceName) {
  ODBCDataSourceListClass Existing;
  if (!LoadODBCDataSourceList(Existing, false)) {
    return false;
  }
  for (const auto& Item : Existing.Items) {
    // Every user source matching the name, regardless of case, is removed. No match counts as
    // success.
    if (!SameDataSourceName(Item.Name, DataSourceName)) {
      continue;
    }
    ConfigModeScope Mode(ODBC_USER_DSN);
    if (!Mode.Set || !SQLRemoveDSNFromIni(Item.Name.c_str())) {
      return false;
    }
  }
  return true;
}

DataSourceTarget ReadDataSourceTarget(const std::string& DataSourceName) {
  DataSourceTarget Target;
  // User sources are searched first, so a user source hides a system source of the same name. A
  // listing that fails only skips its scope. Found stays false when nothing matches.
  for (bool System : {false, true}) {
    ODBCDataSourceListClass List;
    if (!LoadODBCDataSourceList(List, System)) {
      continue;
    }
    for (const auto& Item : List.Items) {
      if (!SameDataSourceName(Item.Name, DataSourceName)) {
        continue;
      }
      // Puts the mode of the scope where the source was found, so ReadIniValue reads that scope's
      // file. The driver comes from the listing's description.
      ConfigModeScope Mode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
      Target.Found = true;
      Target.System = System;
      Target.Driver = Item.Description;
      Target.Database = ReadIniValue(Item.Name, "Database");
      Target.Servername = ReadIniValue(Item.Name, "Servername");
      Target.Port = ReadIniValue(Item.Name, "Port");
      return Target;
    }
  }
  return Target;
}

bool CheckNetworkConnection(const std::string& Server, const std::string& Port,
                            const std::string& Database, const std::string& User,
                            const std::string& Password, std::string& Error) {
  Error.clear();
  // The driver keeps only the first characters of the port it is given.
  const std::string Number = CanonicalPortText(Port);
  if (Number.empty()) {
    Error = "неверный номер порта: " + Port;
    return false;
  }
  // Control characters are refused here because ConnectionValue does not quote them.
  for (const std::string* Value : {&Server, &Database, &User, &Password}) {
    if (!SafeIniText(*Value)) {
      Error = "управляющий символ в параметрах подключения";
      return false;
    }
  }
  OdbcEnvironment Environment;
  if (!Environment.Valid()) {
    Error = "ODBC недоступен";
    return false;
  }
  // The ODBC 3 version is declared on the environment before the connection handle is allocated.
  SQLSetEnvAttr(Environment.Get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC Connection = SQL_NULL_HDBC;
  if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_DBC, Environment.Get(), &Connection))) {
    Error = Diagnostics(SQL_HANDLE_ENV, Environment.Get());
    return false;
  }
  // Limits how long the login waits for a server that does not answer.
  SQLSetConnectAttr(Connection, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(NetworkLoginTimeoutSeconds)),
                    0);
  // For example, the password "p;w" goes in as "Password={p;w};", so its semicolon does not end
  // the attribute.
  const std::string Text = std::string("DRIVER={") + SetupNetworkOdbcDriverName +
                           "};Servername=" + ConnectionValue(Server) + ";Port=" + Number +
                           ";Database=" + ConnectionValue(Database) +
                           ";Username=" + ConnectionValue(User) +
                           ";Password=" + ConnectionValue(Password) + ";";
  SQLSMALLINT Length = 0;
  const bool Connected = OdbcSucceeded(SQLDriverConnect(
      Connection, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(Text.c_str())),
      static_cast<SQLSMALLINT>(Text.size()), nullptr, 0, &Length, SQL_DRIVER_NOPROMPT));
  if (Connected) {
    // The connection is only a test, so it is closed at once, and Error stays empty on success.
    SQLDisconnect(Connection);
  } else {
    Error = Diagnostics(SQL_HANDLE_DBC, Connection);
    // Gives a message when the driver leaves no diagnostic records.
    if (Error.empty()) {
      Error = "соединение не установлено";
    }
  }
  SQLFreeHandle(SQL_HANDLE_DBC, Connection);
  return Connected;
}
