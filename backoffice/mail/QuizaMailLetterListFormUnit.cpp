/*
 * Shows the mail notices of one state and acts on them. The constructor builds a toolbar, a list
 * of states read from the mail data module and a grid bound to its notice dataset. Choosing a
 * state reopens that dataset for the state and enables the actions that fit it. Delete and Repeat
 * run keyed statements over the grid's selected rows in one transaction through WriteThenRefresh,
 * which reloads the list afterwards whether or not they succeeded. The detail labels follow the
 * dataset through a change listener that the destructor removes, and closing the window closes
 * both queries.
 */
#include "backoffice/mail/QuizaMailLetterListFormUnit.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaKeyedWrite.h"
#include "core/QuizaMainDataModule.h"
#include "platform/db/Query.h"

// Pointer to the open form; the destructor clears it only while it still points at that form.
TQuizaMailLetterListForm* QuizaMailLetterListForm = nullptr;

namespace {

// The tree node's state; the node's data holds it as an integer.
constexpr int kPassCodeRole = Qt::UserRole;

// A bold label whose text the user can select with the mouse but not edit; one holds each value in
// the details box.
QLabel* MakeBoldText(QWidget* Parent) {
  auto* Text = new QLabel(Parent);
  QFont Font = Text->font();
  Font.setBold(true);
  Text->setFont(Font);
  Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return Text;
}

// Runs the statements of several rows in one transaction, committed after the last; a failure
// rolls back and goes on to the application's error box.
template <class Step>
void InTransaction(Step&& Run) {
  // Takes the main module's connection, so QuizaMainDataModule must be set; both callers of
  // WriteThenRefresh check it before they start.
  platform::db::Connection& Conn = QuizaMainDataModule->MainConnection;
  Conn.BeginTransaction();
  try {
    Run(Conn);
    Conn.Commit();
  } catch (...) {
    // Rolls back only a transaction that is still open, so a failure that has already ended it is
    // not followed by a second error that would hide the first.
    if (Conn.InTransaction())
      Conn.Rollback();
    // Rethrows the original exception unchanged to the caller.
    throw;
  }
}

// When the dataset gives the stamp as text that parses, it is returned as a DateTime so the key
// parameter binds as a date-time. Any other value, including text that does not parse, is passed
// on as it stands.
platform::db::Value KeyStamp(const platform::db::Value& Stamp) {
  if (Stamp.IsText()) {
    if (auto Parsed = platform::db::DateTime::Parse(Stamp.AsString()))
      return *Parsed;
  }
  return Stamp;
}

}  // namespace

