/*
 * The server's main window: start and stop of the listening socket, a grid of request rows, the
 * selected row's request and response headers, a message pane and status panels. Server code
 * writes log entries into a queue whose notify posts DrainLog to the form's thread, so widgets are
 * changed only there. DrainLog moves rows, messages and panel texts into the widgets and keeps the
 * grid within a byte budget and a row cap. A global pointer to the form lets ClearServerLog reach
 * it from any thread. The window title, tray tooltip and close question follow the socket's state.
 */
#include "server/ui/HTTPServMainForm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "http/HTTPInRequest.h"
#include "http/HTTPInResponce.h"
#include "http/HTTPStream.h"
#include "platform/base/Messages.h"
#include "server/app/QuizaServLogMask.h"
#include "server/core/HTTPWebServInfoLog.h"

// Set by the constructor and cleared by the destructor only while it still points to that form.
THTTPServMainForm* HTTPServMainForm = nullptr;

namespace {

// One width per log column, in column order; the count must equal HTTPWebServLogColumnCount.
constexpr int ColumnWidths[HTTPWebServLogColumnCount] = {103, 57, 57, 57, 96, 104,
                                                         116, 64, 64, 50, 49};

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

QPlainTextEdit* MakeHeadMemo(QWidget* Parent) {
  auto* Memo = new QPlainTextEdit(Parent);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return Memo;
}

QGroupBox* WrapInGroup(const char* Title, QWidget* Inner, QWidget* Parent) {
  auto* Group = new QGroupBox(Title, Parent);
  auto* Layout = new QVBoxLayout(Group);
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(Inner);
  return Group;
}

}  // namespace

