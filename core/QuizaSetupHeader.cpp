/*
 * Reads and writes the installation settings as an XML file whose root holds one child element per
 * field, driven by one table of names, member pointers and optionality that loading and saving
 * both walk in order. Saving builds the document in memory, encodes it as windows-1251 and swaps
 * it into place through a temporary file beside the target. Loading fills the record's fields and
 * then checks the two port fields; the getters turn those strings into numbers with defaults, and
 * the free functions trim or split addresses.
 */
#include "core/QuizaSetupHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/QuizaXMLFunctions.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlLibrary.h"
#include "platform/xml/XmlNode.h"

QuizaSetupHeaderClass SetupHeader;

namespace {

constexpr const char* SetupRootName = "QuizaSetup";
constexpr const char* SetupFileEncoding = "windows-1251";
constexpr const char* DefaultWebServerAddr = "127.0.0.1";
constexpr int DefaultWebServerPort = 80;
constexpr int DefaultMailSMTPServerPort = 25;

// The fields in file order, with whether each may be left out of the file.
struct SetupField {
  const char* Name;
  // A pointer to the member, so this one table drives both reading and writing; a field added to
  // the record reaches the file only when it is added here too.
  std::string QuizaSetupHeaderClass::*Member;
  bool Optional;
};

constexpr std::array<SetupField, 11> SetupFields{{
    {"OrgName", &QuizaSetupHeaderClass::OrgName, false},
    {"TestBasePath", &QuizaSetupHeaderClass::TestBasePath, false},
    {"DataSourceName", &QuizaSetupHeaderClass::DataSourceName, false},
    {"WebServerAddr", &QuizaSetupHeaderClass::WebServerAddr, false},
    {"WebServerPort", &QuizaSetupHeaderClass::WebServerPort, true},
    {"MailAddr", &QuizaSetupHeaderClass::MailAddr, false},
    {"MailSMTPUserName", &QuizaSetupHeaderClass::MailSMTPUserName, true},
    {"MailSMTPPassword", &QuizaSetupHeaderClass::MailSMTPPassword, true},
    {"MailSMTPServerAddr", &QuizaSetupHeaderClass::MailSMTPServerAddr, true},
    {"MailSMTPServerPort", &QuizaSetupHeaderClass::MailSMTPServerPort, true},
    {"WebAdminPassword", &QuizaSetupHeaderClass::WebAdminPassword, true},
}};

bool IsBlankOrControl(unsigned char c) {
  // Bytes 0x80 and above are kept, so the bytes of non-ASCII UTF-8 characters are never trimmed.
  return c <= ' ' || c == 0x7F;
}

std::string TrimText(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(static_cast<unsigned char>(text[begin]))) {
    ++begin;
  }
  while (end > begin && IsBlankOrControl(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  return text.substr(begin, end - begin);
}

// A value as XML can hold it: valid UTF-8 without the characters XML 1.0 forbids, the control
// characters and U+FFFE, U+FFFF (any of them would make the file unreadable on the next start).
std::string XmlSafeText(const std::string& text) {
  const std::string valid = platform::MakeValidUtf8(text);
  std::string result;
  result.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(valid[i]);
    // Tab, line feed and carriage return stay; every other byte below 0x20 becomes "?". DEL is
    // kept, as XML 1.0 allows it.
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
      result += '?';
    } else if (valid.compare(i, 3, "\xEF\xBF\xBE") == 0 ||
               valid.compare(i, 3, "\xEF\xBF\xBF") == 0) {
      result += '?';
      i += 2;
    } else {
      result += valid[i];
    }
  }
  return result;
}

// A comment may not hold "--" nor end with "-".
std::string CommentSafeText(const std::string& text) {
  std::string result;
  for (char c : XmlSafeText(text)) {
    // A blank goes between two dashes: "a---b" becomes "a- - -b"; a trailing dash gets a blank
    // after it below.
    if (c == '-' && !result.empty() && result.back() == '-') {
      result += ' ';
    }
    result += c;
  }
  if (!result.empty() && result.back() == '-') {
    result += ' ';
  }
  return result;
}

bool CreateSettingsDocument(platform::XmlDocument& doc, platform::XmlNode& root,
                            const std::string& fileName, const char* rootName) {
  if (!CreateXMLDocument(doc)) {
    return false;
  }
  const std::string comment = std::string(" ") + fileName + " : " + " Application setup " + " " +
                              "[" + QuizaApplicationTitle + "]" + " ";
  if (!doc.DocumentNode().AppendChild(doc.CreateComment(CommentSafeText(comment)))) {
    return false;
  }
  // The root stays detached until CloseSettingsRoot appends it after all its elements.
  root = doc.CreateElement(rootName);
  // These text nodes lay the file out: with the "\n " after each element, every element sits on
  // its own line.
  root.AppendText("\n");
  root.AppendText("\n ");
  return true;
}

