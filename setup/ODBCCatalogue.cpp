#include "setup/ODBCCatalogue.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <strings.h>
#include <cstdlib>

#include <cstring>

namespace {

// Environment handle of the driver manager; freed on every path.
class OdbcEnvironment {
 public:
  OdbcEnvironment() {
    if (!OdbcSucceeded(SQLAllocHandleStd(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Handle))) {
      Handle = SQL_NULL_HENV;
    }
  }
  ~OdbcEnvironment() { Free(); }
  OdbcEnvironment(const OdbcEnvironment&) = delete;
  OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;

  bool Valid() const { return Handle != SQL_NULL_HENV; }
  SQLHENV Get() const { return Handle; }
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
  explicit ConfigModeScope(UWORD Mode) { Set = SQLSetConfigMode(Mode) != 0; }
  ~ConfigModeScope() { SQLSetConfigMode(ODBC_BOTH_DSN); }
  ConfigModeScope(const ConfigModeScope&) = delete;
  ConfigModeScope& operator=(const ConfigModeScope&) = delete;
  bool Set = false;

 private:
};

bool SafeIniText(const std::string& Text) {
  for (unsigned char C : Text) {
    if (C < 0x20 || C == 0x7F) {
      return false;
    }
  }
  return true;
}

bool SafeIniName(const std::string& Text) {
  return !Text.empty() && SafeIniText(Text) && Text.find_first_of("[]=;") == std::string::npos &&
         Text.front() != ' ' && Text.back() != ' ';
}

// Section names as the driver manager matches them: ASCII letters without regard to case.
bool SameDataSourceName(const std::string& A, const std::string& B) {
  return A.size() == B.size() && ::strncasecmp(A.c_str(), B.c_str(), A.size()) == 0;
}

std::string FillTemplate(const std::string& Template, const std::vector<std::string>& Values) {
  std::string Result;
  std::size_t Next = 0;
  for (std::size_t I = 0; I < Template.size(); ++I) {
    if (Template[I] == '%' && I + 1 < Template.size() && Template[I + 1] == 's') {
      if (Next < Values.size()) {
        Result += Values[Next];
      }
      ++Next;
      ++I;
    } else {
      Result += Template[I];
    }
  }
  return Result;
}

}  // namespace

bool OdbcSucceeded(SQLRETURN Code) {
  return Code == SQL_SUCCESS || Code == SQL_SUCCESS_WITH_INFO;
}

void SplitAttributeBlock(ODBCStrListClass& List, const char* Block, std::size_t Size) {
  List.Items.clear();
  if (Block == nullptr) {
    return;
  }
  std::size_t Position = 0;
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
    Direction = SQL_FETCH_NEXT;
    if (Code == SQL_NO_DATA) {
      break;
    }
    if (DescriptionLength > ODBCDescriptionBufferSize ||
        AttributesLength > ODBCAttributeBufferSize || !OdbcSucceeded(Code)) {
      Result = false;
      break;
    }
    ODBCDriverListItemClass Item;
    Item.Description = reinterpret_cast<const char*>(Description);
    SplitAttributeBlock(Item.Attributes, reinterpret_cast<const char*>(Attributes),
                        ODBCAttributeBufferSize);
    List.Items.push_back(std::move(Item));
  }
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
  return Key.size() + 1 + Value.size() <= ODBCIniMaxLineLength;
}

bool ConfigDataSource(const std::string& Driver, const std::string& AttributeBlock, bool System) {
  ODBCStrListClass Attributes;
  SplitAttributeBlock(Attributes, AttributeBlock.data(), AttributeBlock.size());
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Entries;
  for (const auto& Text : Attributes.Items) {
    std::size_t Equal = Text.find('=');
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
  if (!SafeIniName(Name) || !SafeIniName(Driver)) {
    return false;
  }
  ODBCDataSourceListClass Existing;
  if (!LoadODBCDataSourceList(Existing, System)) {
    return false;
  }
  for (const auto& Item : Existing.Items) {
    if (SameDataSourceName(Item.Name, Name)) {
      return false;
    }
  }
  ConfigModeScope Mode(System ? ODBC_SYSTEM_DSN : ODBC_USER_DSN);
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

namespace {

// The attribute text with every line feed made a NUL, ended by one more NUL.
std::string AttributeBlock(const std::string& Text) {
  std::string Block;
  for (char C : Text) {
    Block += C == '\n' ? '\0' : C;
  }
  Block += '\0';
  return Block;
}

}  // namespace

std::string UserOdbcIniPath() {
  const char* Ini = std::getenv("ODBCINI");
  if (Ini != nullptr && *Ini != '\0') {
    return Ini;
  }
  const char* Home = std::getenv("HOME");
  return std::string(Home == nullptr ? "" : Home) + "/.odbc.ini";
}

bool CreateDataSource(const std::string& DataSourceName, const std::string& DatabasePath) {
  return ConfigDataSource(
      SetupOdbcDriverName,
      AttributeBlock(FillTemplate(SetupDataSourceTemplate, {DataSourceName, DatabasePath})), false);
}

bool CreateNetworkDataSource(const std::string& DataSourceName, const std::string& Server,
                             const std::string& Port, const std::string& Database) {
  return ConfigDataSource(SetupNetworkOdbcDriverName,
                          AttributeBlock(FillTemplate(SetupNetworkDataSourceTemplate,
                                                      {DataSourceName, Server, Port, Database})),
                          false);
}