THTTPServMainForm::THTTPServMainForm(QWidget* Parent)
    : QMainWindow(Parent), BaseCaption(HTTPServCaption) {
  HTTPServMainForm = this;
  setWindowTitle(HTTPServCaption);
  resize(630, 479);

  StartAction = new QAction("Start", this);
  StopAction = new QAction("Stop", this);
  ClearLogAction = new QAction("Clear log", this);
  connect(StartAction, &QAction::triggered, this, [this] { StartActionExecute(); });
  connect(StopAction, &QAction::triggered, this, [this] { StopActionExecute(); });
  connect(ClearLogAction, &QAction::triggered, this, [] { ClearServerLog(); });

  auto* Central = new QWidget(this);
  auto* Layout = new QVBoxLayout(Central);

  auto* Top = new QHBoxLayout();
  StartStopButton = new QPushButton(Central);
  ActiveSignLabel = new QLabel("Server is active", Central);
  QFont SignFont = ActiveSignLabel->font();
  SignFont.setBold(true);
  SignFont.setPixelSize(16);
  ActiveSignLabel->setFont(SignFont);
  ActiveSignLabel->setForegroundRole(QPalette::Highlight);
  ActiveSignLabel->hide();
  LogUpdateCheckBox = new QCheckBox("Log update", Central);
  LogUpdateCheckBox->setChecked(true);
  ClearLogButton = new QPushButton(ClearLogAction->text(), Central);
  connect(ClearLogButton, &QPushButton::clicked, ClearLogAction, &QAction::trigger);
  // The socket state is read at click time, so the button triggers whichever action fits even if
  // its label lags behind.
  connect(StartStopButton, &QPushButton::clicked, this,
          [this] { (ServerSocket.IsActive() ? StopAction : StartAction)->trigger(); });
  connect(LogUpdateCheckBox, &QCheckBox::clicked, this, [this] { LogUpdateCheckBoxClick(); });
  Top->addWidget(StartStopButton);
  Top->addWidget(ActiveSignLabel);
  Top->addStretch();
  Top->addWidget(LogUpdateCheckBox);
  Top->addWidget(ClearLogButton);
  Layout->addLayout(Top);

  LogStringGrid = new QTableWidget(1, HTTPWebServLogColumnCount, Central);
  LogStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LogStringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  LogStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  LogStringGrid->verticalHeader()->hide();
  LogStringGrid->verticalHeader()->setDefaultSectionSize(17);
  LogStringGrid->horizontalHeader()->setSectionsMovable(true);
  LogStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  for (int Column = 0; Column < HTTPWebServLogColumnCount; ++Column) {
    LogStringGrid->setColumnWidth(Column, ColumnWidths[Column]);
  }
  // Columns 9 and 10 of a row hold the input and output header texts shown below the grid. Row is
  // negative when no cell is current, for example after the grid is cleared.
  connect(LogStringGrid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int, int) {
    if (Row < 0) {
      return;
    }
    const auto Cell = [this, Row](int Column) {
      const QTableWidgetItem* Item = LogStringGrid->item(Row, Column);
      return Item == nullptr ? QString() : Item->text();
    };
    ReqHTTPInputHeadMemo->setPlainText(Cell(9));
    ReqHTTPOutputHeadMemo->setPlainText(Cell(10));
  });

  ReqHTTPInputHeadMemo = MakeHeadMemo(Central);
  ReqHTTPOutputHeadMemo = MakeHeadMemo(Central);
  LogTextMemo = MakeHeadMemo(Central);
  LogTextMemo->setReadOnly(true);
  // Processors write a line per failure: a long outage must not grow it without end.
  LogTextMemo->setMaximumBlockCount(HTTPServLogMaxMessages);
  ReqHTTPInputHeadGroupBox = WrapInGroup(" HTTP Input header ", ReqHTTPInputHeadMemo, Central);
  ReqHTTPOutputHeadGroupBox = WrapInGroup(" HTTP Output header ", ReqHTTPOutputHeadMemo, Central);
  // The filter turns a mouse release on either group box into a reparse of the other memo's text
  // (see eventFilter).
  ReqHTTPInputHeadGroupBox->installEventFilter(this);
  ReqHTTPOutputHeadGroupBox->installEventFilter(this);

  auto* Heads = new QSplitter(Qt::Horizontal, Central);
  Heads->addWidget(ReqHTTPInputHeadGroupBox);
  Heads->addWidget(ReqHTTPOutputHeadGroupBox);
  auto* Splitter = new QSplitter(Qt::Vertical, Central);
  Splitter->addWidget(WrapInGroup(" Log ", LogStringGrid, Central));
  Splitter->addWidget(Heads);
  Splitter->addWidget(WrapInGroup(" Messages ", LogTextMemo, Central));
  Splitter->setStretchFactor(0, 3);
  Splitter->setSizes({260, 110, 70});
  Layout->addWidget(Splitter, 1);
  setCentralWidget(Central);

  for (int i = 0; i < HTTPWebServStatusPanelCount; ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setFixedWidth(i == 0 ? 150 : 100);
    statusBar()->addWidget(StatusPanels[i]);
  }
  StatusPanels[0]->setText(HTTPServStatusTitle);

  LogQueue = std::make_shared<HTTPWebServLogQueueClass>();
  // The notify may run on a server thread; the queued call runs DrainLog later on the form's
  // thread.
  LogQueue->SetNotify([this] {
    QMetaObject::invokeMethod(
        this, [this] { DrainLog(); }, Qt::QueuedConnection);
  });
  // From here on, log entries written by server code pass through this sink into LogQueue.
  SetHTTPWebServLogSink(std::make_shared<QuizaServLogMaskSinkClass>(LogQueue));
  ServerSocket.SetLog(&HTTPWebServInfoLog);

  BindStartStop(false);
  FormCreate();
}

THTTPServMainForm::~THTTPServMainForm() {
  // The socket is stopped before the sink and notify are detached, so no later log write posts to
  // a form being destroyed.
  ServerSocket.Deactivate();
  SetHTTPWebServLogSink(nullptr);
  LogQueue->SetNotify({});
  if (HTTPServMainForm == this) {
    HTTPServMainForm = nullptr;
  }
}

void THTTPServMainForm::FormCreate() {
  StatusPanels[HTTPWebServStatePanel]->setText(MessServInactiveSign);
  LogStringGrid->setHorizontalHeaderLabels([] {
    QStringList Titles;
    for (const char* Title : MessLogColumnTitles) {
      Titles << Title;
    }
    return Titles;
  }());
  StatusPanels[HTTPWebServThreadsPanel]->setText(
      Q(HTTPWebServThreadsPrefix + std::to_string(LiveThreadCount.load())));
  StatusPanels[HTTPWebServRequestsPanel]->setText(
      Q(HTTPWebServRequestsPrefix + std::to_string(RequestCount.load())));
  StatusPanels[HTTPWebServSocketsPanel]->setText(
      Q(HTTPWebServSocketsPrefix + std::to_string(OpenSocketCount.load())));
  UpdateServerTitle(ServerSocket.IsActive());
}