TQuizaMailLetterListForm::TQuizaMailLetterListForm(QWidget* Owner) : QWidget(Owner) {
  setWindowTitle("Сообщения системы оповещения");
  // Deleting on close runs the destructor, which removes the listener and clears the global
  // pointer.
  setAttribute(Qt::WA_DeleteOnClose);

  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  SendMailAction = ToolBar->addAction("Отправить");
  SendMailAction->setToolTip("Отправить сообщения ожидающие отправки");
  DeleteMailAction = ToolBar->addAction("Удалить");
  DeleteMailAction->setToolTip("Удалить сообщение");
  RepeatSendMailAction = ToolBar->addAction("Повторить");
  RepeatSendMailAction->setToolTip("Повторная посылка сообщения");
  RefrehAction = ToolBar->addAction("Обновить");
  RefrehAction->setToolTip("Обновить информацию");
  // A database error goes to the application's error box from here: thrown on through Qt's
  // dispatch of the click, it would leave the dispatch half done.
  const auto Command = [this](void (TQuizaMailLetterListForm::*Execute)()) {
    // Each action gets its own lambda holding this and the member pointer; the member runs when
    // the action fires.
    return [this, Execute] {
      try {
        (this->*Execute)();
      } catch (...) {
        TQuizaApplication::HandleException(std::current_exception());
      }
    };
  };
  connect(SendMailAction, &QAction::triggered, this,
          Command(&TQuizaMailLetterListForm::SendMailActionExecute));
  connect(DeleteMailAction, &QAction::triggered, this,
          Command(&TQuizaMailLetterListForm::DeleteMailActionExecute));
  connect(RepeatSendMailAction, &QAction::triggered, this,
          Command(&TQuizaMailLetterListForm::RepeatSendMailActionExecute));
  connect(RefrehAction, &QAction::triggered, this,
          Command(&TQuizaMailLetterListForm::RefrehActionExecute));

  Splitter = new QSplitter(Qt::Horizontal, this);
  // A flat list with one top-level node per state, no expansion marks and no in-place editing.
  MailMessPassCodeTreeView = new QTreeWidget(Splitter);
  MailMessPassCodeTreeView->setHeaderHidden(true);
  MailMessPassCodeTreeView->setRootIsDecorated(false);
  MailMessPassCodeTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(MailMessPassCodeTreeView, &QTreeWidget::currentItemChanged, this,
          [this] { MailMessPassCodeTreeViewChange(); });

  auto* Right = new QWidget(Splitter);
  MailMessDBGrid = new TDBGrid(Right);
  MailMessDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Multi-select lets Delete and Repeat act on several notices at once; SelectedRows returns their
  // grid rows.
  MailMessDBGrid->SetMultiSelect(true);
  DetailGroupBox = new QGroupBox("Детальная информация о сообщении ", Right);
  auto* Details = new QFormLayout(DetailGroupBox);
  DateTimeText = MakeBoldText(DetailGroupBox);
  ModelDescText = MakeBoldText(DetailGroupBox);
  FullNameText = MakeBoldText(DetailGroupBox);
  TestIdText = MakeBoldText(DetailGroupBox);
  TestDescText = MakeBoldText(DetailGroupBox);
  PassDateTimeText = MakeBoldText(DetailGroupBox);
  Details->addRow("Сформировано", DateTimeText);
  Details->addRow("Тип сообщения", ModelDescText);
  Details->addRow("ФИО сотрудника", FullNameText);
  Details->addRow("Код теста", TestIdText);
  Details->addRow("Название теста", TestDescText);
  Details->addRow("Дата обработки", PassDateTimeText);
  auto* RightLayout = new QVBoxLayout(Right);
  RightLayout->setContentsMargins(0, 0, 0, 0);
  RightLayout->addWidget(MailMessDBGrid, 1);
  RightLayout->addWidget(DetailGroupBox);
  // Only the right side (index 1) takes extra width when the window grows; the state list keeps
  // its size.
  Splitter->setStretchFactor(1, 1);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(ToolBar);
  Layout->addWidget(Splitter, 1);

  // Without the mail data module the grid stays unbound, the tree stays empty and every action
  // stays disabled.
  if (QuizaMailDataModule != nullptr) {
    platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;
    MailMessDBGrid->SetDataSet(&Data);
    MailMessDBGrid->SetColumns({{"MAILMESS_DATETIME"},
                                {"MAILMESSMODEL_DESC", "", false, true, "", 350},
                                {"PERSON_FULLNAME"},
                                {"MAILMESS_PASSDATETIME"},
                                {"TEST_DESC_C", "", false, true, "", 200},
                                {"PLAN_ID"}});
    // Every change notice except destruction refreshes the labels. The returned id is kept so the
    // destructor can remove the listener.
    ListenerId_ = Data.AddChangeListener([this](std::size_t Row) {
      if (Row != platform::db::Dataset::kDestroyed)
        UpdateDetails();
    });
    // Moving the grid's current row refreshes the labels too.
    connect(MailMessDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { UpdateDetails(); });
    QuizaMailDataModule->OpenMailMessPassCodeQuery();
    platform::db::Dataset& States = QuizaMailDataModule->QZ_MailMessPassCodeData;
    // Each state row becomes one node: its description as the text and its code under
    // kPassCodeRole, which MailMessPassCodeTreeViewChange reads.
    for (States.First(); !States.Eof(); States.Next()) {
      auto* Node = new QTreeWidgetItem(MailMessPassCodeTreeView);
      Node->setText(0, QString::fromStdString(States.AsString("MAILMESSPASSCODE_DESC")));
      Node->setData(0, kPassCodeRole, static_cast<int>(States.AsInteger("MAILMESS_PASSCODE")));
    }
  }
  // No state is chosen yet, so no action applies.
  SendMailAction->setEnabled(false);
  DeleteMailAction->setEnabled(false);
  RepeatSendMailAction->setEnabled(false);
  // Fills the labels from the dataset's current row, or clears them when it has none.
  UpdateDetails();
}

