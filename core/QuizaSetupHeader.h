#pragma once

#include <string>

// The installation settings of every program, kept in "quiza.ini.xml" in the working directory.

// The settings file's name, as every program passes it.
constexpr const char* SetupFileName = "quiza.ini.xml";

// The back office's application title; the settings file's comment names the program that wrote
// the file, and only the back office writes it.
constexpr const char* QuizaApplicationTitle = "ZolvTest - Система тестирования персонала";

class QuizaSetupHeaderClass {
 public:
  QuizaSetupHeaderClass();
  virtual ~QuizaSetupHeaderClass();

  // Reads the file into the record. False when the file is missing or not a settings file, a
  // required element is absent or a given port is not a whole number from 1 to 65535 (the web
  // server's port is judged trimmed, as the server takes it); every field whose element was
  // found still takes the file's text.
  virtual bool LoadFromFile(const std::string& FileName);
  // Writes the record as the settings file. The file is written aside and renamed into place:
  // a new file is readable by its owner only, an existing one keeps its owner and mode. False
  // when anything fails; the old file is then left as it was.
  virtual bool SaveToFile(const std::string& FileName) const;

  void SetDefaults();

  // WebServerPort trimmed as a port; 80 when empty or not a port.
  int GetWebServerPort() const;
  // MailSMTPServerPort (not trimmed) as a port; 25 when empty or not a port.
  int GetMailSMTPServerPort() const;

  std::string OrgName;
  std::string TestBasePath;
  std::string DataSourceName;
  std::string WebServerAddr;
  std::string WebServerPort;
  std::string MailAddr;
  std::string MailSMTPUserName;
  std::string MailSMTPPassword;
  std::string MailSMTPServerAddr;
  std::string MailSMTPServerPort;
  std::string WebAdminPassword;
};

// The program's one settings record, holding its defaults until a file is read.
extern QuizaSetupHeaderClass SetupHeader;

// WebServerAddr trimmed; "127.0.0.1" when that is empty.
std::string GetWebServerAddr(const QuizaSetupHeaderClass& Setup);
// WebAdminPassword trimmed: the one form of the administration password, which the back office
// sends and the web server expects (blanks at either end are no part of it); empty when
// administration is off.
std::string GetWebAdminPassword(const QuizaSetupHeaderClass& Setup);
// MailAddr as stored.
std::string GetMailAddr(const QuizaSetupHeaderClass& Setup);
// MailSMTPServerAddr when not empty, otherwise the host part of MailAddr ("" without "@").
std::string GetMailSMTPServerAddr(const QuizaSetupHeaderClass& Setup);
// Splits at the first "@"; both parts empty when there is none.
void SplitMailAddr(const std::string& Addr, std::string& User, std::string& Host);
// True when the text is a whole number from 1 to 65535: digits only (no sign or blanks),
// whatever the leading zeros.
bool ParsePortNumber(const std::string& Text, int& Port);
// The number a port field holds, as every place it goes writes it ("018312" is "18312"): a
// driver or a reader that keeps only some characters of a longer text would take another port.
// Empty when the text is not a port.
std::string CanonicalPortText(const std::string& Text);