void AddSettingsElement(platform::XmlDocument& doc, platform::XmlNode& root, const char* name,
                        const std::string& value, bool optional) {
  // An empty optional field is left out of the file; an empty required one is written as an empty
  // element, so loading still finds it.
  if (optional && value.empty()) {
    return;
  }
  platform::XmlNode element = doc.CreateElement(name);
  if (!value.empty()) {
    SetXMLElementText(element, XmlSafeText(value));
  }
  if (!root.AppendChild(element)) {
    throw platform::XmlError("AddSettingsElement");
  }
  root.AppendText("\n ");
}

bool CloseSettingsRoot(platform::XmlDocument& doc, platform::XmlNode& root) {
  root.AppendText("\n");
  return doc.DocumentNode().AppendChild(root);
}

// Writes the bytes beside the file and renames them into place, so that a crash or a full disk
// never leaves a half-written file holding the passwords. A new file is private to its owner;
// an existing one keeps its owner and mode (the web server may run under another account).
bool ReplaceFileContents(const std::string& fileName, const std::string& bytes) {
  std::filesystem::path target(fileName);
  std::error_code error;
  // A symbolic link is followed to the file it names, so the link itself stays and its target is
  // replaced.
  if (std::filesystem::is_symlink(target, error)) {
    auto resolved = std::filesystem::weakly_canonical(target, error);
    if (error) {
      return false;
    }
    target = resolved;
  }
  std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent; the temporary file then goes in the current folder, on the
  // same file system as the target for the rename.
  if (folder.empty()) {
    folder = ".";
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a regular file is replaced; a folder or device under that name gives false.
  if (exists && !S_ISREG(old.st_mode)) {
    return false;
  }

  std::string tempName = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the six X's with a unique suffix and creates the file for its owner only,
  // which a new settings file keeps.
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted write is retried and a short write continues where it stopped; a write of
    // nothing counts as failure, so the loop cannot spin.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = false;
    } else {
      written += static_cast<size_t>(n);
    }
  }
  if (ok && exists) {
    // Ownership is changed only when it differs from the process's own; if the full change fails,
    // the group alone is tried, and that result is not checked.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root may give a file away; anyone may keep the group when a member of it.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      }
    }
    // The permission bits, set-id and sticky bits included, are copied from the old file; a
    // failure here fails the save.
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  // The data reaches the disk before the rename, so the name never points at a file whose contents
  // were lost.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempName.c_str());
    return false;
  }
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder makes the rename itself durable; a failure here is ignored, as the new
  // contents are already in place.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool SaveSettingsDocument(const platform::XmlDocument& doc, const std::string& fileName) {
  // An empty result from SaveToText means the document was not serialized, and nothing is written
  // then.
  std::optional<std::string> bytes = doc.SaveToText(SetupFileEncoding);
  return bytes && ReplaceFileContents(fileName, *bytes);
}

bool OpenSettingsDocument(platform::XmlDocument& doc, platform::XmlNode& root,
                          const std::string& fileName, const char* rootName) {
  std::error_code error;
  if (!std::filesystem::exists(fileName, error)) {
    return false;
  }
  if (!LoadXMLDocumentFromFile(doc, fileName, false, false)) {
    return false;
  }
  platform::XmlNode element = doc.DocumentElement();
  if (element.IsNull() || element.Name() != rootName) {
    return false;
  }
  root = element;
  return true;
}

bool ReadSettingsNodeText(std::string& text, const platform::XmlNode& parent, const char* name,
                          bool optional) {
  text.clear();
  platform::XmlNode element = parent.FirstChildElement(name);
  if (element.IsNull()) {
    // A missing optional element counts as read with an empty text, so its field is cleared on
    // load.
    return optional;
  }
  return GetXMLNodeText(text, element);
}

}  // namespace

bool ParsePortNumber(const std::string& Text, int& Port) {
  if (Text.empty()) {
    return false;
  }
  // Leading zeros add nothing ("018312" is 18312); past the largest port the value stops
  // growing, so that no length of digits overflows.
  constexpr int AboveLargest = 65536;
  int value = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') {
      return false;
    }
    // Example: "70000" grows 7, 70, 700, 7000, then min(70000, 65536) = 65536 and fails the range
    // check below; further digits keep it at 65536.
    value = std::min(value * 10 + (c - '0'), AboveLargest);
  }
  if (value < 1 || value > 65535) {
    return false;
  }
  Port = value;
  return true;
}

