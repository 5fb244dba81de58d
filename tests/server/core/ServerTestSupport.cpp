/*
 * Provides the helpers the server-core tests share: a temporary folder, file and zip writers, a
 * log sink that records entries, a raw loopback HTTP client and a fixture that runs the server.
 * ServerFixtureBase makes a TempFolder and moves the working directory into it. It installs a
 * RecordingLogSink and shorter time-outs, then wires a processor chain into the server socket.
 * Tests call StartServer, talk to Port() through Client or Exchange, and read back the replies
 * with ParseReply and the logged events with WaitForEvent. The fixture's destructor undoes each
 * global change before the folder is removed.
 */
#include "ServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "server/core/HTTPWebServInfoLog.h"

namespace servertest {

TempFolder::TempFolder() {
  // The process id keeps parallel test processes apart, and the random number keeps several
  // folders in one process apart.
  std::random_device Random;
  Path_ = std::filesystem::temp_directory_path() /
          ("quiza-servcore-" + std::to_string(::getpid()) + "-" + std::to_string(Random()));
  std::filesystem::create_directories(Path_);
}

TempFolder::~TempFolder() {
  std::error_code Error;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(Path_, Error);
}

void WriteFile(const std::filesystem::path& Path, const std::string& Bytes) {
  // Missing parent folders are made first, so a test can name any nested path under the folder.
  std::filesystem::create_directories(Path.parent_path());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // A failed open or write leaves the stream bad, and that becomes an exception rather than a
  // silently missing file.
  if (!Out) {
    throw std::runtime_error("cannot write " + Path.string());
  }
}

void RecordingLogSink::Post(HTTPWebServLogEntryType Entry) {
  std::lock_guard<std::mutex> Guard(Lock_);
  Entries_.push_back(std::move(Entry));
}

std::vector<HTTPWebServLogEntryType> RecordingLogSink::Entries() {
  std::lock_guard<std::mutex> Guard(Lock_);
  // The vector is returned as a copy taken under the lock, so callers can walk it while the server
  // keeps posting.
  return Entries_;
}

std::vector<std::string> RecordingLogSink::Events() {
  std::vector<std::string> Events;
  for (const HTTPWebServLogEntryType& Entry : Entries()) {
    // Only rows carry an event text; entries of other kinds are skipped.
    if (Entry.Kind == HTTPWebServLogEntryKind::Row) {
      Events.push_back(Entry.Event);
    }
  }
  return Events;
}

bool RecordingLogSink::WaitForEvent(const std::string& Event, int Count,
                                    std::chrono::milliseconds Within) {
  const auto Until = std::chrono::steady_clock::now() + Within;
  for (;;) {
    const std::vector<std::string> Events = this->Events();
    // The count is checked before the deadline, so a zero Within still looks once. The count
    // includes rows that were logged before the call.
    if (std::count(Events.begin(), Events.end(), Event) >= Count) {
      return true;
    }
    if (std::chrono::steady_clock::now() > Until) {
      return false;
    }
    // Polls every 5 ms rather than waiting on a signal; Post notifies no one.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::uint32_t Crc32(const std::string& Data) {
  // The zlib running CRC starts from 0, giving the standard CRC-32 of the whole string, the value
  // a raw ZipEntry declares.
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(Data.data()), static_cast<uInt>(Data.size())));
}

void WriteZip(const std::filesystem::path& Path, const std::vector<ZipEntry>& Entries) {
  std::filesystem::create_directories(Path.parent_path());
  zipFile Zip = zipOpen(Path.c_str(), APPEND_STATUS_CREATE);
  if (Zip == nullptr) {
    throw std::runtime_error("zipOpen failed");
  }
  for (const ZipEntry& Entry : Entries) {
    zip_fileinfo Info{};
    // Method 0 means stored; raw entries also use 0, because their bytes go into the archive
    // unchanged.
    const int Method = Entry.Stored || Entry.Raw ? 0 : Z_DEFLATED;
    // With the raw flag set, minizip neither compresses Data nor computes its size and CRC.
    if (zipOpenNewFileInZip2(Zip, Entry.Name.c_str(), &Info, nullptr, 0, nullptr, 0, nullptr,
                             Method, Z_DEFAULT_COMPRESSION, Entry.Raw ? 1 : 0) != ZIP_OK ||
        zipWriteInFileInZip(Zip, Entry.Data.data(), static_cast<unsigned>(Entry.Data.size())) !=
            ZIP_OK) {
      throw std::runtime_error("zip write failed");
    }
    // A raw entry is closed with the test's DeclaredSize and DeclaredCrc, so the header may
    // disagree with the bytes actually written.
    const int Closed = Entry.Raw ? zipCloseFileInZipRaw(Zip, Entry.DeclaredSize, Entry.DeclaredCrc)
                                 : zipCloseFileInZip(Zip);
    if (Closed != ZIP_OK) {
      throw std::runtime_error("zip close entry failed");
    }
  }
  if (zipClose(Zip, nullptr) != ZIP_OK) {
    throw std::runtime_error("zipClose failed");
  }
}