void THTTPServMainForm::SetProcessor(HTTPProcClass* Processor) {
  ServerSocket.SetProcessor(Processor);
}

void THTTPServMainForm::BindStartStop(bool Active) {
  StartStopButton->setText((Active ? StopAction : StartAction)->text());
}

void THTTPServMainForm::StartActionExecute() {
  std::string ErrorText;
  // Draining right away shows the start's log entries before any error box, without waiting for
  // the queued notify.
  const HTTPWebServStartResult Result = HTTPWebServStart(ServerSocket, Port_, ErrorText);
  DrainLog();
  if (Result != HTTPWebServStartResult::Started) {
    platform::ShowMessage(QApplication::applicationName().toStdString(), ErrorText,
                          platform::MessageKind::Error);
  }
  // The widgets follow the socket's actual state rather than Result.
  if (ServerSocket.IsActive()) {
    BindStartStop(true);
    StatusPanels[HTTPWebServStatePanel]->setText(MessServActiveSign);
    ActiveSignLabel->show();
  }
  UpdateServerTitle(ServerSocket.IsActive());
}

void THTTPServMainForm::StopActionExecute() {
  HTTPWebServStop(ServerSocket);
  BindStartStop(false);
  StatusPanels[HTTPWebServStatePanel]->setText(MessServInactiveSign);
  ActiveSignLabel->hide();
  DrainLog();
  UpdateServerTitle(ServerSocket.IsActive());
}

void ClearServerLog() {
  THTTPServMainForm* Form = HTTPServMainForm;
  if (Form == nullptr) {
    return;
  }
  // AutoConnection runs the clear directly on the form's thread and queues it from any other
  // thread.
  QMetaObject::invokeMethod(
      Form, [Form] { Form->ClearLogActionExecute(); }, Qt::AutoConnection);
}

void THTTPServMainForm::ClearLogActionExecute() {
  RowBytes_.clear();
  LogBytes_ = 0;
  LogStringGrid->clearContents();
  // Going to 0 and back to 1 leaves a single empty row under the titles, which AppendRow then
  // fills first.
  LogStringGrid->setRowCount(0);
  LogStringGrid->setRowCount(1);
  LogStringGrid->scrollToTop();
  ReqHTTPInputHeadMemo->clear();
  ReqHTTPOutputHeadMemo->clear();
  LogTextMemo->clear();
}

void THTTPServMainForm::LogUpdateCheckBoxClick() {
  const bool On = LogUpdateCheckBox->isChecked();
  LogQueue->SetLogUpdate(On);
  // The background shows whether updates are on: the base colour while on, the button colour while
  // paused.
  const QColor Colour = palette().color(On ? QPalette::Base : QPalette::Button);
  for (QWidget* Widget : std::initializer_list<QWidget*>{LogStringGrid, ReqHTTPInputHeadMemo,
                                                         ReqHTTPOutputHeadMemo, LogTextMemo}) {
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::Base, Colour);
    Widget->setPalette(Palette);
  }
}

// Parses the input memo's text as a request head and writes the reparsed head into the output
// memo.
void THTTPServMainForm::ReqHTTPOutputHeadGroupBoxClick() {
  const std::string Text = ReqHTTPInputHeadMemo->toPlainText().toStdString();
  HTTPInStreamWrapByDataClass Stream(Text.data(), static_cast<std::uint32_t>(Text.size()));
  HTTPInRequestClass Request(&Stream);
  bool Parsed = false;
  try {
    // Only a ReadHead result of 0 counts as parsed; any exception counts as a failure.
    Parsed = Request.ReadHead() == 0;
  } catch (...) {
    Parsed = false;
  }
  ReqHTTPOutputHeadMemo->setPlainText(Parsed ? Q(Request.GetHead().GetText())
                                             : QString("<Request:ParseFailed>"));
}

// The reverse direction: the output memo's text is parsed as a response head and the result
// replaces the input memo.
void THTTPServMainForm::ReqHTTPInputHeadGroupBoxClick() {
  const std::string Text = ReqHTTPOutputHeadMemo->toPlainText().toStdString();
  HTTPInStreamWrapByDataClass Stream(Text.data(), static_cast<std::uint32_t>(Text.size()));
  HTTPInResponceClass Responce(&Stream);
  bool Parsed = false;
  try {
    Parsed = Responce.ReadHead() == 0;
  } catch (...) {
    Parsed = false;
  }
  ReqHTTPInputHeadMemo->setPlainText(Parsed ? Q(Responce.GetHead().GetText())
                                            : QString("<Responce:ParseFailed>"));
}

