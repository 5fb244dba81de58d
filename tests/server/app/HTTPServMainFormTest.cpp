// The server's window with real widgets (off screen, or on Xvfb for the screenshot) and a real
// listening socket.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "platform/base/Messages.h"
#include "server/core/HTTPWebServCounters.h"
#include "server/core/HTTPWebServTimeouts.h"
#include "server/core/QuizaWebServProc.h"
#include "server/ui/HTTPServMainForm.h"

namespace fs = std::filesystem;

namespace {

// The application lives from the first test to the end of the run, and is destroyed before the
// process's static objects are.
QApplication* Application = nullptr;

// One QApplication is made lazily for all tests; argc and argv are static because Qt keeps
// references to them for the application's life.
QApplication& App() {
  static int Argc = 1;
  static char Name[] = "test_server_window";
  static char* Argv[] = {Name, nullptr};
  if (Application == nullptr) {
    Application = new QApplication(Argc, Argv);
  }
  return *Application;
}

class ApplicationEnvironment : public ::testing::Environment {
 public:
  // Deleting the application here, at gtest's global teardown, runs before the process's static
  // objects are destroyed.
  void TearDown() override {
    delete Application;
    Application = nullptr;
  }
};

// Registration runs during static initialization, before any test starts.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Grid cells keep the CR line ends of the heads, while the memos' plain text shows none, so
// comparisons strip them.
std::string NoCr(std::string Text) {
  std::erase(Text, '\r');
  return Text;
}

// Answers every message box with one button and keeps the texts.
class RecordingMessages : public platform::MessageInterface {
 public:
  explicit RecordingMessages(platform::MessageResult Answer) : Answer_(Answer) {}
  platform::MessageResult ShowMessage(const std::string&, const std::string& Text,
                                      platform::MessageKind, platform::MessageButtons) override {
    Texts.push_back(Text);
    return Answer_;
  }
  // Login and text prompts are always refused.
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string&, const std::string&,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> Texts;

