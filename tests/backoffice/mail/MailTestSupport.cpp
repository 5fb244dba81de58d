/*
 * Support code for the mail tests, in three parts. MailDatabase connects the main data module to a
 * fresh test database, creates the mail data module on top of it, seeds rows with parameterised
 * inserts and reads QZ_MailMess back as comparable text. SmtpSink runs a Python SMTP receiver as a
 * child process; the receiver's first output line is its port, and it files each message in a
 * temporary folder that the readers scan by extension. NonLoopbackAddress and ClosedPort give
 * tests an outward address and a port that nothing should be listening on. A MailDatabase must be
 * constructed before any of its methods run, because they all use the global main connection.
 */
#include "tests/backoffice/mail/MailTestSupport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"

namespace fs = std::filesystem;

namespace mail_test {

// mkdtemp fills in the trailing XXXXXX of Pattern in place, so the same string becomes the path of
// the created folder. If that fails, this throws instead of returning a template that names no
// folder.
fs::path MakeTempFolder(const std::string& Prefix) {
  std::string Pattern = (fs::temp_directory_path() / (Prefix + "XXXXXX")).string();
  if (mkdtemp(Pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return Pattern;
}

// Binary mode keeps CR LF line ends as they are, which matters because raw messages are compared
// byte for byte.
std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The connection is made before the mail module exists. A failed connection throws out of the
// constructor, so the destructor never runs on a half-built object.
MailDatabase::MailDatabase(quiza_test::DbEngine Engine) : Db(Engine) {
  if (!ConnectDatabase(0, Db.dataSource(), "", ""))
    throw std::runtime_error("no connection");
  QuizaMailDataModule = new TQuizaMailDataModule(nullptr);
}

// The order is the reverse of creation: the mail module, which works over the main connection,
// goes before the main module is freed.
MailDatabase::~MailDatabase() {
  delete QuizaMailDataModule;
  FreeQuizaMainDataModule();
}

void MailDatabase::Exec(const std::string& Sql) {
  QuizaMainDataModule->MainConnection.ExecuteDirect(Sql);
}

void MailDatabase::AddPerson(const std::string& Id, const std::string& FullName,
                             const std::string& Gender, const std::string& EMail) {
  platform::db::Query Q(QuizaMainDataModule->MainConnection,
                        "insert into QZ_Person (Person_Id, Person_FullName, Person_Gender, "
                        "Person_EMail) values (?, ?, ?, ?)");
  // An empty Gender is stored as SQL NULL rather than as an empty string, so tests can model a
  // register with no gender code.
  Q.SetParams(
      {Id, FullName, Gender.empty() ? platform::db::Value() : platform::db::Value(Gender), EMail});
  Q.Execute();
}

void MailDatabase::AddAuth(const std::string& Id, const std::string& Code,
                           const std::string& XEmail) {
  platform::db::Query Q(QuizaMainDataModule->MainConnection,
                        "insert into QZ_PersonAuth (Person_Id, PersonAuth_Code, "
                        "PersonAuth_XEmail) values (?, ?, ?)");
  Q.SetParams({Id, Code, XEmail});
  Q.Execute();
}

// Every NULL column becomes the text "NULL", and the processing time is reduced to "-" or
// "stamped", so tests never compare clock values. A waiting login notice reads, for example,
// "11|0|P1|NULL|NULL|-".
std::vector<std::string> MailDatabase::Notices() {
  platform::db::Query Q(QuizaMainDataModule->MainConnection,
                        "select MailMess_Model, MailMess_PassCode, Person_Id, Test_Id, Plan_Id, "
                        "MailMess_PassDateTime from QZ_MailMess");
  platform::db::Dataset Rows = Q.Open();
  std::vector<std::string> Out;
  for (Rows.First(); !Rows.Eof(); Rows.Next()) {
    auto Text = [&](const char* Name) {
      return Rows.IsNull(Name) ? std::string("NULL") : Rows.AsString(Name);
    };
    Out.push_back(Text("MailMess_Model") + "|" + Text("MailMess_PassCode") + "|" +
                  Text("Person_Id") + "|" + Text("Test_Id") + "|" + Text("Plan_Id") + "|" +
                  (Rows.IsNull("MailMess_PassDateTime") ? "-" : "stamped"));
  }
  // Sorting makes the result independent of the order in which the table returns rows.
  std::sort(Out.begin(), Out.end());
  return Out;
}

// Returns the first column of the first row, which suits "select COUNT(*) ..." queries.
long MailDatabase::Count(const std::string& Sql) {
  platform::db::Query Q(QuizaMainDataModule->MainConnection, Sql);
  platform::db::Dataset Rows = Q.Open();
  Rows.First();
  return static_cast<long>(Rows.Get(0).AsInteger());
}

SmtpSink::SmtpSink(const std::string& Login, const std::string& Host)
    : Folder_(MakeTempFolder("quiza-smtp-")) {
  Process_ = std::make_unique<QProcess>();
  Process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList Args{QString(QUIZA_TEST_DATA_DIR) + "/smtp_sink.py",
                   QString::fromStdString(Folder_.string())};
  // The login is the first optional argument, so a host given without a login is preceded by "-"
  // to keep the host in second place: arguments "script folder - host".
  if (!Login.empty() || !Host.empty())
    Args << QString::fromStdString(Login.empty() ? "-" : Login);
  if (!Host.empty())
    Args << QString::fromStdString(Host);
  Process_->start(QUIZA_SYSTEM_PYTHON, Args);
  if (!Process_->waitForStarted(10000))
    throw std::runtime_error("smtp sink did not start");
  // The port line may arrive in pieces, so this waits until a whole line is buffered. Each wait is
  // allowed up to 20 seconds.
  while (!Process_->canReadLine()) {
    if (!Process_->waitForReadyRead(20000))
      throw std::runtime_error("smtp sink gave no port");
  }
  // Output that is not a number parses as 0, which is caught here as "no port".
  Port_ = Process_->readLine().trimmed().toInt();
  if (Port_ <= 0)
    throw std::runtime_error("smtp sink gave no port");
}

// The script's input is closed and it gets 10 seconds to end before it is killed. The folder is
// removed with an error_code so that the destructor never throws.
SmtpSink::~SmtpSink() {
  Process_->closeWriteChannel();
  if (!Process_->waitForFinished(10000)) {
    Process_->kill();
    Process_->waitForFinished(5000);
  }
  std::error_code Ignored;
  fs::remove_all(Folder_, Ignored);
}

namespace {
// Entries are sorted by path so that every reader returns messages in the same file-name order.
// Ext includes its leading dot.
std::vector<fs::path> Files(const fs::path& Folder, const std::string& Ext) {
  std::vector<fs::path> Out;
  for (const auto& Entry : fs::directory_iterator(Folder))
    if (Entry.path().extension() == Ext)
      Out.push_back(Entry.path());
  std::sort(Out.begin(), Out.end());
  return Out;
}
}  // namespace

std::vector<std::string> SmtpSink::RawMessages() const {
  std::vector<std::string> Out;
  for (const auto& File : Files(Folder_, ".eml"))
    Out.push_back(ReadFile(File));
  return Out;
}

// A sink that never saw AUTH has no auth.log, which gives an empty list rather than an error.
std::vector<std::string> SmtpSink::AuthAttempts() const {
  std::vector<std::string> Out;
  std::istringstream In(fs::exists(Folder_ / "auth.log") ? ReadFile(Folder_ / "auth.log") : "");
  std::string Line;
  while (std::getline(In, Line))
    Out.push_back(Line);
  return Out;
}

std::vector<std::string> SmtpSink::Envelopes() const {
  std::vector<std::string> Out;
  for (const auto& File : Files(Folder_, ".env"))
    Out.push_back(ReadFile(File));
  return Out;
}

// Each .eml file is decoded by decode_mail.py into a .txt file beside it, which is then read as
// "name:value" lines. The value keeps everything after the first colon. Lines without a colon are
// skipped, and a repeated name keeps its last value. A "body" line ends the header part: the rest
// of the file after that line becomes the body.
std::vector<std::map<std::string, std::string>> SmtpSink::Messages() const {
  std::vector<std::map<std::string, std::string>> Out;
  for (const auto& File : Files(Folder_, ".eml")) {
    const fs::path Decoded = fs::path(File).replace_extension(".txt");
    QProcess Decoder;
    Decoder.setProcessChannelMode(QProcess::ForwardedChannels);
    Decoder.start(QUIZA_SYSTEM_PYTHON, {QString(QUIZA_TEST_DATA_DIR) + "/decode_mail.py",
                                        QString::fromStdString(File.string()),
                                        QString::fromStdString(Decoded.string())});
    Decoder.waitForFinished(20000);
    std::map<std::string, std::string> Message;
    std::istringstream In(ReadFile(Decoded));
    std::string Line;
    while (std::getline(In, Line)) {
      const auto Colon = Line.find(':');
      if (Colon == std::string::npos)
        continue;
      const std::string Name = Line.substr(0, Colon);
      if (Name == "body") {
        std::ostringstream Rest;
        Rest << In.rdbuf();
        Message["body"] = Rest.str();
        break;
      }
      Message[Name] = Line.substr(Colon + 1);
    }
    Out.push_back(Message);
  }
  return Out;
}

// Takes the first interface that is up, IPv4 and not loopback. The loop stops as soon as Found is
// set, and the list is freed whether or not an address was found.
std::string NonLoopbackAddress() {
  ifaddrs* List = nullptr;
  if (::getifaddrs(&List) != 0)
    return {};
  std::string Found;
  for (ifaddrs* I = List; I != nullptr && Found.empty(); I = I->ifa_next) {
    if (I->ifa_addr == nullptr || I->ifa_addr->sa_family != AF_INET ||
        (I->ifa_flags & IFF_LOOPBACK) != 0 || (I->ifa_flags & IFF_UP) == 0)
      continue;
    char Text[INET_ADDRSTRLEN] = {};
    const auto* Addr = reinterpret_cast<const sockaddr_in*>(I->ifa_addr);
    if (::inet_ntop(AF_INET, &Addr->sin_addr, Text, sizeof Text) != nullptr)
      Found = Text;
  }
  ::freeifaddrs(List);
  return Found;
}

int ClosedPort() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Addr{};
  Addr.sin_family = AF_INET;
  Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Addr.sin_port = 0;
  ::bind(Socket, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr);
  socklen_t Len = sizeof Addr;
  ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Addr), &Len);
  ::close(Socket);
  return ntohs(Addr.sin_port);
}

}  // namespace mail_test