// Estimates a row's memory: 240 bytes per cell plus 2 bytes per character, as QString stores
// UTF-16. For example, 11 cells of 10 characters each give 11 * (240 + 20) = 2860.
std::size_t HTTPServLogRowBytes(const std::array<std::string, HTTPWebServLogColumnCount>& Cells) {
  // Measured on a release build: an item with its value list and a string's header, each a heap
  // block, come to about 240 bytes a cell besides the text.
  constexpr std::size_t CellBytes = 240;
  std::size_t Bytes = 0;
  for (const std::string& Cell : Cells) {
    Bytes += CellBytes + 2 * Cell.size();
  }
  return Bytes;
}

void THTTPServMainForm::AppendRow(const std::array<std::string, HTTPWebServLogColumnCount>& Cells,
                                  std::size_t Bytes) {
  int Row = LogStringGrid->rowCount();
  // A single row with an empty first cell is the placeholder under the titles, so it is filled
  // instead of adding a row after it.
  const QTableWidgetItem* First = Row == 1 ? LogStringGrid->item(0, 0) : nullptr;
  if (Row == 1 && (First == nullptr || First->text().isEmpty())) {
    Row = 0;
  } else {
    LogStringGrid->insertRow(Row);
  }
  for (int Column = 0; Column < HTTPWebServLogColumnCount; ++Column) {
    LogStringGrid->setItem(Row, Column, new QTableWidgetItem(Q(Cells[Column])));
  }
  RowBytes_.push_back(Bytes);
  LogBytes_ += Bytes;
}

// Removes the oldest rows at once: one by one, each would move every row after it.
void THTTPServMainForm::DropOldestRows(std::size_t Count) {
  // Count is capped by the rows tracked, so asking for more than are shown drops them all.
  Count = std::min(Count, RowBytes_.size());
  if (Count == 0) {
    return;
  }
  for (std::size_t i = 0; i < Count; ++i) {
    LogBytes_ -= RowBytes_.front();
    RowBytes_.pop_front();
  }
  if (RowBytes_.empty()) {
    // The titles keep their empty row under them.
    LogStringGrid->clearContents();
    LogStringGrid->setRowCount(1);
    return;
  }
  // Rows are only appended at the end, so the front of RowBytes_ matches row 0 and the first Count
  // rows are the oldest.
  LogStringGrid->model()->removeRows(0, static_cast<int>(Count));
}

void THTTPServMainForm::DrainLog() {
  std::vector<HTTPWebServLogEntryType> Entries = LogQueue->TakeAll();
  // The rows of this drain with their sizes; of those beyond the budget or the row cap only the
  // newest are added, and the oldest rows already shown make room for them.
  struct NewRow {
    std::array<std::string, HTTPWebServLogColumnCount> Cells;
    std::size_t Bytes;
  };
  std::vector<NewRow> Rows;
  for (const HTTPWebServLogEntryType& Entry : Entries) {
    if (Entry.Kind == HTTPWebServLogEntryKind::Row) {
      NewRow Row{HTTPWebServLogRowCells(Entry), 0};
      Row.Bytes = HTTPServLogRowBytes(Row.Cells);
      Rows.push_back(std::move(Row));
    }
  }
  // First the oldest new rows are skipped until the rest alone fit the budget and the cap. For
  // example, with a cap of 3 and 5 new rows, Skip becomes 2.
  std::size_t Skip = 0;  // new rows that would go at once
  std::size_t NewBytes = 0;
  for (const NewRow& Row : Rows) {
    NewBytes += Row.Bytes;
  }
  while (Skip < Rows.size() &&
         (NewBytes > LogBudget_ ||
          Rows.size() - Skip > static_cast<std::size_t>(HTTPServLogMaxRows))) {
    NewBytes -= Rows[Skip++].Bytes;
  }
  std::size_t Drop = 0;
  // Then shown rows are dropped from the top until they fit beside the new ones. Continuing the
  // example, 2 shown rows plus 3 new exceed 3, so both shown rows go.
  std::size_t Kept = LogBytes_;
  while (Drop < RowBytes_.size() &&
         (Kept + NewBytes > LogBudget_ || RowBytes_.size() - Drop + (Rows.size() - Skip) >
                                              static_cast<std::size_t>(HTTPServLogMaxRows))) {
    Kept -= RowBytes_[Drop++];
  }
  DropOldestRows(Drop);

  std::size_t RowIndex = 0;
  bool RowsAdded = false;
  for (const HTTPWebServLogEntryType& Entry : Entries) {
    switch (Entry.Kind) {
      case HTTPWebServLogEntryKind::Row:
        // RowIndex counts skipped rows too, so Rows stays aligned with the order of Row entries in
        // Entries.
        if (RowIndex >= Skip) {
          AppendRow(Rows[RowIndex].Cells, Rows[RowIndex].Bytes);
          RowsAdded = true;
        }
        ++RowIndex;
        break;
      case HTTPWebServLogEntryKind::Message:
        LogTextMemo->appendPlainText(Q(Entry.Text));
        break;
      case HTTPWebServLogEntryKind::StatusPanel:
        // Panel 0 holds the fixed title and is never overwritten from the queue; out-of-range
        // indexes are ignored.
        if (Entry.PanelIndex > 0 && Entry.PanelIndex < HTTPWebServStatusPanelCount) {
          StatusPanels[Entry.PanelIndex]->setText(Q(Entry.Text));
        }
        break;
    }
  }
  // The grid scrolls only when rows were added, so a drain of only messages keeps the user's
  // scroll position.
  if (RowsAdded) {
    LogStringGrid->scrollToBottom();
  }
}