 private:
  platform::MessageResult Answer_;
};

// Pumps Qt events in slices of up to 20 ms until the condition holds, so that rows posted by
// server threads reach the grid; it returns false after Ms. Passing a condition that is always
// false turns it into a sleep that keeps events flowing.
bool WaitFor(const std::function<bool()>& Condition, int Ms = 60000) {
  QElapsedTimer Timer;
  Timer.start();
  while (!Condition()) {
    if (Timer.elapsed() > Ms) {
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class ServerWindow : public ::testing::Test {
 protected:
  // The window is built after the switch into the work folder, so any relative path it uses lands
  // in that folder.
  ServerWindow() : OldCwd(fs::current_path()) {
    App();
    fs::create_directories(Work.Path() / "DocumentRoot");
    servertest::WriteFile(Work.Path() / "DocumentRoot" / "index.html", "<html>hello</html>");
    fs::current_path(Work.Path());
    Form = std::make_unique<THTTPServMainForm>();
    Form->SetProcessor(&Chain);
    // Port zero lets the system choose a free port, which tests read back through
    // GetServerSocket().GetPort().
    Form->SetPort(0);
  }
  ~ServerWindow() override {
    // The form goes before the working folder is restored.
    Form.reset();
    fs::current_path(OldCwd);
  }
  std::string Cell(int Row, int Column) const {
    const QTableWidgetItem* Item = Form->LogStringGrid->item(Row, Column);
    return Item == nullptr ? std::string() : Item->text().toStdString();
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> Result;
    for (int Row = 0; Row < Form->LogStringGrid->rowCount(); ++Row) {
      // Column 5 holds the event text, such as "Server start" or "Responce:200".
      Result.push_back(Cell(Row, 5));
    }
    return Result;
  }
  bool HasEvent(const std::string& Event) const {
    for (const std::string& E : Events()) {
      if (E == Event) {
        return true;
      }
    }
    return false;
  }
  std::string Panel(int Index) const { return Form->StatusPanels[Index]->text().toStdString(); }
  void Request(const std::string& Target) {
    servertest::Exchange(Form->GetServerSocket().GetPort(),
                         "GET " + Target + " HTTP/1.0\r\nHost: x\r\n\r\n");
  }

  servertest::TempFolder Work;
  fs::path OldCwd;
  // Chain is declared before Form, so it is destroyed after the form that points to it.
  QuizaWebServProcClass Chain;
  std::unique_ptr<THTTPServMainForm> Form;
};

TEST_F(ServerWindow, StartsInactiveWithItsTexts) {
  EXPECT_EQ(Form->windowTitle().toStdString(), "Web server {Web server:Inactive}");
  EXPECT_EQ(Panel(0), "Custom web server");
  EXPECT_EQ(Panel(4), "Inactive");
  EXPECT_EQ(Panel(1).rfind("Threads:", 0), 0u);
  EXPECT_EQ(Panel(2).rfind("Sockets:", 0), 0u);
  EXPECT_EQ(Panel(3).rfind("Requests:", 0), 0u);
  EXPECT_EQ(Form->StartStopButton->text().toStdString(), "Start");
  EXPECT_EQ(Form->LogStringGrid->columnCount(), 11);
  EXPECT_EQ(Form->LogStringGrid->horizontalHeaderItem(10)->text().toStdString(), "Responce");
  // The grid starts with one empty row under the titles.
  EXPECT_EQ(Form->LogStringGrid->rowCount(), 1);
}

TEST_F(ServerWindow, StartRequestsSelectReparseAndStop) {
  Form->BaseCaption = "ZolvTest - Сервер";
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  EXPECT_EQ(Form->windowTitle().toStdString(), "ZolvTest - Сервер {Web server:Active}");
  EXPECT_EQ(Panel(4), "Active");
  EXPECT_EQ(Form->StartStopButton->text().toStdString(), "Stop");
  // The first row fills the empty row under the titles.
  EXPECT_EQ(Cell(0, 5), "Server start");

  // The access code in the query must not appear in any cell.
  Request("/index.html?PersonAuthCode=SECRET1");
  ASSERT_TRUE(WaitFor([&] { return HasEvent("Responce:200"); }));
  int Row = -1;
  for (int R = 0; R < Form->LogStringGrid->rowCount(); ++R) {
    if (Cell(R, 5) == "Responce:200") {
      Row = R;
    }
    for (int C = 0; C < 11; ++C) {
      EXPECT_EQ(Cell(R, C).find("SECRET1"), std::string::npos) << Cell(R, C);
    }
  }
  ASSERT_GE(Row, 0);
  // The query is shown as its length: "PersonAuthCode=SECRET1" is 22 bytes, which gives
  // "?+22bytes".
  EXPECT_EQ(Cell(Row, 6), "HTTP/1.0 /index.html?+22bytes");
  EXPECT_TRUE(
      WaitFor([&] { return Panel(3).rfind("Requests:", 0) == 0 && Panel(3) != "Requests:0"; }));

  Form->LogStringGrid->setCurrentCell(Row, 0);
  // Selecting a row copies its columns 9 and 10 into the two memos.
  EXPECT_EQ(Form->ReqHTTPInputHeadMemo->toPlainText().toStdString(), NoCr(Cell(Row, 9)));
  EXPECT_EQ(Form->ReqHTTPOutputHeadMemo->toPlainText().toStdString(), NoCr(Cell(Row, 10)));
  // Clicking the output box parses the input memo and writes a request line back; text that cannot
  // be parsed gives "<Request:ParseFailed>".
  Form->ReqHTTPOutputHeadGroupBoxClick();
  EXPECT_EQ(Form->ReqHTTPOutputHeadMemo->toPlainText().toStdString().rfind("GET /index.html?+", 0),
            0u);
  Form->ReqHTTPInputHeadMemo->setPlainText("not a head");
  Form->ReqHTTPOutputHeadGroupBoxClick();
  EXPECT_EQ(Form->ReqHTTPOutputHeadMemo->toPlainText().toStdString(), "<Request:ParseFailed>");
  Form->ReqHTTPOutputHeadMemo->setPlainText("HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\n");
  // The reverse direction parses the output memo as a response head.
  Form->ReqHTTPInputHeadGroupBoxClick();
  EXPECT_EQ(Form->ReqHTTPInputHeadMemo->toPlainText().toStdString().rfind("HTTP/1.0 404", 0), 0u);

  Form->StopActionExecute();
  EXPECT_FALSE(Form->GetServerSocket().IsActive());
  EXPECT_EQ(Panel(4), "Inactive");
  EXPECT_EQ(Events().back(), "Server stop");
  Form->ClearLogAction->trigger();
  // Clearing the log leaves the single empty row and empty memos.
  EXPECT_EQ(Form->LogStringGrid->rowCount(), 1);
  EXPECT_EQ(Cell(0, 5), "");
  EXPECT_EQ(Form->ReqHTTPInputHeadMemo->toPlainText().toStdString(), "");
  // The log writer clears it too, whatever "Log update" says.
  Form->StartActionExecute();
  EXPECT_EQ(Cell(0, 5), "Server start");
  Form->LogUpdateCheckBox->setChecked(false);
  Form->LogUpdateCheckBoxClick();
  // Clearing from the log writer works even with log update switched off.
  ClearServerLog();
  EXPECT_EQ(Form->LogStringGrid->rowCount(), 1);
  EXPECT_EQ(Cell(0, 5), "");
}

// "Stop" while a page is held up (as inside a database that does not answer): the button
// returns after the stop time-out, the server is inactive, and the held thread is joined once it
// ends.
TEST_F(ServerWindow, StopDoesNotWaitForAPageThatIsHeldUp) {
  HTTPWebServTimeoutsType Timeouts;
  Timeouts.StopMs = 300;
  // A 300 ms stop time-out is what lets the button return while the page is still held.
  HTTPWebServSetTimeouts(Timeouts);
  // Shared with the held thread, which the window joins only after this body has returned.
  struct Flags {
    std::atomic<bool> Inside{false};
    std::atomic<bool> Release{false};
  };
  const auto F = std::make_shared<Flags>();
  std::atomic<bool>& Inside = F->Inside;
  std::atomic<bool>& Release = F->Release;
  Chain.SetDispatcher([F](HTTPInfoLogClass*, HTTPInRequestClass*, HTTPOutResponceClass*, bool&) {
    F->Inside = true;
    while (!F->Release) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  });
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  // The client runs on its own thread because Request blocks until the exchange ends, while this
  // thread must keep pumping events.
  auto Client = std::async(std::launch::async, [this] { Request("/held"); });
  ASSERT_TRUE(WaitFor([&] { return Inside.load(); }));

  QTest::mouseClick(Form->StartStopButton, Qt::LeftButton);
  // Release is still false only if the stop returned before the dispatcher was let go.
  const bool HeldWhenStopReturned = !Release;
  Release = true;
  EXPECT_TRUE(HeldWhenStopReturned);
  EXPECT_FALSE(Form->GetServerSocket().IsActive());
  EXPECT_EQ(Panel(4), "Inactive");
  EXPECT_EQ(Client.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The default time-outs are restored so later tests in the process stop normally.
  HTTPWebServSetTimeouts(HTTPWebServTimeoutsType{});
}

TEST_F(ServerWindow, WithoutLogUpdateRequestsCountButNoRowsAppear) {
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  Form->LogUpdateCheckBox->setChecked(false);
  Form->LogUpdateCheckBoxClick();
  // Events are pumped for 100 ms so rows already queued land before the count is taken.
  WaitFor([] { return false; }, 100);
  const int Rows = Form->LogStringGrid->rowCount();
  Request("/index.html");
  // The 300 ms wait gives the request time to finish; no row may appear while log update is off.
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Form->LogStringGrid->rowCount(), Rows);
  Form->LogUpdateCheckBox->setChecked(true);
  Form->LogUpdateCheckBoxClick();
  Request("/index.html");
  EXPECT_TRUE(WaitFor([&] { return Form->LogStringGrid->rowCount() > Rows; }));
}

TEST_F(ServerWindow, ClosingAsksAndCancelKeepsTheWindow) {
  // With Cancel as the answer, close() must return false and the window stays visible.
  auto Messages = std::make_shared<RecordingMessages>(platform::MessageResult::Cancel);
  auto Previous = platform::SetMessages(Messages);
  Form->show();
  ASSERT_TRUE(WaitFor([&] { return Form->isVisible(); }));
  EXPECT_FALSE(Form->close());
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0], "Are you sure to shutdown and close the server?");
  EXPECT_TRUE(Form->isVisible());
  platform::SetMessages(Previous);
}

TEST_F(ServerWindow, APortInUseLeavesTheServerInactive) {
  auto Messages = std::make_shared<RecordingMessages>(platform::MessageResult::Ok);
  auto Previous = platform::SetMessages(Messages);
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  // A second window on the port already bound fails to start, and the failure text shown must
  // carry the system's message.
  THTTPServMainForm Second;
  Second.SetPort(Form->GetServerSocket().GetPort());
  Second.StartActionExecute();
  EXPECT_FALSE(Second.GetServerSocket().IsActive());
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_NE(Messages->Texts[0].find("Address already in use"), std::string::npos);
  EXPECT_EQ(Second.StatusPanels[4]->text().toStdString(), "Inactive");
  platform::SetMessages(Previous);
}

// On an X server another window of the program keeps its own caption: the server's caption is
// the application's title, never a display name that the platform appends to every title.
TEST_F(ServerWindow, OtherWindowsKeepTheirCaptionsOnAnXServer) {
  // The window names are read from the X server with xprop, so this test runs only on the xcb
  // platform.
  if (QGuiApplication::platformName() != "xcb") {
    GTEST_SKIP() << "needs an X server (server_window_xvfb_screenshot)";
  }
  Form->BaseCaption = "ZolvTest - Сервер";
  Form->SetsApplicationTitle = true;
  Form->show();
  Form->StartActionExecute();
  QDialog Other(Form.get());
  Other.setWindowTitle("Настройка");
  Other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Other));
  auto WindowName = [](const QWidget& Window) {
    QProcess Xprop;
    Xprop.start("xprop", {"-id", QString::number(Window.winId()), "_NET_WM_NAME"});
    Xprop.waitForFinished(60000);
    return Xprop.readAllStandardOutput().toStdString();
  };
  EXPECT_EQ(WindowName(Other), "_NET_WM_NAME(UTF8_STRING) = \"Настройка\"\n");
  EXPECT_EQ(WindowName(*Form),
            "_NET_WM_NAME(UTF8_STRING) = \"ZolvTest - Сервер {Web server:Active}\"\n");
}

