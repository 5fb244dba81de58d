/*
 * Parses the shared command line into the prompt mode, data source name, database user and
 * password, and builds the usage text. That text is shown in a message box when an option asks for
 * help, is unknown, or lacks a usable value. Options start with "-" or "/" and match their names
 * with only ASCII letters folded. ParseCommandLine walks argv once from left to right, so a later
 * option overwrites an earlier one. It stops at the first refusal and returns 1, keeping whatever
 * it had already set.
 */
#include "core/QuizaCommandLine.h"

#include <filesystem>

#include "core/QuizaMainDataModule.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/Messages.h"

namespace {

// Lengths are compared first because folding never changes a length. Only bytes A–Z are folded, so
// "DSN" equals "dsn", but the bytes of non-ASCII letters must match exactly.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The bare file name of the running program, as the usage text names it.
std::string ProgramFileName() {
  // The full path from ProgramFilePath is cut down to its last component, so the usage text shows
  // the same name however the program was started.
  return std::filesystem::path(ProgramFilePath()).filename().string();
}

// The first line of a password file, without its line end; false when there is none.
bool ReadPasswordFile(const std::string& fileName, std::string& password) {
  std::string text;
  // Fails when the file can't be read or holds nothing at all.
  if (!ReadWholeFileText(text, fileName) || text.empty()) {
    return false;
  }
  // The text is cut at the first "\n" and then at the first "\r", so both line-end styles go:
  // "secret\r\nnext" becomes "secret". With neither character present, npos keeps the whole text.
  text = text.substr(0, text.find('\n'));
  text = text.substr(0, text.find('\r'));
  // A file whose first line is empty fails, even when later lines hold text.
  if (text.empty()) {
    return false;
  }
  // The password is only written on success, so a failed read leaves the caller's value as it was.
  password = text;
  return true;
}

}  // namespace

bool IsCommandLineOption(const std::string& argument, const std::string& optionName) {
  // An empty argument, which includes a null argv entry, is never an option. A lone "-" yields an
  // empty name, and that matches none of the names asked for.
  if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) {
    return false;
  }
  // "-DSN" and "/dsn" match "DSN", but "--DSN" does not, because only the first character is
  // dropped.
  return EqualsIgnoringAsciiCase(argument.substr(1), optionName);
}

std::string MakeUsageText(const std::string& kindText) {
  const std::string program = ProgramFileName();
  std::string text;
  text += "ZolvTest - Corporate employee test system\n";
  text += program + ": " + kindText + ".  Version:" + ReadFileVersion() + "\n";
  text += "\n";
  text += "Usage:\n";
  text += program + " [options]\n";
  text += "\n";
  text += "Valid options are:\n";
  text += " -?,-h,-help \tShow this screen\n";
  text += "\n";
  text += std::string(" -DSN [Name] \tSet Data source name to Name (default:") +
          DefaultDataSourceName + ")\n";
  text += "\n";
  text += " -DBuser [UserId]   \tDataBase user Id (for DB login)\n";
  text += " -DBpass [Password] \tDataBase password (for DB login)\n";
  text += " -DBpassfile [File] \tDataBase password from file (first line is used)\n";
  text += "\n";
  text += " -DBprompt [mode]   \tDatabase login prompt [show/hide/auto] (default:auto)\n";
  text += " -showlogin         \tSame as '-DBprompt show'\n";
  text += "\n";
  return text;
}

void ShowUsage(const std::string& kindText) {
  // Like every message box of the program, captioned with its application title.
  platform::ShowMessage(GetQuizaMainDataModuleTitle(), MakeUsageText(kindText));
}

int ParseCommandLine(int argc, const char* const* argv, const std::string& kindText,
                     int& promptMode, std::string& dataSourceName, std::string& dbUser,
                     std::string& dbPassword) {
  // Every refusal, help included, shows the usage text and makes ParseCommandLine return 1.
  auto refuse = [&kindText]() {
    ShowUsage(kindText);
    return 1;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i] ? argv[i] : "";
    // The value of an option is the next argument as it stands, or empty when none is left.
    auto takeValue = [&]() -> std::string {
      if (i + 1 < argc) {
        ++i;
        return argv[i] ? argv[i] : "";
      }
      return {};
    };
    if (IsCommandLineOption(argument, "h") || IsCommandLineOption(argument, "?") ||
        IsCommandLineOption(argument, "help")) {
      return refuse();
    } else if (IsCommandLineOption(argument, "DSN")) {
      std::string value = takeValue();
      if (value.empty()) {
        return refuse();
      }
      dataSourceName = value;
    } else if (IsCommandLineOption(argument, "DBuser")) {
      std::string value = takeValue();
      if (value.empty()) {
        return refuse();
      }
      dbUser = value;
    } else if (IsCommandLineOption(argument, "DBpass")) {
      std::string value = takeValue();
      if (value.empty()) {
        return refuse();
      }
      dbPassword = value;
    } else if (IsCommandLineOption(argument, "DBpassfile")) {
      std::string value = takeValue();
      // -DBpass and -DBpassfile write the same variable, so whichever comes last wins.
      if (value.empty() || !ReadPasswordFile(value, dbPassword)) {
        return refuse();
      }
    } else if (IsCommandLineOption(argument, "DBprompt")) {
      std::string value = takeValue();
      // A missing value comes back empty, matches none of the three modes and so is refused.
      if (EqualsIgnoringAsciiCase(value, "auto")) {
        promptMode = DBPromptAuto;
      } else if (EqualsIgnoringAsciiCase(value, "show")) {
        promptMode = DBPromptShow;
      } else if (EqualsIgnoringAsciiCase(value, "hide")) {
        promptMode = DBPromptHide;
      } else {
        return refuse();
      }
    } else if (IsCommandLineOption(argument, "showlogin")) {
      promptMode = DBPromptShow;
    } else {
      return refuse();
    }
  }
  // No arguments at all also return 0, leaving every variable at the caller's start value.
  return 0;
}

void PrepareDBEnvironment() {
  // The ODBC model reads everything from the data source; the environment stays as it is.
}