// ListenerId_ stays 0 when no listener was added, and then nothing is removed.
TQuizaMailLetterListForm::~TQuizaMailLetterListForm() {
  if (QuizaMailDataModule != nullptr && ListenerId_ != 0)
    QuizaMailDataModule->QZ_MailMessDataSource.RemoveChangeListener(ListenerId_);
  if (QuizaMailLetterListForm == this)
    QuizaMailLetterListForm = nullptr;
}

// Closes both queries before the deletion that WA_DeleteOnClose sets up. The close is always
// accepted.
void TQuizaMailLetterListForm::closeEvent(QCloseEvent* Event) {
  if (QuizaMailDataModule != nullptr) {
    QuizaMailDataModule->CloseMailMessPassCodeQuery();
    QuizaMailDataModule->CloseMailMessQuery();
  }
  Event->accept();
}

// Disables every action first, so any early return leaves all of them off. The node's state code
// reopens the notice query. When rows come back, Delete is enabled, plus Send for the waiting
// state (MailMessPassWaiting, 0) or Repeat for any other state. For example, state 9 with three
// rows enables Delete and Repeat.
void TQuizaMailLetterListForm::MailMessPassCodeTreeViewChange() {
  SendMailAction->setEnabled(false);
  DeleteMailAction->setEnabled(false);
  RepeatSendMailAction->setEnabled(false);
  QTreeWidgetItem* Node = MailMessPassCodeTreeView->currentItem();
  if (Node == nullptr || !Node->data(0, kPassCodeRole).isValid() || QuizaMailDataModule == nullptr)
    return;
  const int State = Node->data(0, kPassCodeRole).toInt();
  // Closes before reopening so that the query runs again with the new state parameter.
  QuizaMailDataModule->CloseMailMessQuery();
  QuizaMailDataModule->OpenMailMessQuery(State);
  if (!QuizaMailDataModule->QZ_MailMessDataSource.IsEmpty()) {
    DeleteMailAction->setEnabled(true);
    if (State == MailMessPassWaiting)
      SendMailAction->setEnabled(true);
    else
      RepeatSendMailAction->setEnabled(true);
  }
  UpdateDetails();
}

// Reruns the current node's selection, which reloads the notices of the same state.
void TQuizaMailLetterListForm::RefrehActionExecute() {
  MailMessPassCodeTreeViewChange();
}

void TQuizaMailLetterListForm::SendMailActionExecute() {
  // The list is reloaded as soon as ShowMailSendForm returns.
  ShowMailSendForm();
  RefrehActionExecute();
}