namespace {

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

}  // namespace

std::string HttpReply::Field(const std::string& Name) const {
  // Searching starts at the first line break, so the status line is never taken for a field.
  std::size_t Start = Head.find("\r\n");
  while (Start != std::string::npos) {
    Start += 2;
    const std::size_t End = Head.find("\r\n", Start);
    // The last field has no trailing CRLF, because Head stops before the empty line; npos then
    // takes the rest of Head.
    const std::string Line = Head.substr(Start, End == std::string::npos ? End : End - Start);
    const std::size_t Colon = Line.find(':');
    // Names compare case-insensitively; the first matching field wins.
    if (Colon != std::string::npos && Lower(Line.substr(0, Colon)) == Lower(Name)) {
      std::string Value = Line.substr(Colon + 1);
      // Only leading spaces are trimmed, so for "Content-Length:  12" the result is "12".
      Value.erase(0, Value.find_first_not_of(' '));
      return Value;
    }
    Start = End;
  }
  return {};
}

bool HttpReply::HasField(const std::string& Name) const {
  // The exact-case search is tried first; the lowered search then finds any spelling of the name.
  return Head.find("\r\n" + Name + ":") != std::string::npos ||
         Lower(Head).find("\r\n" + Lower(Name) + ":") != std::string::npos;
}

HttpReply ParseReply(const std::string& Raw) {
  HttpReply Reply;
  const std::size_t End = Raw.find("\r\n\r\n");
  // Without an end of head, the whole text is treated as body, and Code stays 0.
  if (End == std::string::npos) {
    Reply.Body = Raw;
    return Reply;
  }
  Reply.Head = Raw.substr(0, End);
  Reply.Body = Raw.substr(End + 4);
  Reply.StatusLine = Reply.Head.substr(0, Reply.Head.find("\r\n"));
  if (Reply.StatusLine.size() > 12) {
    // For "HTTP/1.1 200 OK" the three characters from offset 9 are "200"; the size check ensures
    // they exist.
    Reply.Code = std::atoi(Reply.StatusLine.substr(9, 3).c_str());
  }
  return Reply;
}

Client::Client(std::uint16_t Port) : Socket_(platform::SocketConnect("127.0.0.1", Port)) {}

Client::Client(std::uint16_t Port, const std::string& Source)
    : Socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in Local{};
  Local.sin_family = AF_INET;
  sockaddr_in Server{};
  Server.sin_family = AF_INET;
  Server.sin_port = htons(Port);
  // Each step short-circuits, and any failure (bad socket, unparsable Source, bind, connect)
  // throws.
  if (!Socket_.IsValid() || ::inet_pton(AF_INET, Source.c_str(), &Local.sin_addr) != 1 ||
      ::inet_pton(AF_INET, "127.0.0.1", &Server.sin_addr) != 1 ||
      ::bind(Socket_.Get(), reinterpret_cast<sockaddr*>(&Local), sizeof Local) != 0 ||
      ::connect(Socket_.Get(), reinterpret_cast<sockaddr*>(&Server), sizeof Server) != 0) {
    throw std::runtime_error("cannot connect from " + Source);
  }
}

void Client::Send(const std::string& Bytes) {
  std::size_t Sent = 0;
  // Sends may be partial, so the loop advances by what each call accepted.
  while (Sent < Bytes.size()) {
    const long Result =
        platform::SocketSend(Socket_.Get(), Bytes.data() + Sent, Bytes.size() - Sent);
    if (Result <= 0) {
      return;  // the server may close early; the test looks at what came back
    }
    Sent += static_cast<std::size_t>(Result);
  }
}

bool Client::Fill(std::chrono::steady_clock::time_point Until) {
  if (Closed_) {
    return false;
  }
  // Rounded up: a wait shorter than a millisecond still looks once (else a check within 1 ms
  // would never see a close that has come).
  const auto Left =
      std::chrono::ceil<std::chrono::milliseconds>(Until - std::chrono::steady_clock::now())
          .count();
  // The wait is in whole milliseconds; a deadline already passed returns false without touching
  // the socket.
  if (Left <= 0 || !platform::SocketWaitReadable(Socket_.Get(), static_cast<int>(Left))) {
    return false;
  }
  char Buffer[65536];
  const long Received = platform::SocketReceive(Socket_.Get(), Buffer, sizeof(Buffer));
  // Zero or a negative result counts as the peer's close, and later calls return false at once.
  if (Received <= 0) {
    Closed_ = true;
    return false;
  }
  Pending_.append(Buffer, static_cast<std::size_t>(Received));
  return true;
}

