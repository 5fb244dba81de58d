#pragma once

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "server/core/HTTPProc.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServLog.h"
#include "server/core/HTTPWebServServerSocket.h"

// The window's texts.
inline constexpr const char* HTTPServCaption = "Web server";
inline constexpr const char* HTTPServStatusTitle = "Custom web server";
inline constexpr const char* MessServActiveSign = "Active";
inline constexpr const char* MessServInactiveSign = "Inactive";
inline constexpr const char* MessFailedToStartServer = "Failed to start server";
inline constexpr const char* MessCloseWarn = "Are you sure to shutdown and close the server?";
inline constexpr const char* MessTitleTailOn = "{Web server:Active}";
inline constexpr const char* MessTitleTailOff = "{Web server:Inactive}";
inline constexpr std::array<const char*, HTTPWebServLogColumnCount> MessLogColumnTitles = {
    "Date+time", "TID",  "Thread.N", "Req.N",   "Client IP", "Event",
    "ReqPath",   "Host", "Size",     "Request", "Responce"};

// The grid keeps at most this many rows, and rows of at most this many bytes (a server under
// load for weeks must not grow without end: a row holds both heads); the oldest go first.
inline constexpr int HTTPServLogMaxRows = 100000;
inline constexpr std::size_t HTTPServLogDefaultBudget = std::size_t{32} << 20;
// The message box keeps this many lines; the oldest go first.
inline constexpr int HTTPServLogMaxMessages = 10000;
// The memory a row of these cells takes in the grid: one item per cell, its value, and the text
// in UTF-16.
std::size_t HTTPServLogRowBytes(const std::array<std::string, HTTPWebServLogColumnCount>& Cells);

// The web server's window: starts and stops the listening socket, shows the log (a grid of one
// row per event, the message lines, the request and response heads of the selected row) and the
// counters, and re-parses a head typed into one of the head boxes. It is the log's sink: the
// connection threads queue their entries, and the window applies them on its own thread in the
// order they were made.
class THTTPServMainForm : public QMainWindow {
 public:
  explicit THTTPServMainForm(QWidget* Parent = nullptr);
  ~THTTPServMainForm() override;

  // The caption without the active/inactive tail.
  std::string BaseCaption;
  // When set, the caption also becomes the application title.
  bool SetsApplicationTitle = false;

  void SetProcessor(HTTPProcClass* Processor);
  // The memory the log's rows may take (HTTPServLogRowBytes each); the oldest go first.
  void SetLogBudget(std::size_t Bytes) { LogBudget_ = Bytes; }
  std::size_t GetLogBytes() const { return LogBytes_; }
  void SetPort(std::uint16_t Port) { Port_ = Port; }
  HTTPWebServServerSocketClass& GetServerSocket() { return ServerSocket; }

  void StartActionExecute();
  void StopActionExecute();
  void ClearLogActionExecute();
  void LogUpdateCheckBoxClick();
  // Re-parse the input box as a request head into the output box, and the other way round.
  void ReqHTTPOutputHeadGroupBoxClick();
  void ReqHTTPInputHeadGroupBoxClick();
  // Applies every queued log entry (called on the window's thread).
  void DrainLog();
  void UpdateServerTitle(bool Active);
  // Closes without the question (a termination signal).
  void CloseWithoutQuestion();
  // Shows the tray icon where the desktop has a tray.
  void ShowTrayIcon();

  // Controls, named as the server's texts refer to them.
  QAction* StartAction;
  QAction* StopAction;
  QAction* ClearLogAction;
  QPushButton* StartStopButton;
  QLabel* ActiveSignLabel;
  QCheckBox* LogUpdateCheckBox;
  QPushButton* ClearLogButton;
  QTableWidget* LogStringGrid;
  QGroupBox* ReqHTTPInputHeadGroupBox;
  QGroupBox* ReqHTTPOutputHeadGroupBox;
  QPlainTextEdit* ReqHTTPInputHeadMemo;
  QPlainTextEdit* ReqHTTPOutputHeadMemo;
  QPlainTextEdit* LogTextMemo;
  std::array<QLabel*, HTTPWebServStatusPanelCount> StatusPanels{};
  QSystemTrayIcon* MainTrayIcon = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FormCreate();
  void AppendRow(const std::array<std::string, HTTPWebServLogColumnCount>& Cells,
                 std::size_t Bytes);
  void DropOldestRows(std::size_t Count);
  void BindStartStop(bool Active);

  HTTPWebServServerSocketClass ServerSocket;
  std::shared_ptr<HTTPWebServLogQueueClass> LogQueue;
  std::uint16_t Port_ = 80;
  bool CloseAsked_ = false;
  // What the rows take, oldest first (the empty row under the titles is none).
  std::deque<std::size_t> RowBytes_;
  std::size_t LogBytes_ = 0;
  std::size_t LogBudget_ = HTTPServLogDefaultBudget;
};

// The one window; null before it is made and after it is gone.
extern THTTPServMainForm* HTTPServMainForm;

// Empties the log (the rows under the titles, the two head boxes and the message box) whatever
// "Log update" says; on the window's thread, also when called from another one. Does nothing
// while there is no window.
void ClearServerLog();