void THTTPServMainForm::UpdateServerTitle(bool Active) {
  const QString Tail = QString(Active ? MessTitleTailOn : MessTitleTailOff).trimmed();
  const QString Base = Q(BaseCaption).trimmed();
  // For example, base "Server" with tail "(on)" gives "Server (on)", and an empty tail gives just
  // "Server".
  const QString Caption = Tail.isEmpty() ? Base : (Base + " " + Tail).trimmed();
  setWindowTitle(Caption);
  if (MainTrayIcon != nullptr) {
    MainTrayIcon->setToolTip(Caption);
  }
  if (SetsApplicationTitle) {
    // The application name, not the display name: the X11 platform appends a display name to the
    // title of every other window (a message box would read "Ошибка — " + the caption).
    QApplication::setApplicationName(Caption);
  }
}

void THTTPServMainForm::ShowTrayIcon() {
  // Without a tray no icon is made, and then changeEvent never hides the minimized window.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return;
  }
  MainTrayIcon = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
  MainTrayIcon->setToolTip(windowTitle());
  connect(MainTrayIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::DoubleClick) {
              showNormal();
              activateWindow();
            }
          });
  MainTrayIcon->show();
}

void THTTPServMainForm::CloseWithoutQuestion() {
  CloseAsked_ = true;
  close();
}

void THTTPServMainForm::closeEvent(QCloseEvent* Event) {
  // The question is skipped after CloseWithoutQuestion, while the window is hidden in the tray, or
  // when the warning text is empty.
  if (!CloseAsked_ && isVisible()) {
    const std::string Warn = QString(MessCloseWarn).trimmed().toStdString();
    if (!Warn.empty() &&
        platform::ShowMessage(QApplication::applicationName().toStdString(), Warn,
                              platform::MessageKind::Question,
                              platform::MessageButtons::OkCancel) != platform::MessageResult::Ok) {
      Event->ignore();
      return;
    }
  }
  Event->accept();
  // Accepting a close also ends the application, so closing the main window ends the program.
  QApplication::quit();
}

void THTTPServMainForm::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // Minimized into the tray: the window leaves the taskbar until the icon is double-clicked.
  if (Event->type() == QEvent::WindowStateChange && isMinimized() && MainTrayIcon != nullptr &&
      MainTrayIcon->isVisible()) {
    // Hiding is posted rather than done inside the state change event itself.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
  }
}

bool THTTPServMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    if (Watched == ReqHTTPOutputHeadGroupBox) {
      ReqHTTPOutputHeadGroupBoxClick();
      // Returning true consumes the release, so the group box gets no further handling of it.
      return true;
    }
    if (Watched == ReqHTTPInputHeadGroupBox) {
      ReqHTTPInputHeadGroupBoxClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}