// The log keeps within its memory budget: requests fill it, and the oldest rows go first while
// the newest stay, each with its heads.
TEST_F(ServerWindow, TheLogKeepsWithinItsBudgetTheOldestRowsGoFirst) {
  // The budget is 96 × 1024 = 98304 bytes.
  constexpr std::size_t Budget = 96 * 1024;
  Form->SetLogBudget(Budget);
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  // Adds up HTTPServLogRowBytes over every visible row, so the grid's own contents are measured
  // against the budget.
  const auto Shown = [&] {
    std::size_t Bytes = 0;
    for (int Row = 0; Row < Form->LogStringGrid->rowCount(); ++Row) {
      std::array<std::string, HTTPWebServLogColumnCount> Cells;
      for (int Column = 0; Column < HTTPWebServLogColumnCount; ++Column) {
        Cells[Column] = Cell(Row, Column);
      }
      Bytes += HTTPServLogRowBytes(Cells);
    }
    return Bytes;
  };
  // The connection's last row is in: the request is counted and the connection has ended.
  const long Base = RequestCount.load();
  const auto Disconnected = [&](long Requests) {
    // A request counts as logged once the panel shows the new total and the last event is
    // "Disconnect".
    return Panel(3) == "Requests:" + std::to_string(Base + Requests) &&
           Events().back() == "Disconnect";
  };
  std::size_t Largest = 0;
  for (int I = 0; I < 60; ++I) {
    // Each request carries a 400-byte filler field, and the next one is not sent until the
    // previous one is logged.
    servertest::Exchange(Form->GetServerSocket().GetPort(),
                         "GET /index.html?n" + std::to_string(I) +
                             " HTTP/1.0\r\nHost: x\r\nX-Filler: " + std::string(400, 'f') +
                             "\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return Disconnected(I + 1); }));
    Largest = std::max(Largest, Shown());
    EXPECT_LE(Form->GetLogBytes(), Budget);
  }
  EXPECT_LE(Largest, Budget);
  // More than Budget / 2 (49152 bytes) shows the log really filled up and was not cut far below
  // its budget.
  EXPECT_GT(Largest, Budget / 2);
  // The first rows ("Server start" and the first requests) are gone; the last request is shown
  // with its heads.
  EXPECT_FALSE(HasEvent("Server start"));
  int Last = -1;
  for (int Row = 0; Row < Form->LogStringGrid->rowCount(); ++Row) {
    if (Cell(Row, 5) == "Responce:200") {
      Last = Row;
    }
  }
  ASSERT_GE(Last, 0);
  // The newest response row still carries its request head (with the filler) and its response
  // head.
  EXPECT_NE(Cell(Last, 9).find("X-Filler"), std::string::npos);
  EXPECT_EQ(Cell(Last, 10).rfind("HTTP/1.0 200", 0), 0u);
  // "Clear log" empties it and its count.
  Form->ClearLogAction->trigger();
  // The byte count is reset to zero along with the rows.
  EXPECT_EQ(Form->GetLogBytes(), 0u);
}

TEST_F(ServerWindow, WindowScreenshotAfterSomeRequests) {
  Form->BaseCaption = "ZolvTest - Сервер";
  Form->SetsApplicationTitle = true;
  Form->show();
  Form->StartActionExecute();
  ASSERT_TRUE(Form->GetServerSocket().IsActive());
  for (const char* Target : {"/index.html", "/missing.html", "/index.html?PersonId=1&x=2"}) {
    Request(Target);
  }
  ASSERT_TRUE(WaitFor([&] { return HasEvent("Responce:404"); }));
  WaitFor([] { return false; }, 300);
  // The row before the last is selected, so the screenshot shows filled memos.
  const int Row = Form->LogStringGrid->rowCount() - 2;
  Form->LogStringGrid->setCurrentCell(Row, 0);
  QApplication::processEvents();
  const char* Dir = std::getenv("QUIZA_ARTIFACTS_DIR");
  // Without QUIZA_ARTIFACTS_DIR the image goes to the current folder, which is the work folder.
  const fs::path Out = fs::path(Dir != nullptr ? Dir : ".") / "server-window.png";
  fs::create_directories(Out.parent_path());
  ASSERT_TRUE(Form->grab().save(QString::fromStdString(Out.string())));
  // A file above 1000 bytes rules out an empty or blank grab.
  EXPECT_GT(fs::file_size(Out), 1000u);
}

}  // namespace

// Font configuration and the D-Bus client keep caches for the life of the process; not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer reads this hook at start; each line holds one suppression pattern.
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
