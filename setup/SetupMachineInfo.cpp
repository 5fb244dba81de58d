/*
 * Reads two facts about the machine: the installed packages, from the package status file, and the
 * database-model switch in the install folder's ini file. The switch is read once and cached in
 * OracleModelAnswer. The first read also sets the shared model switch, and ResetSetupOracleModel
 * drops the cache so that the next query rereads DbIniPath.
 */
#include "setup/SetupMachineInfo.h"

#include <fstream>
#include <optional>

#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileUtils.h"
#include "platform/text/TextCase.h"
#include "setup/SetupGlobals.h"

std::string SetupInstalledSoftwarePath = "/var/lib/dpkg/status";

namespace {

// Empty until the first IsSetupOracleModel call, and again after a reset.
std::optional<bool> OracleModelAnswer;

std::string Trim(const std::string& Text) {
  const char* Blanks = " \t\r\n";
  std::size_t First = Text.find_first_not_of(Blanks);
  if (First == std::string::npos) {
    return {};
  }
  std::size_t Last = Text.find_last_not_of(Blanks);
  return Text.substr(First, Last - First + 1);
}

struct PackageEntry {
  std::string Name;
  std::string Description;
  bool Installed = false;
};

}  // namespace

bool FindUninstallEntry(const std::string& Text, std::string* KeyName, std::string* DisplayName) {
  std::ifstream File(SetupInstalledSoftwarePath);
  if (!File) {
    return false;
  }
  PackageEntry Entry;
  std::string Line;
  auto Matches = [&](const PackageEntry& Candidate) {
    if (!Candidate.Installed || Candidate.Name.find(Text) == std::string::npos) {
      return false;
    }
    if (KeyName != nullptr) {
      *KeyName = Candidate.Name;
    }
    if (DisplayName != nullptr) {
      *DisplayName = Candidate.Description;
    }
    return true;
  };
  // The status file is a run of stanzas separated by blank lines; each field of interest
  // overwrites the current entry, and the entry is tested when its blank line is reached.
  while (std::getline(File, Line)) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    if (Line.empty()) {
      if (Matches(Entry)) {
        return true;
      }
      Entry = PackageEntry();
    } else if (Line.rfind("Package:", 0) == 0) {
      Entry.Name = Trim(Line.substr(8));
    } else if (Line.rfind("Status:", 0) == 0) {
      // Only this exact state counts; for example, "deinstall ok config-files" leaves the package
      // counted as not installed.
      Entry.Installed = Trim(Line.substr(7)) == "install ok installed";
    } else if (Line.rfind("Description:", 0) == 0) {
      // Only the first line is kept; continuation lines start with a blank and match none of the
      // prefixes.
      Entry.Description = Trim(Line.substr(12));
    }
  }
  // The last stanza may end without a blank line, so it is tested here as well.
  return Matches(Entry);
}

bool ReadOracleModel() {
  std::string Text;
  if (!ReadWholeFileText(Text, DbIniPath)) {
    return false;
  }
  // The whole file must be one pair: a second line becomes part of the value, and the comparison
  // then fails.
  Text = Trim(Text);
  std::size_t Equal = Text.find('=');
  if (Equal == std::string::npos) {
    return false;
  }
  std::string Key = platform::ToUpperText(Trim(Text.substr(0, Equal)));
  std::string Value = platform::ToUpperText(Trim(Text.substr(Equal + 1)));
  return Key == "QUIZADATABASEMODEL" && Value == "ORACLE";
}

bool IsSetupOracleModel() {
  if (!OracleModelAnswer) {
    OracleModelAnswer = ReadOracleModel();
    // This runs only on the first read after a reset, so the shared switch follows the cached
    // answer.
    SetDataBaseModelSwitch(*OracleModelAnswer);
  }
  return *OracleModelAnswer;
}

void ResetSetupOracleModel() {
  OracleModelAnswer.reset();
}