std::string CanonicalPortText(const std::string& Text) {
  int Port = 0;
  return ParsePortNumber(Text, Port) ? std::to_string(Port) : std::string();
}

QuizaSetupHeaderClass::QuizaSetupHeaderClass() {
  SetDefaults();
}

QuizaSetupHeaderClass::~QuizaSetupHeaderClass() = default;

void QuizaSetupHeaderClass::SetDefaults() {
  OrgName.clear();
  TestBasePath = "TestBase";
  DataSourceName = "QUIZA";
  WebServerAddr = DefaultWebServerAddr;
  WebServerPort.clear();
  MailAddr.clear();
  MailSMTPUserName.clear();
  MailSMTPPassword.clear();
  MailSMTPServerAddr.clear();
  MailSMTPServerPort.clear();
  WebAdminPassword.clear();
}

bool QuizaSetupHeaderClass::LoadFromFile(const std::string& FileName) {
  try {
    platform::XmlDocument doc;
    platform::XmlNode root;
    if (!OpenSettingsDocument(doc, root, FileName, SetupRootName)) {
      return false;
    }
    bool result = true;
    for (const SetupField& field : SetupFields) {
      std::string text;
      if (ReadSettingsNodeText(text, root, field.Name, field.Optional)) {
        // Fields take their text even when another field fails, so a partial read leaves file
        // values beside the record's previous ones.
        this->*field.Member = text;
      } else {
        result = false;
      }
    }
    // Ports are checked only when every element was read; port is scratch here and its value is
    // not kept.
    if (result) {
      int port = 0;
      // The server port is checked as the server takes it: trimmed, empty for the standard port.
      const std::string webServerPort = TrimText(WebServerPort);
      if (!webServerPort.empty() && !ParsePortNumber(webServerPort, port)) {
        result = false;
      }
      if (!MailSMTPServerPort.empty() && !ParsePortNumber(MailSMTPServerPort, port)) {
        result = false;
      }
    }
    return result;
  } catch (...) {
    return false;
  }
}

bool QuizaSetupHeaderClass::SaveToFile(const std::string& FileName) const {
  try {
    platform::XmlDocument doc;
    platform::XmlNode root;
    if (!CreateSettingsDocument(doc, root, FileName, SetupRootName)) {
      return false;
    }
    for (const SetupField& field : SetupFields) {
      AddSettingsElement(doc, root, field.Name, this->*field.Member, field.Optional);
    }
    if (!CloseSettingsRoot(doc, root)) {
      return false;
    }
    return SaveSettingsDocument(doc, FileName);
  } catch (...) {
    return false;
  }
}

int QuizaSetupHeaderClass::GetWebServerPort() const {
  int port = DefaultWebServerPort;
  // ParsePortNumber leaves port alone on failure, so the default survives: " 8080 " gives 8080,
  // "abc" gives 80.
  ParsePortNumber(TrimText(WebServerPort), port);
  return port;
}

int QuizaSetupHeaderClass::GetMailSMTPServerPort() const {
  int port = DefaultMailSMTPServerPort;
  // Not trimmed, matching LoadFromFile's check: " 587" is not a port and gives the default 25.
  ParsePortNumber(MailSMTPServerPort, port);
  return port;
}

std::string GetWebServerAddr(const QuizaSetupHeaderClass& Setup) {
  std::string addr = TrimText(Setup.WebServerAddr);
  return addr.empty() ? DefaultWebServerAddr : addr;
}

std::string GetWebAdminPassword(const QuizaSetupHeaderClass& Setup) {
  return TrimText(Setup.WebAdminPassword);
}

std::string GetMailAddr(const QuizaSetupHeaderClass& Setup) {
  return Setup.MailAddr;
}

std::string GetMailSMTPServerAddr(const QuizaSetupHeaderClass& Setup) {
  if (!Setup.MailSMTPServerAddr.empty()) {
    return Setup.MailSMTPServerAddr;
  }
  std::string user;
  std::string host;
  SplitMailAddr(Setup.MailAddr, user, host);
  return host;
}

void SplitMailAddr(const std::string& Addr, std::string& User, std::string& Host) {
  size_t at = Addr.find('@');
  if (at == std::string::npos) {
    User.clear();
    Host.clear();
    return;
  }
  // Only the first "@" splits: "a@b@c" gives user "a" and host "b@c".
  User = Addr.substr(0, at);
  Host = Addr.substr(at + 1);
}
