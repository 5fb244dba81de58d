#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Socket.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/HTTPWebServTimeouts.h"
#include "server/core/QuizaWebServProc.h"

namespace servertest {

// A unique temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return Path_; }

 private:
  std::filesystem::path Path_;
};

void WriteFile(const std::filesystem::path& Path, const std::string& Bytes);

// Records every log entry in order.
class RecordingLogSink : public HTTPWebServLogSinkClass {
 public:
  bool IsLogUpdate() const override { return LogUpdate; }
  void Post(HTTPWebServLogEntryType Entry) override;
  std::vector<HTTPWebServLogEntryType> Entries();
  // The event texts of the rows, in order.
  std::vector<std::string> Events();
  // Waits until a row with this event appeared (true) or the time passed (false).
  bool WaitForEvent(const std::string& Event, int Count = 1,
                    std::chrono::milliseconds Within = std::chrono::seconds(60));

  std::atomic<bool> LogUpdate{true};

 private:
  std::mutex Lock_;
  std::vector<HTTPWebServLogEntryType> Entries_;
};

// One entry of a zip archive built for a test.
struct ZipEntry {
  std::string Name;
  std::string Data;
  bool Stored = false;  // stored instead of deflated
  // Raw entries: Data is written as it is, with these declared values.
  bool Raw = false;
  std::uint64_t DeclaredSize = 0;
  std::uint32_t DeclaredCrc = 0;
};
void WriteZip(const std::filesystem::path& Path, const std::vector<ZipEntry>& Entries);
std::uint32_t Crc32(const std::string& Data);

// A parsed reply.
struct HttpReply {
  std::string Head;  // status line and fields, without the empty line
  std::string StatusLine;
  std::string Body;
  int Code = 0;
  std::string Field(const std::string& Name) const;  // "" when absent
  bool HasField(const std::string& Name) const;
};

// A raw client connection.
class Client {
 public:
  explicit Client(std::uint16_t Port);
  // From another loopback address (127.0.0.2 and the like): another peer to the server.
  Client(std::uint16_t Port, const std::string& Source);
  void Send(const std::string& Bytes);
  // Reads one reply: a head and then Content-length bytes, or everything up to the close when
  // the reply has no length (or NoBody for a HEAD request). False when it did not come.
  bool ReadReply(HttpReply& Reply, bool NoBody = false,
                 std::chrono::milliseconds Within = std::chrono::seconds(60));
  // Everything up to the peer's close.
  std::string ReadAll(std::chrono::milliseconds Within = std::chrono::seconds(60));
  // True when the server closed the connection within the time.
  bool WaitClosed(std::chrono::milliseconds Within = std::chrono::seconds(60));
  void Close() { Socket_.Close(); }
  int Get() const { return Socket_.Get(); }

 private:
  bool Fill(std::chrono::steady_clock::time_point Until);
  platform::SocketHandle Socket_;
  std::string Pending_;
  bool Closed_ = false;
};

// One request on a fresh connection; the whole answer up to the close.
std::string Exchange(std::uint16_t Port, const std::string& Request);
HttpReply ParseReply(const std::string& Raw);

// The server core on an ephemeral loopback port, with a temporary working folder holding
// "DocumentRoot", shortened time-outs and a recording log sink.
class ServerFixtureBase {
 public:
  ServerFixtureBase();
  ~ServerFixtureBase();
  void StartServer(HTTPWebServServerSocketClass::OptionsType Options = {});
  void StopServer();
  std::filesystem::path DocRoot() const { return Work_.Path() / "DocumentRoot"; }
  std::uint16_t Port() const { return Server_->GetPort(); }

  TempFolder Work_;
  std::filesystem::path OldCwd_;
  std::shared_ptr<RecordingLogSink> Sink_;
  std::unique_ptr<QuizaWebServProcClass> Chain_;
  std::unique_ptr<HTTPWebServServerSocketClass> Server_;
  HTTPWebServTimeoutsType Timeouts_;
};

// Threads of this process, from /proc.
int ProcessThreadCount();

}  // namespace servertest
