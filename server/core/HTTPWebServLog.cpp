/*
 * Hands the connection threads' log entries to whichever sink is installed, reading it through an
 * atomic pointer paired with an installed flag. Each writer first looks up the sink and returns
 * when none is installed or "Log update" is off. Otherwise it stamps a new entry with the time and
 * the calling thread and posts it. The queue sink buffers the entries under its own lock, and
 * after its notify callback the window's thread drains them with TakeAll. The socket writers also
 * keep OpenSocketCount and the sockets panel in step.
 */
#include "server/core/HTTPWebServLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "server/core/HTTPWebServCounters.h"

namespace {

// Read on every request of every connection: an atomic pointer, not a lock they all queue on.
// Loading a shared pointer atomically still takes a short lock inside the library, so the
// flag beside it lets a server without a log window skip even that.
std::atomic<std::shared_ptr<HTTPWebServLogSinkClass>> Sink;
std::atomic<bool> SinkInstalled{false};

// The kernel's id for the calling thread (gettid), shown in the TID column as eight hexadecimal
// digits.
std::uint32_t CurrentThreadId() {
  return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

// Time and thread are taken here, at the writer's call, not when the window applies the entry.
HTTPWebServLogEntryType NewEntry(HTTPWebServLogEntryKind Kind) {
  HTTPWebServLogEntryType Entry;
  Entry.Kind = Kind;
  Entry.Time = std::chrono::system_clock::now();
  Entry.ThreadId = CurrentThreadId();
  return Entry;
}

// The sink when it is installed and "Log update" is on.
std::shared_ptr<HTTPWebServLogSinkClass> UpdatingSink() {
  std::shared_ptr<HTTPWebServLogSinkClass> Current = GetHTTPWebServLogSink();
  if (Current && !Current->IsLogUpdate()) {
    Current.reset();
  }
  return Current;
}

// Rows with no request, such as Connect and Disconnect, pass 0 as the request number, which shows
// as an empty cell rather than "0".
std::string NumberOrEmpty(std::int32_t Value) {
  return Value == 0 ? std::string() : std::to_string(Value);
}

}  // namespace

std::array<std::string, HTTPWebServLogColumnCount> HTTPWebServLogRowCells(
    const HTTPWebServLogEntryType& Entry) {
  std::array<std::string, HTTPWebServLogColumnCount> Cells;
  const std::time_t Seconds = std::chrono::system_clock::to_time_t(Entry.Time);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  char Text[64];
  std::strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M:%S", &Local);
  Cells[0] = Text;
  // %08X pads to eight upper-case digits: thread id 4660 gives "00001234".
  std::snprintf(Text, sizeof(Text), "%08X", static_cast<unsigned>(Entry.ThreadId));
  Cells[1] = Text;
  Cells[2] = NumberOrEmpty(Entry.ThreadNumber);
  Cells[3] = NumberOrEmpty(Entry.RequestNumber);
  Cells[4] = Entry.ClientIP;
  Cells[5] = Entry.Event;
  // ReqPath comes before Host in the cells, the reverse of AppendLogRow's parameter order.
  Cells[6] = Entry.ReqPath;
  Cells[7] = Entry.Host;
  // Size is always written, so a row without a body shows "0".
  Cells[8] = std::to_string(Entry.Size);
  Cells[9] = Entry.Request;
  Cells[10] = Entry.Responce;
  return Cells;
}

HTTPWebServLogSinkClass::~HTTPWebServLogSinkClass() = default;

HTTPWebServLogQueueClass::HTTPWebServLogQueueClass(std::size_t Capacity) : Capacity_(Capacity) {}

bool HTTPWebServLogQueueClass::IsLogUpdate() const {
  return LogUpdate_.load();
}

void HTTPWebServLogQueueClass::SetLogUpdate(bool On) {
  LogUpdate_.store(On);
}

void HTTPWebServLogQueueClass::Post(HTTPWebServLogEntryType Entry) {
  std::function<void()> Notify;
  {
    std::lock_guard<std::mutex> Guard(Lock_);
    // A full queue never grows. A panel text replaces the one kept for its index in Panels_, which
    // lies outside the capacity: panel 2 getting "Sockets:5" and then "Sockets:6" keeps only
    // "Sockets:6". Rows and messages are only counted.
    if (Entries_.size() >= Capacity_) {
      if (Entry.Kind == HTTPWebServLogEntryKind::StatusPanel) {
        const int Index = Entry.PanelIndex;
        Panels_[Index] = std::move(Entry);
      } else {
        ++Dropped_;
      }
      return;
    }
    Entries_.push_back(std::move(Entry));
    // Only the entry that makes the queue non-empty notifies; later ones ride on the drain already
    // scheduled.
    if (Entries_.size() == 1) {
      Notify = Notify_;
    }
  }
  // Called after the lock is released, so a callback that reaches back into the queue, such as
  // TakeAll, does not block on Lock_.
  if (Notify) {
    Notify();
  }
}

void HTTPWebServLogQueueClass::SetNotify(std::function<void()> Notify) {
  std::lock_guard<std::mutex> Guard(Lock_);
  Notify_ = std::move(Notify);
}

std::vector<HTTPWebServLogEntryType> HTTPWebServLogQueueClass::TakeAll() {
  std::lock_guard<std::mutex> Guard(Lock_);
  std::vector<HTTPWebServLogEntryType> Taken(std::make_move_iterator(Entries_.begin()),
                                             std::make_move_iterator(Entries_.end()));
  Entries_.clear();
  // Panel texts kept while the queue was full come after everything queued before them.
  for (auto& Panel : Panels_) {
    // Panels_ is a map, so the kept panel texts come in panel index order.
    Taken.push_back(std::move(Panel.second));
  }
  Panels_.clear();
  return Taken;
}

std::uint64_t HTTPWebServLogQueueClass::GetDroppedCount() const {
  std::lock_guard<std::mutex> Guard(Lock_);
  return Dropped_;
}

void SetHTTPWebServLogSink(std::shared_ptr<HTTPWebServLogSinkClass> NewSink) {
  // Taken before the move empties NewSink.
  const bool Installed = NewSink != nullptr;
  // The sink is stored before the flag, so a writer that sees the flag set after an install also
  // finds the sink. One that sees it set just after an uninstall loads null, which every caller
  // checks.
  Sink.store(std::move(NewSink));
  SinkInstalled.store(Installed);
}

std::shared_ptr<HTTPWebServLogSinkClass> GetHTTPWebServLogSink() {
  if (!SinkInstalled.load()) {
    return nullptr;
  }
  return Sink.load();
}

bool HTTPWebServLogIsWritten() {
  return UpdatingSink() != nullptr;
}

std::string HTTPWebServLogHeadText(const std::string& Head) {
  if (Head.size() <= HTTPWebServLogMaxHeadText) {
    return Head;
  }
  std::size_t Keep = HTTPWebServLogMaxHeadText;
  // Never end inside a UTF-8 sequence.
  while (Keep > 0 && (static_cast<unsigned char>(Head[Keep]) & 0xC0) == 0x80) {
    --Keep;
  }
  return Head.substr(0, Keep) + HTTPWebServLogCutMark;
}

void AppendLogRow(std::int32_t RequestNumber, std::int32_t ThreadNumber,
                  const std::string& ClientIP, const std::string& Event, const std::string& Host,
                  const std::string& ReqPath, std::uint64_t Size, const std::string& Request,
                  const std::string& Responce) {
  // Asked first so that a server without a window cuts and copies no heads. The shared pointer
  // keeps the sink alive through Post even if another thread uninstalls it meanwhile.
  const std::shared_ptr<HTTPWebServLogSinkClass> Current = UpdatingSink();
  if (!Current) {
    return;
  }
  HTTPWebServLogEntryType Entry = NewEntry(HTTPWebServLogEntryKind::Row);
  Entry.RequestNumber = RequestNumber;
  Entry.ThreadNumber = ThreadNumber;
  Entry.ClientIP = ClientIP;
  Entry.Event = Event;
  Entry.Host = Host;
  Entry.ReqPath = ReqPath;
  Entry.Size = Size;
  Entry.Request = HTTPWebServLogHeadText(Request);
  Entry.Responce = HTTPWebServLogHeadText(Responce);
  Current->Post(std::move(Entry));
}

void AppendLogMessage(const std::string& Text) {
  const std::shared_ptr<HTTPWebServLogSinkClass> Current = UpdatingSink();
  if (!Current) {
    return;
  }
  HTTPWebServLogEntryType Entry = NewEntry(HTTPWebServLogEntryKind::Message);
  Entry.Text = Text;
  Current->Post(std::move(Entry));
}

void SetStatusPanelText(int Index, const std::string& Text) {
  // Only 1 to 4 pass: panel 0 is the fixed title.
  if (Index <= 0 || Index >= HTTPWebServStatusPanelCount) {
    return;
  }
  const std::shared_ptr<HTTPWebServLogSinkClass> Current = UpdatingSink();
  if (!Current) {
    return;
  }
  HTTPWebServLogEntryType Entry = NewEntry(HTTPWebServLogEntryKind::StatusPanel);
  Entry.PanelIndex = Index;
  Entry.Text = Text;
  Current->Post(std::move(Entry));
}

void LogSocketConnect(std::int32_t ThreadNumber, const std::string& ClientIP,
                      const std::string& Suffix) {
  // Counted whether or not anything is logged; the panel shows the count this call produced, not a
  // later one from another thread.
  const std::int32_t Count = ++OpenSocketCount;
  if (!HTTPWebServLogIsWritten()) {
    return;  // counted; no texts to make
  }
  SetStatusPanelText(HTTPWebServSocketsPanel, HTTPWebServSocketsPrefix + std::to_string(Count));
  AppendLogRow(0, ThreadNumber, ClientIP, "Connect" + Suffix, "", "", 0, "", "");
}

void LogSocketDisconnect(std::int32_t ThreadNumber, const std::string& ClientIP,
                         const std::string& Suffix) {
  // The count drops even with no log. With one, the row goes first and the panel shows the count
  // after this disconnect.
  if (!HTTPWebServLogIsWritten()) {
    --OpenSocketCount;
    return;
  }
  AppendLogRow(0, ThreadNumber, ClientIP, "Disconnect" + Suffix, "", "", 0, "", "");
  const std::int32_t Count = --OpenSocketCount;
  SetStatusPanelText(HTTPWebServSocketsPanel, HTTPWebServSocketsPrefix + std::to_string(Count));
}
