#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The server's log as the connection threads write it. Every writer takes its values at the
// time of the call (the time, the calling thread and whether "Log update" is on) and hands an
// entry to the installed sink; the window's thread applies the entries in their order. With no
// sink installed (no window) the writers do nothing.

enum class HTTPWebServLogEntryKind { Row, Message, StatusPanel };

struct HTTPWebServLogEntryType {
  HTTPWebServLogEntryKind Kind = HTTPWebServLogEntryKind::Row;
  std::chrono::system_clock::time_point Time;
  std::uint32_t ThreadId = 0;  // the calling thread
  // A row.
  std::int32_t RequestNumber = 0;
  std::int32_t ThreadNumber = 0;
  std::string ClientIP;
  std::string Event;
  std::string Host;
  std::string ReqPath;
  std::uint64_t Size = 0;
  std::string Request;
  std::string Responce;
  // A message line, or a status panel's text and index.
  std::string Text;
  int PanelIndex = 0;
};

// The eleven cells of a row, in column order: "Date+time" (local time), "TID" (8 upper-case
// hexadecimal digits), "Thread.N" and "Req.N" (empty when 0), "Client IP", "Event", "ReqPath",
// "Host", "Size", "Request", "Responce".
inline constexpr int HTTPWebServLogColumnCount = 11;
std::array<std::string, HTTPWebServLogColumnCount> HTTPWebServLogRowCells(
    const HTTPWebServLogEntryType& Entry);

// Where the entries go: the window of the server program, or a test's recorder. Both
// operations are called from any thread and must not wait for the window's thread.
class HTTPWebServLogSinkClass {
 public:
  virtual ~HTTPWebServLogSinkClass();
  // The "Log update" state.
  virtual bool IsLogUpdate() const = 0;
  virtual void Post(HTTPWebServLogEntryType Entry) = 0;
};

// A sink that queues the entries for one consumer thread. The queue is bounded: rows and
// messages beyond the capacity are dropped (and counted) rather than let a stalled window eat
// the memory; a status panel's text is never dropped: the latest one per panel is kept.
class HTTPWebServLogQueueClass : public HTTPWebServLogSinkClass {
 public:
  static constexpr std::size_t DefaultCapacity = 10000;

  explicit HTTPWebServLogQueueClass(std::size_t Capacity = DefaultCapacity);
  bool IsLogUpdate() const override;
  void SetLogUpdate(bool On);
  void Post(HTTPWebServLogEntryType Entry) override;

  // Called (on the posting thread) when an entry arrives in an empty queue; the window uses it
  // to schedule a drain on its own thread.
  void SetNotify(std::function<void()> Notify);
  // Every queued entry, oldest first; the queue is empty afterwards.
  std::vector<HTTPWebServLogEntryType> TakeAll();
  std::uint64_t GetDroppedCount() const;

 private:
  const std::size_t Capacity_;
  std::atomic<bool> LogUpdate_{true};
  mutable std::mutex Lock_;
  std::deque<HTTPWebServLogEntryType> Entries_;
  std::function<void()> Notify_;
  std::uint64_t Dropped_ = 0;
  // Panel texts that came while the queue was full, by panel index.
  std::map<int, HTTPWebServLogEntryType> Panels_;
};

// Installs the sink (none: the writers do nothing). Safe while writers run.
void SetHTTPWebServLogSink(std::shared_ptr<HTTPWebServLogSinkClass> Sink);
std::shared_ptr<HTTPWebServLogSinkClass> GetHTTPWebServLogSink();

// The longest request or response head a log row keeps: a row is for reading, and the window
// keeps many of them. A longer head keeps its start and ends in HTTPWebServLogCutMark.
inline constexpr std::size_t HTTPWebServLogMaxHeadText = 2048;
inline constexpr const char* HTTPWebServLogCutMark = "\r\n[...]";
std::string HTTPWebServLogHeadText(const std::string& Head);

// True when a sink is installed and "Log update" is on: a writer that has to build its texts
// first asks this, so that a server without a log window builds none.
bool HTTPWebServLogIsWritten();

// The log writers; callable from any thread.
void AppendLogRow(std::int32_t RequestNumber, std::int32_t ThreadNumber,
                  const std::string& ClientIP, const std::string& Event, const std::string& Host,
                  const std::string& ReqPath, std::uint64_t Size, const std::string& Request,
                  const std::string& Responce);
void AppendLogMessage(const std::string& Text);
// Panel 0 and indices outside the status bar are never changed.
void SetStatusPanelText(int Index, const std::string& Text);
// OpenSocketCount + 1, the sockets panel and the row "Connect" + Suffix.
void LogSocketConnect(std::int32_t ThreadNumber, const std::string& ClientIP,
                      const std::string& Suffix);
// The row "Disconnect" + Suffix, OpenSocketCount - 1 and the sockets panel.
void LogSocketDisconnect(std::int32_t ThreadNumber, const std::string& ClientIP,
                         const std::string& Suffix);
