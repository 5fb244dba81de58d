#pragma once

#include <string>

// Command line shared by the back office and the web server.
//
// Prompt modes of the database login, as ConnectDatabase takes them.
constexpr int DBPromptHide = 0;
constexpr int DBPromptShow = 1;
constexpr int DBPromptAuto = 9;

// The data source used when the command line names none.
constexpr const char* DefaultDataSourceName = "QUIZA";

// Kind texts the two programs pass to ParseCommandLine.
constexpr const char* BackOfficeKindText = "Back office application";
constexpr const char* WebServerKindText = "Back office server";

// Reads the options from argv[1] on into the caller's variables (start values: prompt mode 9 and
// empty texts). Returns 1 when the usage text was shown and the program is to end, 0 otherwise.
int ParseCommandLine(int argc, const char* const* argv, const std::string& kindText,
                     int& promptMode, std::string& dataSourceName, std::string& dbUser,
                     std::string& dbPassword);

// True when the argument starts with "-" or "/" and the whole rest equals the option name,
// letter case aside.
bool IsCommandLineOption(const std::string& argument, const std::string& optionName);

// The usage text of the running program (its bare file name, the kind text and the version).
std::string MakeUsageText(const std::string& kindText);

// Shows the usage text in a plain message box captioned with the application title.
void ShowUsage(const std::string& kindText);

// Prepares the process environment for the database model before the connection opens; the
// ODBC model needs nothing.
void PrepareDBEnvironment();