void TQuizaMailLetterListForm::DeleteMailActionExecute() {
  // Needs both modules: the mail module for the dataset and the delete query, the main module for
  // the connection that InTransaction uses.
  if (QuizaMailDataModule == nullptr || QuizaMainDataModule == nullptr)
    return;
  platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;
  // The selection is captured before the transaction starts.
  const std::vector<int> Rows = MailMessDBGrid->SelectedRows();
  WriteThenRefresh([&](platform::db::Connection& Conn) {
    platform::db::Query& Q = QuizaMailDataModule->QZ_MailMessDeleteQuery;
    Q.SetConnection(&Conn);
    Q.SetSQL("DELETE FROM QZ_MailMess WHERE MAILMESS_DATETIME = ? AND MAILMESS_SUBID = ?");
    for (int Row : Rows) {
      // Grid rows are mapped to dataset rows through the grid's data source, because the two
      // numberings can differ. The cursor then sits on the notice whose key is read.
      Data.MoveTo(MailMessDBGrid->DataSource()->DataSetRow(Row));
      // Each notice is found by its two-part key: the queueing stamp and the SubId.
      Q.SetParams({KeyStamp(Data.Get("MAILMESS_DATETIME")), Data.Get("MAILMESS_SUBID")});
      ExecuteByKey(Q);
    }
  });
}

// Puts the selected notices back to waiting, with state MailMessPassWaiting and a NULL processing
// time. That makes them part of what the Send action handles.
void TQuizaMailLetterListForm::RepeatSendMailActionExecute() {
  if (QuizaMailDataModule == nullptr || QuizaMainDataModule == nullptr)
    return;
  platform::db::Dataset& Data = QuizaMailDataModule->QZ_MailMessDataSource;
  const std::vector<int> Rows = MailMessDBGrid->SelectedRows();
  // Grid rows are turned into dataset rows up front, before any write starts.
  std::vector<std::size_t> DataRows;
  for (int Row : Rows)
    DataRows.push_back(MailMessDBGrid->DataSource()->DataSetRow(Row));
  // The rows are changed in the database only; the refresh shows them as stored, so that a
  // write that fails leaves no row looking changed.
  WriteThenRefresh([&](platform::db::Connection& Conn) {
    // The update is prepared once on the transaction's connection and rebound for each row.
    platform::db::Query Q(Conn,
                          "update QZ_MailMess set MailMess_PassCode = ?, MailMess_PassDateTime = "
                          "? where MailMess_DateTime = ? and MailMess_SubId = ?");
    for (std::size_t Row : DataRows) {
      Data.MoveTo(Row);
      Q.SetParams({MailMessPassWaiting, nullptr, KeyStamp(Data.Get("MAILMESS_DATETIME")),
                   Data.Get("MAILMESS_SUBID")});
      ExecuteByKey(Q);
    }
  });
}

// Refreshes on both paths. On failure the refresh runs before the rethrow, so the error box
// appears over the reloaded list.
void TQuizaMailLetterListForm::WriteThenRefresh(
    const std::function<void(platform::db::Connection&)>& Run) {
  try {
    InTransaction(Run);
  } catch (...) {
    // Rolled back: the grid shows the database again before the error box tells why.
    RefrehActionExecute();
    throw;
  }
  RefrehActionExecute();
}

// Fills the six labels from the dataset's current row, pairing Texts[I] with Fields[I], so the two
// arrays must keep the same length and order. With no module, an empty dataset or no
// MAILMESS_DATETIME field, every label is cleared.
void TQuizaMailLetterListForm::UpdateDetails() {
  QLabel* Texts[] = {DateTimeText, ModelDescText, FullNameText,
                     TestIdText,   TestDescText,  PassDateTimeText};
  const char* Fields[] = {"MAILMESS_DATETIME", "MAILMESSMODEL_DESC", "PERSON_FULLNAME",
                          "TEST_ID",           "TEST_DESC_C",        "MAILMESS_PASSDATETIME"};
  platform::db::Dataset* Data =
      QuizaMailDataModule != nullptr ? &QuizaMailDataModule->QZ_MailMessDataSource : nullptr;
  // Only the first field is looked up, as the check that the dataset has the notice columns at
  // all.
  const bool HasRow = Data != nullptr && !Data->IsEmpty() && Data->FindField(Fields[0]);
  for (std::size_t I = 0; I < std::size(Texts); ++I)
    Texts[I]->setText(HasRow ? QString::fromStdString(Data->AsString(Fields[I])) : QString());
}
