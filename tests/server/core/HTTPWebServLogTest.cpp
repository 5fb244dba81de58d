/*
 * Drives the log writers through a global sink set with SetHTTPWebServLogSink. With no sink, or
 * with the sink's LogUpdate off, nothing is posted, though the socket counter still counts. Rows
 * are turned into cells in column order. A queue sink keeps each thread's order, stops at its
 * capacity and counts what it drops, and cuts long heads with a mark. Each test that sets a sink
 * puts nullptr back at its end, so no sink is left for the next test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ServerTestSupport.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServInfoLog.h"
#include "server/core/HTTPWebServLog.h"

using namespace servertest;

namespace {

TEST(HTTPWebServLogTest, WritersDoNothingWithoutSinkOrWithLogUpdateOff) {
  SetHTTPWebServLogSink(nullptr);
  AppendLogRow(1, 2, "ip", "Event", "", "", 0, "", "");  // no window: nothing happens
  auto Sink = std::make_shared<RecordingLogSink>();
  SetHTTPWebServLogSink(Sink);
  Sink->LogUpdate = false;
  AppendLogRow(1, 2, "ip", "Hidden", "", "", 0, "", "");
  AppendLogMessage("hidden");
  SetStatusPanelText(1, "hidden");
  const std::int32_t Sockets = OpenSocketCount.load();
  LogSocketConnect(3, "ip", "");
  EXPECT_EQ(OpenSocketCount.load(), Sockets + 1);  // counters go on counting
  LogSocketDisconnect(3, "ip", "");
  EXPECT_TRUE(Sink->Entries().empty());

  Sink->LogUpdate = true;
  // Panel indexes 0 and 5 post nothing: of the six entries checked below, the only panel entry is
  // index 4.
  SetStatusPanelText(0, "never");
  SetStatusPanelText(5, "never");
  SetStatusPanelText(4, "Active");
  HTTPWebServInfoLog.Write("line");
  LogSocketConnect(3, "10.0.0.1", "");
  LogSocketDisconnect(3, "10.0.0.1", ":x");
  const auto Entries = Sink->Entries();
  // The connect posts the socket count before its row, and the disconnect posts its row before the
  // new count. That order gives the expected sequence: panel, message, count, Connect,
  // Disconnect:x, count.
  ASSERT_EQ(Entries.size(), 6u);
  EXPECT_EQ(Entries[0].Kind, HTTPWebServLogEntryKind::StatusPanel);
  EXPECT_EQ(Entries[0].PanelIndex, 4);
  EXPECT_EQ(Entries[1].Kind, HTTPWebServLogEntryKind::Message);
  EXPECT_EQ(Entries[1].Text, "line");
  EXPECT_EQ(Entries[2].Text, "Sockets:" + std::to_string(Sockets + 1));
  EXPECT_EQ(Entries[3].Event, "Connect");
  EXPECT_EQ(Entries[3].ClientIP, "10.0.0.1");
  EXPECT_EQ(Entries[4].Event, "Disconnect:x");
  EXPECT_EQ(Entries[5].Text, "Sockets:" + std::to_string(Sockets));
  SetHTTPWebServLogSink(nullptr);
}

TEST(HTTPWebServLogTest, RowCellsInColumnOrder) {
  HTTPWebServLogEntryType Row;
  Row.ThreadId = 0xAB;
  Row.ThreadNumber = 0;
  Row.RequestNumber = 12;
  Row.ClientIP = "127.0.0.1";
  Row.Event = "Responce:200";
  Row.ReqPath = "HTTP/1.0 /";
  Row.Size = 0;
  Row.Request = "req";
  Row.Responce = "resp";
  const auto Cells = HTTPWebServLogRowCells(Row);
  // The thread id is written as eight upper-case hex digits padded with zeros, so 0xAB becomes
  // "000000AB". A ThreadNumber of 0 gives an empty cell, while a Size of 0 still gives "0".
  EXPECT_EQ(Cells[1], "000000AB");
  EXPECT_EQ(Cells[2], "");
  EXPECT_EQ(Cells[3], "12");
  EXPECT_EQ(Cells[4], "127.0.0.1");
  EXPECT_EQ(Cells[5], "Responce:200");
  EXPECT_EQ(Cells[6], "HTTP/1.0 /");
  EXPECT_EQ(Cells[7], "");
  EXPECT_EQ(Cells[8], "0");
  EXPECT_EQ(Cells[9], "req");
  EXPECT_EQ(Cells[10], "resp");
}

TEST(HTTPWebServLogTest, QueueKeepsOrderAcrossThreadsAndIsCapped) {
  auto Queue = std::make_shared<HTTPWebServLogQueueClass>(1000);
  std::atomic<int> Notified{0};
  Queue->SetNotify([&] { ++Notified; });
  SetHTTPWebServLogSink(Queue);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([T] {
      for (int I = 0; I < 200; ++I) {
        AppendLogRow(I, T + 1, "", "E", "", "", 0, "", "");
      }
    });
  }
  for (auto& Thread : Threads) {
    Thread.join();
  }
  auto Entries = Queue->TakeAll();
  ASSERT_EQ(Entries.size(), 800u);
  // Thread numbers run from 1 to 4 (T + 1), so five slots are needed and slot 0 is never used.
  std::vector<int> Next(5, 0);
  for (const auto& Entry : Entries) {
    EXPECT_EQ(Entry.RequestNumber, Next[Entry.ThreadNumber]++);  // each thread's order kept
  }
  EXPECT_GE(Notified.load(), 1);
  // A window that stops draining: the queue stops growing at its capacity.
  for (int I = 0; I < 1500; ++I) {
    AppendLogMessage("m");
  }
  // 1500 messages into a capacity of 1000: 1000 are kept and 500 are counted as dropped.
  EXPECT_EQ(Queue->TakeAll().size(), 1000u);
  EXPECT_EQ(Queue->GetDroppedCount(), 500u);
  // Status panels are never dropped: while the queue is full, the latest text of each panel is
  // kept and comes after the queued entries.
  for (int I = 0; I < 1000; ++I) {
    AppendLogMessage("m");
  }
  for (int I = 1; I <= 300; ++I) {
    SetStatusPanelText(1, "Requests: " + std::to_string(I));
    SetStatusPanelText(2, "Sockets: " + std::to_string(I));
  }
  const auto Full = Queue->TakeAll();
  // The 1000 messages fill the emptied queue exactly. The 600 panel updates collapse into one
  // entry per panel, placed after them, and the dropped count stays at 500.
  ASSERT_EQ(Full.size(), 1002u);
  EXPECT_EQ(Full[1000].Text, "Requests: 300");
  EXPECT_EQ(Full[1001].Text, "Sockets: 300");
  EXPECT_EQ(Queue->GetDroppedCount(), 500u);
  Queue->SetLogUpdate(false);
  EXPECT_FALSE(Queue->IsLogUpdate());
  AppendLogMessage("m");
  EXPECT_TRUE(Queue->TakeAll().empty());
  SetHTTPWebServLogSink(nullptr);
}

TEST(HTTPWebServLogTest, RowsKeepAShortHeadMarkedWhereCut) {
  auto Queue = std::make_shared<HTTPWebServLogQueueClass>(10);
  SetHTTPWebServLogSink(Queue);
  const std::string Short = "GET / HTTP/1.0\r\nHost: a\r\n";
  // A long head whose cut would fall inside a two-byte character.
  const std::string Long = std::string(HTTPWebServLogMaxHeadText - 1, 'a') + "жжжж";
  AppendLogRow(1, 1, "", "Responce:200", "", "/", 0, Short, Long);
  const auto Entries = Queue->TakeAll();
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].Request, Short);
  EXPECT_EQ(Entries[0].Responce,
            std::string(HTTPWebServLogMaxHeadText - 1, 'a') + HTTPWebServLogCutMark);
  SetHTTPWebServLogSink(nullptr);
}

}  // namespace
