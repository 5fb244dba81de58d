/*
 * Builds and sends plain-text mail over SMTP with libcurl. BuildMailMessageText makes the whole
 * message: headers with windows-1251 encoded words wherever the text is not plain ASCII, then a
 * base64 body with CRLF line ends. TQuizaSMTPSender keeps one curl handle. Connect opens the
 * session with a NOOP, and each Send resets and reapplies the settings on that same handle so the
 * connection is reused; Disconnect drops the handle. Send needs a successful Connect first, and
 * libcurl failures become TQuizaSMTPError with a kind chosen from the curl code.
 */
#include "backoffice/mail/QuizaMailSMTPSender.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

#include "platform/text/TextConvert.h"

namespace {

// Standard base64 with padding: every 3 bytes become 4 digits. A 1-byte tail gives two digits and
// "==", a 2-byte tail three digits and "=". For example, "Ma" gives "TWE=".
std::string Base64(const std::string& Data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  Out.reserve((Data.size() + 2) / 3 * 4);
  std::size_t I = 0;
  for (; I + 2 < Data.size(); I += 3) {
    const unsigned V = (static_cast<unsigned char>(Data[I]) << 16) |
                       (static_cast<unsigned char>(Data[I + 1]) << 8) |
                       static_cast<unsigned char>(Data[I + 2]);
    Out += kDigits[(V >> 18) & 63];
    Out += kDigits[(V >> 12) & 63];
    Out += kDigits[(V >> 6) & 63];
    Out += kDigits[V & 63];
  }
  if (I < Data.size()) {
    unsigned V = static_cast<unsigned char>(Data[I]) << 16;
    if (I + 1 < Data.size())
      V |= static_cast<unsigned char>(Data[I + 1]) << 8;
    Out += kDigits[(V >> 18) & 63];
    Out += kDigits[(V >> 12) & 63];
    Out += I + 1 < Data.size() ? kDigits[(V >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

// True only when every byte is printable ASCII (0x20 to 0x7E); a tab or any non-ASCII byte makes
// it false.
bool IsPlainAscii(const std::string& Text) {
  for (unsigned char C : Text)
    if (C < 0x20 || C > 0x7E)
      return false;
  return true;
}

// An address goes into the envelope and the headers as it stands: nothing that could end a
// command or a header line, or close the angle brackets.
void CheckAddress(const std::string& Address) {
  if (Address.empty() || Address.find_first_of("\r\n<>") != std::string::npos)
    throw std::invalid_argument("Invalid e-mail address");
}

// Local time in the mail date format, with the zone offset from tm_gmtoff.
std::string MailDate() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Buffer[64];
  // The names of days and months are fixed English texts, whatever the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The offset is in minutes and is printed as hours and minutes; for example, 10800 seconds
  // becomes 180 minutes, printed as +0300.
  const long Offset = Local.tm_gmtoff / 60;
  std::snprintf(Buffer, sizeof Buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[Local.tm_wday], Local.tm_mday, kMonths[Local.tm_mon], Local.tm_year + 1900,
                Local.tm_hour, Local.tm_min, Local.tm_sec, Offset < 0 ? '-' : '+',
                (Offset < 0 ? -Offset : Offset) / 60, (Offset < 0 ? -Offset : Offset) % 60);
  return Buffer;
}

// Combines the clock ticks, a random number and a process-wide counter at the sender's domain, or
// at localhost when the address has no "@".
std::string MessageId(const std::string& SenderAddress) {
  static std::atomic<unsigned> Counter{0};
  std::random_device Random;
  const auto Stamp = std::chrono::system_clock::now().time_since_epoch().count();
  const auto At = SenderAddress.find('@');
  const std::string Domain = At == std::string::npos ? "localhost" : SenderAddress.substr(At + 1);
  return "<" + std::to_string(Stamp) + "." + std::to_string(Random()) + "." +
         std::to_string(++Counter) + "@" + Domain + ">";
}

// An empty name gives the bare bracketed address. A name that needs encoding is used as its
// encoded word. A plain name containing special characters is quoted, with quotes and backslashes
// escaped by a backslash.
std::string Mailbox(const std::string& Name, const std::string& Address) {
  if (Name.empty())
    return "<" + Address + ">";
  std::string Word = EncodeMailHeaderWord(Name);
  if (Word == Name && Name.find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
    std::string Quoted = "\"";
    for (char C : Name) {
      if (C == '"' || C == '\\')
        Quoted += '\\';
      Quoted += C;
    }
    Word = Quoted + "\"";
  }
  return Word + " <" + Address + ">";
}

struct UploadState {
  const std::string* Data;
  std::size_t Offset;
};

// libcurl read callback: copies as much as fits in the buffer, starting where the last call
// stopped. Returning 0 once the message is used up ends the upload.
std::size_t ReadMessage(char* Buffer, std::size_t Size, std::size_t Count, void* User) {
  auto* State = static_cast<UploadState*>(User);
  const std::size_t Room = Size * Count;
  const std::size_t Left = State->Data->size() - State->Offset;
  const std::size_t N = Left < Room ? Left : Room;
  std::memcpy(Buffer, State->Data->data() + State->Offset, N);
  State->Offset += N;
  return N;
}

}  // namespace

// Strips one pair of brackets, then accepts "localhost" in any letter case, any 127.x.x.x IPv4
// address, or the IPv6 loopback; for example, "[::1]" is loopback.
bool IsLoopbackMailHost(const std::string& Host) {
  std::string Name = Host;
  if (Name.size() > 2 && Name.front() == '[' && Name.back() == ']')
    Name = Name.substr(1, Name.size() - 2);
  std::string Lower;
  for (char C : Name)
    Lower += static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  if (Lower == "localhost")
    return true;
  in_addr V4{};
  if (inet_pton(AF_INET, Name.c_str(), &V4) == 1)
    return (ntohl(V4.s_addr) >> 24) == 127;
  in6_addr V6{};
  if (inet_pton(AF_INET6, Name.c_str(), &V6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&V6);
  return false;
}

std::string EncodeMailHeaderWord(const std::string& Utf8Text) {
  if (IsPlainAscii(Utf8Text))
    return Utf8Text;
  // Characters that windows-1251 cannot hold become "?".
  const std::string Bytes = platform::Utf8ToCp1251(Utf8Text, platform::Unmappable::Question);
  // Encoded words stay within 75 characters: 45 bytes give 60 base64 characters.
  std::string Out;
  for (std::size_t I = 0; I < Bytes.size(); I += 45) {
    if (!Out.empty())
      Out += "\r\n ";
    Out += "=?windows-1251?B?" + Base64(Bytes.substr(I, 45)) + "?=";
  }
  return Out;
}

std::string BuildMailMessageText(const QuizaMailLetterText& Letter) {
  // Both addresses are checked before any header is built.
  CheckAddress(Letter.SenderAddress);
  CheckAddress(Letter.RecipientAddress);
  std::string Text;
  Text += "Date: " + MailDate() + "\r\n";
  Text += "Message-ID: " + MessageId(Letter.SenderAddress) + "\r\n";
  Text += "From: " + Mailbox(Letter.SenderName, Letter.SenderAddress) + "\r\n";
  Text += "To: " + Mailbox(Letter.RecipientName, Letter.RecipientAddress) + "\r\n";
  Text += "Subject: " + EncodeMailHeaderWord(Letter.Subject) + "\r\n";
  Text += "MIME-Version: 1.0\r\n";
  Text += "Content-Type: text/plain; charset=\"windows-1251\"\r\n";
  Text += "Content-Transfer-Encoding: base64\r\n";
  Text += "\r\n";
  // Text bodies travel with CRLF line ends.
  std::string Body;
  // Converts to windows-1251 first, then turns each LF into CRLF.
  for (char C : platform::Utf8ToCp1251(Letter.Body, platform::Unmappable::Question)) {
    if (C == '\n')
      Body += '\r';
    Body += C;
  }
  const std::string Encoded = Base64(Body);
  // The base64 body is cut into lines of 76 characters.
  for (std::size_t I = 0; I < Encoded.size(); I += 76)
    Text += Encoded.substr(I, 76) + "\r\n";
  return Text;
}

// Owns the easy handle and its error buffer; cleanup in the destructor ends the session.
struct TQuizaSMTPSender::CurlHandle {
  CURL* Handle = nullptr;
  char Error[CURL_ERROR_SIZE] = {};
  ~CurlHandle() {
    if (Handle != nullptr)
      curl_easy_cleanup(Handle);
  }
};

TQuizaSMTPSender::TQuizaSMTPSender() {
  // The function-local static makes the global init run only once, on the first sender
  // constructed.
  static const bool Initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)Initialised;
}

TQuizaSMTPSender::~TQuizaSMTPSender() {
  Disconnect();
}

void TQuizaSMTPSender::Prepare() {
  CURL* H = Curl_->Handle;
  // The reset clears the previous request's options, such as the NOOP or the upload, while keeping
  // the live connection, so every request starts from the same settings.
  curl_easy_reset(H);
  const std::string Url = "smtp://" + Host + ":" + std::to_string(Port);
  curl_easy_setopt(H, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(H, CURLOPT_ERRORBUFFER, Curl_->Error);
  curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs_);
  const bool RequireTLS = UseLogin && !IsLoopbackMailHost(Host);
  curl_easy_setopt(H, CURLOPT_USE_SSL,
                   static_cast<long>(RequireTLS ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "smtp");
  if (UseLogin) {
    curl_easy_setopt(H, CURLOPT_USERNAME, UserName.c_str());
    curl_easy_setopt(H, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(H, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }
  // Clears the buffer so an earlier request's message is not reported again.
  Curl_->Error[0] = '\0';
}

namespace {
// Prefers curl's detailed error text and falls back to the text for the code. A denied login and a
// TLS failure get their own kinds; every other code counts as a connect failure.
[[noreturn]] void ThrowCurl(CURLcode Code, const char* Error) {
  const std::string Text =
      Error != nullptr && *Error != '\0' ? std::string(Error) : curl_easy_strerror(Code);
  TQuizaSMTPFailure Kind = TQuizaSMTPFailure::Connect;
  if (Code == CURLE_LOGIN_DENIED)
    Kind = TQuizaSMTPFailure::LoginRefused;
  else if (Code == CURLE_USE_SSL_FAILED)
    Kind = TQuizaSMTPFailure::TLSRequired;
  throw TQuizaSMTPError(Kind, Text);
}
}  // namespace

void TQuizaSMTPSender::Connect(long TimeoutMs) {
  // Drops any earlier session before opening a new one.
  Disconnect();
  TimeoutMs_ = TimeoutMs;
  Curl_ = std::make_unique<CurlHandle>();
  Curl_->Handle = curl_easy_init();
  if (Curl_->Handle == nullptr)
    throw TQuizaSMTPError(TQuizaSMTPFailure::Connect, "curl_easy_init failed");
  Prepare();
  // A NOOP without recipients: the server greets, the session is set up, and the connection
  // stays in the handle for the letters.
  curl_easy_setopt(Curl_->Handle, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(Curl_->Handle, CURLOPT_NOBODY, 1L);
  const CURLcode Code = curl_easy_perform(Curl_->Handle);
  if (Code != CURLE_OK) {
    // The text is copied before the reset, because the buffer lives inside the handle being freed.
    std::string Error = Curl_->Error;
    Curl_.reset();
    ThrowCurl(Code, Error.c_str());
  }
  Connected_ = true;
}

void TQuizaSMTPSender::Send(const std::string& From, const std::string& To,
                            const std::string& Message) {
  // Each call uploads one letter to one recipient over the session that Connect opened.
  if (!Connected_ || !Curl_)
    throw TQuizaSMTPError(TQuizaSMTPFailure::Connect, "Not connected");
  CheckAddress(From);
  CheckAddress(To);
  Prepare();
  CURL* H = Curl_->Handle;
  const std::string FromArg = "<" + From + ">";
  curl_easy_setopt(H, CURLOPT_MAIL_FROM, FromArg.c_str());
  curl_slist* Rcpt = curl_slist_append(nullptr, ("<" + To + ">").c_str());
  curl_easy_setopt(H, CURLOPT_MAIL_RCPT, Rcpt);
  UploadState State{&Message, 0};
  curl_easy_setopt(H, CURLOPT_READFUNCTION, ReadMessage);
  curl_easy_setopt(H, CURLOPT_READDATA, &State);
  curl_easy_setopt(H, CURLOPT_UPLOAD, 1L);
  const CURLcode Code = curl_easy_perform(H);
  // The recipient list is unhooked from the handle before it is freed, so the handle keeps no
  // pointer into freed memory.
  curl_easy_setopt(H, CURLOPT_MAIL_RCPT, nullptr);
  curl_slist_free_all(Rcpt);
  if (Code != CURLE_OK)
    ThrowCurl(Code, Curl_->Error);
}

void TQuizaSMTPSender::Disconnect() {
  // Cleaning the handle up says QUIT on the kept connection.
  Curl_.reset();
  Connected_ = false;
}
