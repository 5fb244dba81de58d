/*
 * Keeps one administration cookie per web server in a plain text file of lines made of
 * "host:port", a tab and "name=value". Load scans the lines and returns the first one whose server
 * matches and whose cookie passes the byte check. Save checks the Set-Cookie value, then rewrites
 * the whole file: every other server's line in its order, the new line last, written to a
 * temporary file and renamed over the old one.
 */
#include "backoffice/webserver/QuizaServerAdminCookie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr const char* CookieName = "QuizaAdminDevice";
// Bounds the whole "name=value" pair, not the value alone.
constexpr std::size_t MaxValueBytes = 512;

// "localhost" and 8080 give "localhost:8080", the key of a file line.
std::string ServerName(const std::string& Host, int Port) {
  return Host + ":" + std::to_string(Port);
}

// The lines of the file: server, a tab, the cookie.
std::vector<std::pair<std::string, std::string>> ReadLines(const std::string& Path) {
  std::vector<std::pair<std::string, std::string>> Lines;
  std::ifstream File(Path);
  std::string Line;
  while (std::getline(File, Line)) {
    // Splits at the first tab. A line without one is skipped, and Save's rewrite drops it; a
    // missing file reads as no lines.
    const std::size_t Tab = Line.find('\t');
    if (Tab != std::string::npos) {
      Lines.emplace_back(Line.substr(0, Tab), Line.substr(Tab + 1));
    }
  }
  return Lines;
}

bool Printable(const std::string& Text) {
  for (const char C : Text) {
    // Blank, tab, CR, LF, other control bytes, ';', ',' and DEL could end or split the Cookie
    // field; bytes above 127 pass.
    if (static_cast<unsigned char>(C) <= ' ' || C == ';' || C == ',' || C == '\x7F') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string QuizaServerAdminCookieStore::FilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString() +
         "/webserver-admin-cookies";
}

std::string QuizaServerAdminCookieStore::Load(const std::string& Host, int Port) {
  const std::string Server = ServerName(Host, Port);
  for (const auto& [Name, Cookie] : ReadLines(FilePath())) {
    if (Name == Server && Printable(Cookie)) {
      return Cookie;
    }
  }
  return std::string();
}

bool QuizaServerAdminCookieStore::Save(const std::string& Host, int Port,
                                       const std::string& SetCookie) {
  // "QuizaAdminDevice=abc; Path=/; HttpOnly" gives "QuizaAdminDevice=abc"; with no ';' the whole
  // value is the pair.
  const std::string Pair = SetCookie.substr(0, SetCookie.find(';'));
  const std::size_t Equals = Pair.find('=');
  if (Equals == std::string::npos || Pair.substr(0, Equals) != CookieName ||
      Pair.size() > MaxValueBytes || !Printable(Pair)) {
    return false;
  }
  const std::string Path = FilePath();
  const std::filesystem::path Folder = std::filesystem::path(Path).parent_path();
  std::error_code Ignored;
  std::filesystem::create_directories(Folder, Ignored);
  ::chmod(Folder.c_str(), 0700);
  const std::string Server = ServerName(Host, Port);
  std::ostringstream Text;
  for (const auto& [Name, Cookie] : ReadLines(Path)) {
    // The server's old line is left out, so the file keeps one line per server.
    if (Name != Server) {
      Text << Name << '\t' << Cookie << '\n';
    }
  }
  Text << Server << '\t' << Pair << '\n';
  const std::string Bytes = Text.str();
  // Written beside and renamed over, made private before the first byte goes in.
  const std::string Temporary = Path + ".new";
  const int Fd = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Fd < 0) {
    return false;
  }
  // The mode given to open applies only when the file is created; a ".new" left behind earlier
  // would keep its own mode otherwise.
  bool Written = ::fchmod(Fd, 0600) == 0;
  std::size_t Done = 0;
  // write may take only part of the bytes; the loop goes on from Done, and a return of 0 or -1
  // stops it as a failure.
  while (Written && Done < Bytes.size()) {
    const ssize_t Count = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    Written = Count > 0;
    Done += Written ? static_cast<std::size_t>(Count) : 0;
  }
  Written = ::close(Fd) == 0 && Written;
  // rename replaces the old file in one step. On any failure the temporary file is removed and the
  // old file stays as it was.
  if (!Written || ::rename(Temporary.c_str(), Path.c_str()) != 0) {
    ::unlink(Temporary.c_str());
    return false;
  }
  return true;
}
