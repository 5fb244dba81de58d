#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Why the SMTP client failed: the server could not be reached or talked to, it refused the login,
// or it offered no TLS while a password would have had to go out in clear.
enum class TQuizaSMTPFailure { Connect, LoginRefused, TLSRequired };

class TQuizaSMTPError : public std::runtime_error {
 public:
  TQuizaSMTPError(TQuizaSMTPFailure Kind, const std::string& Text)
      : std::runtime_error(Text), Kind(Kind) {}
  TQuizaSMTPFailure Kind;
};

// True for a host name or address on the loopback interface ("localhost", 127.0.0.0/8, ::1).
bool IsLoopbackMailHost(const std::string& Host);

// The send dialog's SMTP client over libcurl. One client keeps one connection: Connect opens it
// (greeting, EHLO, STARTTLS when the server offers it, login), every Send reuses it, Disconnect
// ends it with QUIT. With a login, TLS is required unless the server is on the loopback address:
// the password never goes over the network in clear. All calls block. Errors throw
// TQuizaSMTPError with curl's text; the password never appears in them.
class TQuizaSMTPSender {
 public:
  TQuizaSMTPSender();
  ~TQuizaSMTPSender();
  TQuizaSMTPSender(const TQuizaSMTPSender&) = delete;
  TQuizaSMTPSender& operator=(const TQuizaSMTPSender&) = delete;

  std::string Host;
  int Port = 25;
  // Empty user name and password: no authentication; otherwise AUTH LOGIN.
  std::string UserName;
  std::string Password;
  bool UseLogin = false;

  // Opens the connection; the time-out counts for reaching the server.
  void Connect(long TimeoutMs);
  bool Connected() const { return Connected_; }
  // Sends one message (its whole text, lines ending in CRLF) from that address to one address.
  void Send(const std::string& From, const std::string& To, const std::string& Message);
  void Disconnect();

 private:
  void Prepare();

  struct CurlHandle;
  std::unique_ptr<CurlHandle> Curl_;
  bool Connected_ = false;
  long TimeoutMs_ = 60000;
};

// One letter as the send dialog builds it: texts in UTF-8; the message is written in
// windows-1251.
struct QuizaMailLetterText {
  std::string SenderName;
  std::string SenderAddress;
  std::string RecipientName;  // may be empty
  std::string RecipientAddress;
  std::string Subject;
  std::string Body;  // lines end in "\n"
};

// The whole message: Date, Message-ID, From, To, Subject (names and subject as RFC 2047 encoded
// words when they are not plain ASCII), MIME headers with the content type
// text/plain; charset="windows-1251", and the body in base64 over CRLF lines. An address holding
// a line break or angle brackets throws std::invalid_argument.
std::string BuildMailMessageText(const QuizaMailLetterText& Letter);

// "=?windows-1251?B?...?=" for a text that is not plain printable ASCII, else the text itself.
std::string EncodeMailHeaderWord(const std::string& Utf8Text);