bool Client::ReadReply(HttpReply& Reply, bool NoBody, std::chrono::milliseconds Within) {
  const auto Until = std::chrono::steady_clock::now() + Within;
  std::size_t End;
  // Reads until a full head is buffered; bytes beyond it stay in Pending_ for the body or the next
  // reply.
  while ((End = Pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(Until)) {
      return false;
    }
  }
  Reply = ParseReply(Pending_.substr(0, End + 4));
  Pending_.erase(0, End + 4);
  std::size_t Length = 0;
  const bool HasLength = Reply.HasField("Content-length");
  if (HasLength) {
    Length = static_cast<std::size_t>(std::stoul(Reply.Field("Content-length")));
  }
  // A HEAD reply may declare a length with no body following, so the length is ignored.
  if (NoBody) {
    Length = 0;
  } else if (!HasLength) {
    // Without a length, the body is whatever arrives before the close or the deadline.
    while (Fill(Until)) {
    }
    Length = Pending_.size();
  }
  while (Pending_.size() < Length) {
    if (!Fill(Until)) {
      return false;
    }
  }
  // Only Length bytes are taken; anything after them belongs to a pipelined reply and is kept.
  Reply.Body = Pending_.substr(0, Length);
  Pending_.erase(0, Length);
  return true;
}

std::string Client::ReadAll(std::chrono::milliseconds Within) {
  const auto Until = std::chrono::steady_clock::now() + Within;
  while (Fill(Until)) {
  }
  std::string All;
  // The swap hands over the buffered bytes and leaves Pending_ empty.
  All.swap(Pending_);
  return All;
}

bool Client::WaitClosed(std::chrono::milliseconds Within) {
  const auto Until = std::chrono::steady_clock::now() + Within;
  while (Fill(Until)) {
  }
  // Closed_ is set only by a read that saw the close, so reaching the deadline alone returns
  // false.
  return Closed_;
}

std::string Exchange(std::uint16_t Port, const std::string& Request) {
  Client Connection(Port);
  Connection.Send(Request);
  return Connection.ReadAll();
}

ServerFixtureBase::ServerFixtureBase() : OldCwd_(std::filesystem::current_path()) {
  std::filesystem::create_directories(Work_.Path() / "DocumentRoot");
  // The working directory is switched, so relative paths used by the server resolve inside the
  // temporary folder.
  std::filesystem::current_path(Work_.Path());
  Sink_ = std::make_shared<RecordingLogSink>();
  SetHTTPWebServLogSink(Sink_);
  Timeouts_.ReadMs = 5000;
  Timeouts_.HeadMs = 5000;
  Timeouts_.KeepAliveMs = 1500;
  Timeouts_.LingerMs = 200;
  // Shorter keep-alive and linger values keep idle-connection tests quick.
  HTTPWebServSetTimeouts(Timeouts_);
  Chain_ = std::make_unique<QuizaWebServProcClass>();
  Server_ = std::make_unique<HTTPWebServServerSocketClass>();
  // The server gets a raw pointer to Chain_, so Chain_ must outlive Server_.
  Server_->SetProcessor(Chain_.get());
  Server_->SetLog(&HTTPWebServInfoLog);
}

ServerFixtureBase::~ServerFixtureBase() {
  // The server is destroyed before the chain it points to.
  Server_.reset();
  Chain_.reset();
  SetHTTPWebServLogSink(nullptr);
  HTTPWebServSetTimeouts(HTTPWebServTimeoutsType{});
  // The working directory is restored in the body, before the Work_ member is destroyed and its
  // folder removed.
  std::filesystem::current_path(OldCwd_);
}

void ServerFixtureBase::StartServer(HTTPWebServServerSocketClass::OptionsType Options) {
  // The address is forced to loopback, and port 0 lets the system pick a free port, read back
  // through Port().
  Options.Address = "127.0.0.1";
  Server_->SetOptions(Options);
  std::string Error;
  if (HTTPWebServStart(*Server_, 0, Error) != HTTPWebServStartResult::Started) {
    throw std::runtime_error("server did not start: " + Error);
  }
}

void ServerFixtureBase::StopServer() {
  HTTPWebServStop(*Server_);
}

int ProcessThreadCount() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("Threads:", 0) == 0) {
      // "Threads:" is 8 characters; stoi skips the whitespace after it. When no such line is found
      // the result is -1.
      return std::stoi(Line.substr(8));
    }
  }
  return -1;
}

}  // namespace servertest
