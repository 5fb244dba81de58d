#pragma once

#include <QProcess>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/QuizaSetupHeader.h"
#include "tests/platform/db/TestDatabase.h"

namespace mail_test {

// A fresh database as MainConnection with the mail data module, for one test.
class MailDatabase {
 public:
  explicit MailDatabase(quiza_test::DbEngine Engine);
  ~MailDatabase();

  void Exec(const std::string& Sql);
  void AddPerson(const std::string& Id, const std::string& FullName, const std::string& Gender,
                 const std::string& EMail);
  void AddAuth(const std::string& Id, const std::string& Code, const std::string& XEmail);
  // Rows of QZ_MailMess as "model|passcode|person|test|plan|passdate-set" texts, sorted.
  std::vector<std::string> Notices();
  long Count(const std::string& Sql);

  quiza_test::TestDatabase Db;
};

// The settings record, restored when the object goes.
class SetupGuard {
 public:
  SetupGuard() : Saved(SetupHeader) {}
  ~SetupGuard() { SetupHeader = Saved; }

 private:
  QuizaSetupHeaderClass Saved;
};

// The local SMTP server (aiosmtpd) of one test, writing what it receives into its own folder.
class SmtpSink {
 public:
  // With a login "user:password", AUTH is required. It listens on the host given (127.0.0.1 by
  // default) and never offers STARTTLS.
  explicit SmtpSink(const std::string& Login = {}, const std::string& Host = {});
  ~SmtpSink();
  int Port() const { return Port_; }
  // The received messages, decoded by Python's mail parser: name -> value, "body" the body.
  std::vector<std::map<std::string, std::string>> Messages() const;
  // The envelopes: "from=..", "rcpt=..", "login=.." lines per message.
  std::vector<std::string> Envelopes() const;
  // The raw messages as received.
  std::vector<std::string> RawMessages() const;
  // The user names of every AUTH attempt, successful or not.
  std::vector<std::string> AuthAttempts() const;

 private:
  std::filesystem::path Folder_;
  std::unique_ptr<QProcess> Process_;
  int Port_ = 0;
};

// An IPv4 address of this machine that is not on the loopback interface; empty when it has none.
std::string NonLoopbackAddress();

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// A new unique temporary folder.
std::filesystem::path MakeTempFolder(const std::string& Prefix);

std::string ReadFile(const std::filesystem::path& Path);

}  // namespace mail_test
