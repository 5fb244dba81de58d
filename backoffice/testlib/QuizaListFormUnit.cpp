/*
 * Shows the test base as a category tree and a list of the tests in the current category. The list
 * is filled from ActiveTests, and also from ArchivedTests and EditingTests when those are shown.
 * Each tree node stores a raw pointer to its record in CategoryList, and each list row stores an
 * index into RowEntries, so the nodes are cleared before the records and RowEntries is rebuilt
 * together with the rows. A refresh remembers the current category and test, may rescan the disk,
 * rebuilds the tree and then reselects them. Commands that move tests or change categories are
 * refused while EditRegistry holds open edit windows. The window's placement is saved on close and
 * restored on the first show.
 */
#include "backoffice/testlib/QuizaListFormUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/constructor/QuizaTestFileOperations.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "core/QuizaKeyGen.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/NovixTextOrder.h"
#include "lib/widgets/NovixSelectDirectoryFormUnit.h"
#include "platform/base/Messages.h"

// The open list window, read by the two refresh hooks; the destructor resets it and the hooks only
// while it still points at the window being destroyed.
TQuizaListForm* QuizaListForm = nullptr;

namespace fs = std::filesystem;

namespace {

// Both roles use Qt::UserRole on column 0, but on different trees: category nodes hold a record
// pointer, test rows hold an index into RowEntries.
constexpr int RecordRole = Qt::UserRole;
constexpr int EntryRole = Qt::UserRole;
// The Type column is the last one, and AddTestRows colours every column from 0 up to it.
constexpr int TypeColumn = 5;

constexpr const char* CategoryBlockedMessage =
    "Невозможно управление категориями тестов,\nпока есть открытые окна редактирования тестов";
constexpr const char* TestBlockedMessage =
    "Невозможно управление тестами,\nпока есть открытые окна редактирования тестов";

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

std::string S(const QString& Text) {
  return Text.toStdString();
}

void ShowText(const std::string& Text) {
  platform::ShowMessage(ApplicationTitle(), Text);
}

// The commands on tests show a test-file error by its code, anything else by its message.
void ShowCommandError(std::exception_ptr Error) {
  // The exception is rethrown so the catch clauses can choose by type. RunCommand only passes
  // std::exception ones, so one of the two clauses always handles it.
  try {
    std::rethrow_exception(Error);
  } catch (const QuizaDataHelperException& HelperError) {
    ShowText("Code: " + std::to_string(static_cast<int>(HelperError.Code)) +
             "\n Message: " + HelperError.what());
  } catch (const std::exception& Other) {
    ShowText(Other.what());
  }
}

// Runs a test command and shows any std::exception it throws in a message box, so the error never
// leaves the action's slot; other exception types are not caught here.
template <class Step>
void RunCommand(Step&& Command) {
  try {
    Command();
  } catch (const std::exception&) {
    ShowCommandError(std::current_exception());
  }
}

// A "%s" text with the value put in.
QString FormatCaption(const QLabel* Label, const std::string& Value) {
  QString Text = Label->text();
  // QString::replace changes Text in place and replaces every "%s". For example, "Tests in [%s]"
  // with "Math/Algebra" becomes "Tests in [Math/Algebra]".
  return Text.replace("%s", Q(Value));
}

// The button mirrors the action. A click triggers the action, and every change of the action
// copies its enabled state again, so UpdateTestActions drives menu items and buttons alike. The
// text is copied only once.
QPushButton* MakeActionButton(QAction* Action, QWidget* Owner) {
  auto* Button = new QPushButton(Action->text(), Owner);
  Button->setEnabled(Action->isEnabled());
  QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
  QObject::connect(Action, &QAction::changed, Button,
                   [Button, Action] { Button->setEnabled(Action->isEnabled()); });
  return Button;
}

QLabel* MakeTextLabel(const char* Text, QWidget* Owner) {
  auto* Label = new QLabel(QString::fromUtf8(Text), Owner);
  return Label;
}

// Opens a constructor window for the document and registers it; nothing is registered when no
// window opened, so a failed opening never blocks the management commands.
void OpenRegisteredWizard(std::unique_ptr<QuizaXMLTestClass> Test, WizardMode Mode,
                          const std::string& Path, TQuizaItemWizardFormMapListClass& Registry,
                          const std::string& Key) {
  // If a window is already open under the same key, it is brought forward instead of a second one
  // being opened, and the freshly loaded document is freed on return.
  if (TQuizaItemWizardForm* Open = FindItemWizardForm(Registry, Key)) {
    ShowItemWizardForm(Open);
    return;
  }
  // The key is the test id for edit windows and the file path for view windows, as the commands
  // below pass them.
  RegisterItemWizardForm(Registry, Key, OpenTestWizard(std::move(Test), Mode, Path));
}

}  // namespace

// A new test gets a fresh id and uses that same id as its first content version, so both parts of
// its file name come from the one generated value.
std::unique_ptr<QuizaXMLTestClass> MakeNewTestDocument() {
  auto Test = std::make_unique<QuizaXMLTestClass>();
  Test->TestId = MakeTestId();
  Test->FormatVer = "1.0";
  Test->TestContentVer = Test->TestId;
  return Test;
}

// A clone keeps the loaded content but gets a new id, and a first version equal to that id. It is
// therefore saved as a different test, not as another version of its source.
void MakeCloneTestDocument(QuizaXMLTestClass& Test) {
  Test.TestId = MakeTestId();
  Test.TestContentVer = Test.TestId;
}

// ---- Tree helpers ----

std::string GetNodeCategoryPath(const QTreeWidgetItem* Node) {
  // RememberSelection may pass a null node when no category is current; NodeRecord then hands
  // GetCategoryPath a null record.
  return GetCategoryPath(TQuizaListForm::NodeRecord(Node));
}

QTreeWidgetItem* FindCategoryNode(const QTreeWidget* Tree, const std::string& Path) {
  // Walks every node depth-first and returns the first node with a record whose path matches. The
  // const_cast is only there because the iterator takes a non-const tree.
  for (QTreeWidgetItemIterator It(const_cast<QTreeWidget*>(Tree)); *It != nullptr; ++It) {
    if (TQuizaListForm::NodeRecord(*It) != nullptr && GetNodeCategoryPath(*It) == Path) {
      return *It;
    }
  }
  return nullptr;
}

QTreeWidgetItem* FindParentCategoryNode(const QTreeWidget* Tree,
                                        const QuizaTestPathItemType* Item) {
  if (Item == nullptr) {
    return nullptr;
  }
  // A node's path is compared with a trailing slash added, because nested records keep ParentPath
  // ending in "/". For example, node path "A" becomes "A/" and matches a record whose ParentPath
  // is "A/". An empty path stays empty.
  for (QTreeWidgetItemIterator It(const_cast<QTreeWidget*>(Tree)); *It != nullptr; ++It) {
    std::string Path = GetNodeCategoryPath(*It);
    if (!Path.empty()) {
      Path += "/";
    }
    if (TQuizaListForm::NodeRecord(*It) != nullptr && Path == Item->ParentPath) {
      return *It;
    }
  }
  return nullptr;
}

// The settings file lies in the current directory and is named after the program file. For
// example, "/work" and "quiza" give "/work/quiza.INI". The application name is used when the
// program path has no file name.
std::string FormStorageFileName() {
  std::string Program = fs::path(ProgramFilePath()).filename().string();
  if (Program.empty()) {
    Program = S(QCoreApplication::applicationName());
  }
  return S(QDir::currentPath()) + "/" + Program + ".INI";
}

// Like NewActionExecute, but the file always goes to the base folder itself. Neither one registers
// the wizard, so new-test windows never block the move or category commands.
void MakeNewTest() {
  RunCommand([] {
    auto Test = MakeNewTestDocument();
    const std::string Path =
        JoinTestPath(GetTestBasePath(), MakeTestFileName(Test->TestId, Test->TestContentVer));
    OpenTestWizard(std::move(Test), NewMode, Path);
  });
}

namespace {

// A category node sorts by its folder name in the order of every list of names, as the test rows
// and the folder picker do; the root category stays in front.
class CategoryTreeNode : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // The root sorts before any other category, and two roots compare equal. For example, root <
  // "Alpha" is true and "Alpha" < root is false, so the root stays first. Nodes without a record
  // fall back to plain text order.
  bool operator<(const QTreeWidgetItem& Other) const override {
    const QuizaTestPathItemType* Mine = TQuizaListForm::NodeRecord(this);
    const QuizaTestPathItemType* Theirs = TQuizaListForm::NodeRecord(&Other);
    if (Mine == nullptr || Theirs == nullptr) {
      return QTreeWidgetItem::operator<(Other);
    }
    if (IsRootCategory(Mine) || IsRootCategory(Theirs)) {
      return IsRootCategory(Mine) && !IsRootCategory(Theirs);
    }
    return CompareTextForUser(QString::fromStdString(Mine->FolderName),
                              QString::fromStdString(Theirs->FolderName)) < 0;
  }
};

}  // namespace

// ---- Window ----

TQuizaListForm::TQuizaListForm(QWidget* Owner) : QWidget(Owner) {
  // The window frees itself on close; its destructor then detaches the global pointer and the
  // hooks.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Список тестов");
  resize(591, 286);

  // Actions, in the order of the test list's popup menu.
  PassAction = new QAction("Пройти", this);
  CloneAction = new QAction("Клонировать", this);
  ViewAction = new QAction("Просмотр", this);
  NewAction = new QAction("Новый тест", this);
  EditAction = new QAction("Редактировать", this);
  MoveAction = new QAction("Перенести", this);
  DeleteAction = new QAction("Удалить", this);
  RefreshAction = new QAction("Обновить", this);
  CategoryCreateNewAction = new QAction("Создать категорию", this);
  CategoryRenameAction = new QAction("Переименовать категорию", this);
  CategoryDeleteAction = new QAction("Удалить категорию", this);

  // Left: the category tree and the check boxes.
  auto* Splitter = new QSplitter(Qt::Horizontal, this);
  auto* LeftPanel = new QWidget(Splitter);
  auto* LeftLayout = new QVBoxLayout(LeftPanel);
  LeftLayout->setContentsMargins(0, 0, 0, 0);
  TestPathTreeView = new QTreeWidget(LeftPanel);
  TestPathTreeView->setHeaderHidden(true);
  TestPathTreeView->setMinimumWidth(150);
  TestPathTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TestPathTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  TestPathTreeView->setAcceptDrops(true);
  TestPathTreeView->viewport()->setAcceptDrops(true);
  TestPathTreeView->setDragDropMode(QAbstractItemView::DropOnly);
  TestPathTreeView->viewport()->installEventFilter(this);
  LeftLayout->addWidget(TestPathTreeView, 1);

  ShowArchiveCheckBox = new QCheckBox("Показывать старые версии", LeftPanel);
  ShowArchiveCheckBox->setToolTip(
      "Показывать старые версии тестов\n(версии, которые были отредактированы)");
  ShowEditingCheckBox = new QCheckBox("Показывать временные версии", LeftPanel);
  ShowEditingCheckBox->setToolTip(
      "Показывать не законченые обновленные версии тестов\n(версии, которые редактируются)");
  ShowEditingCheckBox->setChecked(true);
  ShowEmptyCatsCheckBox = new QCheckBox("Показывать пустые категории", LeftPanel);
  LeftLayout->addWidget(ShowArchiveCheckBox);
  LeftLayout->addWidget(ShowEditingCheckBox);
  LeftLayout->addWidget(ShowEmptyCatsCheckBox);
  LeftPanel->resize(200, LeftPanel->height());

  // Right: the test list.
  TestListGroupBox = new QGroupBox(Splitter);
  TestListGroupBox->setMinimumSize(380, 100);
  auto* ListLayout = new QVBoxLayout(TestListGroupBox);
  TestListView = new QTreeWidget(TestListGroupBox);
  TestListView->setRootIsDecorated(false);
  TestListView->setItemsExpandable(false);
  TestListView->setAllColumnsShowFocus(true);
  TestListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  TestListView->setSelectionMode(QAbstractItemView::SingleSelection);
  TestListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TestListView->setDragEnabled(true);
  TestListView->setDragDropMode(QAbstractItemView::DragOnly);
  // A drop only starts a move of the files; the row itself must not leave the list.
  TestListView->setDefaultDropAction(Qt::CopyAction);
  TestListView->setContextMenuPolicy(Qt::CustomContextMenu);
  // A style sheet for the grid lines takes the items' painting over: the selected row must then
  // get its highlight colours from it too, or its text is drawn white on the light background.
  TestListView->setStyleSheet(
      "QTreeView::item { border: 1px solid palette(midlight); }"
      "QTreeView::item:selected { background: palette(highlight); color: "
      "palette(highlighted-text); "
      "}");
  TestListView->setHeaderLabels({"Название", "Вопросов", "Источник", "Код теста", "Версия", "Тип"});
  // Only the first five columns get a fixed width. The sixth column, Type, is stretched by the
  // header to fill what is left.
  const int Widths[] = {200, 70, 150, 130, 130};
  for (int Column = 0; Column < 5; ++Column) {
    TestListView->setColumnWidth(Column, Widths[Column]);
  }
  // The header of the question count is right-aligned to match its cells, which AddTestRows aligns
  // the same way.
  TestListView->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  TestListView->header()->setStretchLastSection(true);
  ListLayout->addWidget(TestListView);
  Splitter->setStretchFactor(1, 1);
  // 200 + 391 = 591, the window's starting width. The stretch factor gives any later growth to the
  // test list.
  Splitter->setSizes({200, 391});

  // Bottom: the selected test and the command buttons.
  auto* SelectedBox = new QGroupBox(" Выбраный тест ", this);
  auto* SelectedLayout = new QVBoxLayout(SelectedBox);
  TestCurrDescLabel = new QLabel(SelectedBox);
  TestCurrFileNameLabel = new QLabel(SelectedBox);
  for (QLabel* Label : {TestCurrDescLabel, TestCurrFileNameLabel}) {
    Label->setForegroundRole(QPalette::Highlight);
    SelectedLayout->addWidget(Label);
  }
  auto* UpperRow = new QHBoxLayout();
  auto* LowerRow = new QHBoxLayout();
  TestPassButton = MakeActionButton(PassAction, SelectedBox);
  TestCloneButton = MakeActionButton(CloneAction, SelectedBox);
  TestViewButton = MakeActionButton(ViewAction, SelectedBox);
  RefreshButton = MakeActionButton(RefreshAction, SelectedBox);
  TestNewButton = MakeActionButton(NewAction, SelectedBox);
  TestEditButton = MakeActionButton(EditAction, SelectedBox);
  TestDeleteButton = MakeActionButton(DeleteAction, SelectedBox);
  TestMoveButton = MakeActionButton(MoveAction, SelectedBox);
  for (QPushButton* Button : {TestPassButton, TestCloneButton, TestViewButton, RefreshButton}) {
    UpperRow->addWidget(Button);
  }
  for (QPushButton* Button : {TestNewButton, TestEditButton, TestDeleteButton, TestMoveButton}) {
    LowerRow->addWidget(Button);
  }
  SelectedLayout->addLayout(UpperRow);
  SelectedLayout->addLayout(LowerRow);

  // Texts read at run time, in an invisible box.
  auto* MessagesBox = new QGroupBox(" Сообщения", this);
  // The hidden labels serve as a store of texts and colours. AddTestRows takes each row's type
  // text and its archive or editing foreground colour from them, and FormatCaption fills their
  // "%s" captions.
  MessagesBox->hide();
  MessTestDeleteConfirmLabel = MakeTextLabel("Удалить тест?", MessagesBox);
  TestModelLabel = MakeTextLabel("...", MessagesBox);
  TestModelArchiveLabel = MakeTextLabel("(архив)", MessagesBox);
  TestModelArchiveLabel->setForegroundRole(QPalette::PlaceholderText);
  TestModelEditingLabel = MakeTextLabel("(временный)", MessagesBox);
  TestModelEditingLabel->setForegroundRole(QPalette::Highlight);
  MessTestListCaptionFormatLabel = MakeTextLabel("Перечень тестов в категории [%s]", MessagesBox);
  MessSourceTestCategoryCaptionFormatLabel =
      MakeTextLabel("Исходная категория теста [%s]", MessagesBox);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Splitter, 1);
  Layout->addWidget(SelectedBox);

  // Popup menus.
  TestListPopupMenu = new QMenu(this);
  TestListPopupMenu->addActions({PassAction, CloneAction, ViewAction, NewAction, EditAction,
                                 MoveAction, DeleteAction, RefreshAction});
  CategoryPopupMenu = new QMenu(this);
  CategoryPopupMenu->addActions(
      {CategoryCreateNewAction, CategoryRenameAction, CategoryDeleteAction});

  // Wiring.
  connect(TestPathTreeView, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* Current) { TestPathTreeViewChange(Current); });
  connect(TestPathTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // A right click selects the node under the pointer, so the menu acts on it.
    TestPathTreeView->setCurrentItem(TestPathTreeView->itemAt(At));
    CategoryPopupMenu->popup(TestPathTreeView->viewport()->mapToGlobal(At));
  });
  // The category menu's actions are enabled just before each showing, from the node that the right
  // click has just made current.
  connect(CategoryPopupMenu, &QMenu::aboutToShow, this, [this] { CategoryPopupMenuPopup(); });
  connect(TestListView, &QTreeWidget::itemSelectionChanged, this,
          [this] { TestListViewSelectItem(); });
  connect(TestListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    TestListPopupMenu->popup(TestListView->viewport()->mapToGlobal(At));
  });
  connect(ShowArchiveCheckBox, &QCheckBox::clicked, this, [this] { ShowSetupCheckBoxClick(); });
  connect(ShowEditingCheckBox, &QCheckBox::clicked, this, [this] { ShowSetupCheckBoxClick(); });
  connect(ShowEmptyCatsCheckBox, &QCheckBox::clicked, this,
          [this] { ShowEmptyCatsCheckBoxClick(); });
  // Each action triggers one member function through this table. The init-capture copies the
  // structured binding into the lambda, because older standards do not allow a binding to be
  // captured by name.
  const std::pair<QAction*, void (TQuizaListForm::*)()> Commands[] = {
      {PassAction, &TQuizaListForm::PassActionExecute},
      {CloneAction, &TQuizaListForm::CloneActionExecute},
      {ViewAction, &TQuizaListForm::ViewActionExecute},
      {NewAction, &TQuizaListForm::NewActionExecute},
      {EditAction, &TQuizaListForm::EditActionExecute},
      {MoveAction, &TQuizaListForm::MoveActionExecute},
      {DeleteAction, &TQuizaListForm::DeleteActionExecute},
      {RefreshAction, &TQuizaListForm::RefreshActionExecute},
      {CategoryCreateNewAction, &TQuizaListForm::CategoryCreateNewActionExecute},
      {CategoryRenameAction, &TQuizaListForm::CategoryRenameActionExecute},
      {CategoryDeleteAction, &TQuizaListForm::CategoryDeleteActionExecute}};
  for (const auto& [Action, Handler] : Commands) {
    connect(Action, &QAction::triggered, this, [this, Handler = Handler] { (this->*Handler)(); });
  }

  // Until a row is selected, only New and Refresh are enabled.
  UpdateTestActions(false);
  // What is on disk now: a test saved while no library window was open is listed too.
  ScanTestBase();
  // With an empty path and no test, the first top-level category becomes current.
  RebuildCategoryTree("", "", "");

  // These hooks let other code ask the open list to rebuild or rescan. They do nothing while
  // QuizaListForm is null.
  QuizaListFormRefreshView = [] {
    if (QuizaListForm != nullptr) {
      QuizaListForm->RefreshView();
    }
  };
  QuizaListFormReloadTestBase = [] {
    if (QuizaListForm != nullptr) {
      QuizaListForm->ReloadTestBase();
    }
  };
}

TQuizaListForm::~TQuizaListForm() {
  // The nodes point at the records: they go first.
  TestPathTreeView->clear();
  ClearCategoryList(CategoryList);
  if (QuizaListForm == this) {
    QuizaListForm = nullptr;
    QuizaListFormRefreshView = nullptr;
    QuizaListFormReloadTestBase = nullptr;
  }
}

// The record pointer is stored as a quintptr. A node without one reads as 0, so a null pointer
// comes back both for such nodes and for a null node.
QuizaTestPathItemType* TQuizaListForm::NodeRecord(const QTreeWidgetItem* Node) {
  if (Node == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<QuizaTestPathItemType*>(Node->data(0, RecordRole).value<quintptr>());
}

// Rows hold an index rather than a pointer, because RowEntries grows by push_back while rows are
// added and its elements may move. An index that is missing or out of range yields null.
const QuizaListEntryClass* TQuizaListForm::RowEntry(const QTreeWidgetItem* Row) const {
  if (Row == nullptr) {
    return nullptr;
  }
  bool Ok = false;
  const int Index = Row->data(0, EntryRole).toInt(&Ok);
  if (!Ok || Index < 0 || static_cast<std::size_t>(Index) >= RowEntries.size()) {
    return nullptr;
  }
  return &RowEntries[static_cast<std::size_t>(Index)];
}

const QuizaListEntryClass* TQuizaListForm::SelectedEntry() const {
  const QList<QTreeWidgetItem*> Selected = TestListView->selectedItems();
  return Selected.isEmpty() ? nullptr : RowEntry(Selected.first());
}

// ---- Rebuilding ----

void TQuizaListForm::RebuildCategoryTree(const std::string& CategoryPath, const std::string& TestId,
                                         const std::string& TestContentVer) {
  // The nodes point at the records: they go first.
  {
    // Signals are blocked while clearing, so currentItemChanged does not refill the test list from
    // nodes that are about to go. Painting stays off until the tree is filled again.
    const QSignalBlocker Blocker(TestPathTreeView);
    TestPathTreeView->setUpdatesEnabled(false);
    TestPathTreeView->clearSelection();
    TestPathTreeView->clear();
  }
  ClearCategoryList(CategoryList);
  // With empty categories shown, the root is added even if it holds no test, and later every
  // folder of the base is added as well.
  if (ShowEmptyCatsCheckBox->isChecked()) {
    AddCategoryPath(CategoryList, "", false);
  }
  // Active tests always add their categories; archived and editing ones only when shown. A
  // category whose only tests are hidden versions therefore disappears from the tree.
  AddListCategories(CategoryList, ActiveTests);
  if (ShowArchiveCheckBox->isChecked()) {
    AddListCategories(CategoryList, ArchivedTests);
  }
  if (ShowEditingCheckBox->isChecked()) {
    AddListCategories(CategoryList, EditingTests);
  }
  if (ShowEmptyCatsCheckBox->isChecked()) {
    AddFolderCategories(CategoryList, GetTestBasePath());
  }
  {
    const QSignalBlocker Blocker(TestPathTreeView);
    FillCategoryTree();
    TestPathTreeView->setUpdatesEnabled(true);
  }

  // The remembered category is used if it still exists, else the first top-level node. Since
  // signals are on again, setCurrentItem fires currentItemChanged, which fills the test list
  // before the test is reselected.
  QTreeWidgetItem* Node = FindCategoryNode(TestPathTreeView, CategoryPath);
  if (Node == nullptr && TestPathTreeView->topLevelItemCount() > 0) {
    Node = TestPathTreeView->topLevelItem(0);
  }
  if (Node == nullptr) {
    // No category at all: the list must not keep rows of the previous tree.
    FillTestList(nullptr);
    return;
  }
  TestPathTreeView->setCurrentItem(Node);
  if (!TestId.empty()) {
    ReselectTest(TestId, TestContentVer);
  }
}

void TQuizaListForm::FillCategoryTree() {
  // A record whose parent node is not in the tree yet is placed at the top level, so CategoryList
  // must list parents before their children. Records with an empty ParentPath, the root included,
  // all become top-level nodes.
  for (const auto& Record : CategoryList) {
    QTreeWidgetItem* Parent = Record->ParentPath.empty()
                                  ? nullptr
                                  : FindParentCategoryNode(TestPathTreeView, Record.get());
    auto* Node =
        Parent == nullptr ? new CategoryTreeNode(TestPathTreeView) : new CategoryTreeNode(Parent);
    Node->setText(0, Q(GetCategoryCaption(Record.get())));
    Node->setData(0, RecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(Record.get())));
  }
  TestPathTreeView->sortItems(0, Qt::AscendingOrder);
}

void TQuizaListForm::FillTestList(QTreeWidgetItem* Node) {
  std::string Path;
  {
    // Rows are rebuilt with signals blocked, so itemSelectionChanged never reads RowEntries
    // halfway through. The selected-test panel is then updated once by the explicit call below.
    const QSignalBlocker Blocker(TestListView);
    TestListView->setUpdatesEnabled(false);
    TestListView->clearSelection();
    TestListView->clear();
    // RowEntries is cleared together with the rows, because the rows index into it.
    RowEntries.clear();
    if (Node != nullptr) {
      Path = GetNodeCategoryPath(Node);
      AddTestRows(ActiveTests, Path, TestModelLabel);
      if (ShowArchiveCheckBox->isChecked()) {
        AddTestRows(ArchivedTests, Path, TestModelArchiveLabel);
      }
      if (ShowEditingCheckBox->isChecked()) {
        AddTestRows(EditingTests, Path, TestModelEditingLabel);
      }
    }
    TestListView->setUpdatesEnabled(true);
  }
  // The first row becomes current. The caption names the category path, or the root caption when
  // the path is empty.
  if (TestListView->topLevelItemCount() > 0) {
    TestListView->setCurrentItem(TestListView->topLevelItem(0));
  }
  TestListViewSelectItem();
  TestListGroupBox->setTitle(FormatCaption(MessTestListCaptionFormatLabel,
                                           Path.empty() ? QuizaRootCategoryCaption : Path));
}

void TQuizaListForm::AddTestRows(const QuizaListClass& List, const std::string& CategoryPath,
                                 const QLabel* TypeLabel) {
  // Rows are coloured only while archive or editing versions are shown. Active rows never take a
  // colour, because only the archive and editing labels supply one.
  const bool Coloured = ShowArchiveCheckBox->isChecked() || ShowEditingCheckBox->isChecked();
  for (const QuizaListEntryClass& Entry : List) {
    if (Entry.FileFolder != CategoryPath) {
      continue;
    }
    const QuizaListTestHeaderClass& Header = Entry.TestHeader;
    // Rows stand sorted by test and, within a test, by version (in the order of every list):
    // a test's versions stand together whichever list they come from.
    auto Before = [this, &Header](int Index) {
      const QuizaListTestHeaderClass& Other =
          RowEntries[static_cast<std::size_t>(Index)].TestHeader;
      const int ById = CompareTextForUser(Q(Header.TestId), Q(Other.TestId));
      if (ById != 0) {
        return ById < 0;
      }
      return CompareTextForUser(Q(Header.TestContentVer), Q(Other.TestContentVer)) < 0;
    };
    // The new row goes before the first existing row it sorts ahead of. For example, with rows
    // (A,1) and (B,1) and "1" ordered before "2", a new (A,2) passes (A,1) and stops at (B,1),
    // giving (A,1), (A,2), (B,1). Equal entries keep their arrival order.
    int At = 0;
    while (At < TestListView->topLevelItemCount() &&
           !Before(TestListView->topLevelItem(At)->data(0, EntryRole).toInt())) {
      ++At;
    }
    auto* Row = new QTreeWidgetItem();
    Row->setText(0, Q(Header.TestDesc));
    Row->setText(1, QString::number(Header.StepCount));
    Row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    Row->setText(2, Q(Header.Source));
    Row->setText(3, Q(Header.TestId));
    Row->setText(4, Q(Header.TestContentVer));
    Row->setText(TypeColumn, TypeLabel->text());
    // The stored index is the size of RowEntries before the push below, which is exactly the
    // position this entry takes.
    Row->setData(0, EntryRole, static_cast<int>(RowEntries.size()));
    // Rows are selectable and draggable but not editable.
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    if (Coloured) {
      const QLabel* ColourLabel = TypeLabel == TestModelArchiveLabel   ? TestModelArchiveLabel
                                  : TypeLabel == TestModelEditingLabel ? TestModelEditingLabel
                                                                       : nullptr;
      if (ColourLabel != nullptr) {
        const QColor Colour = ColourLabel->palette().color(ColourLabel->foregroundRole());
        for (int Column = 0; Column <= TypeColumn; ++Column) {
          Row->setForeground(Column, Colour);
        }
      }
    }
    RowEntries.push_back(Entry);
    TestListView->insertTopLevelItem(At, Row);
  }
}

QTreeWidgetItem* TQuizaListForm::FindRowNode(const std::string& TestId,
                                             const std::string& TestContentVer) {
  for (int Index = 0; Index < TestListView->topLevelItemCount(); ++Index) {
    QTreeWidgetItem* Row = TestListView->topLevelItem(Index);
    const QuizaListEntryClass* Entry = RowEntry(Row);
    if (Entry != nullptr && Entry->TestHeader.TestId == TestId &&
        Entry->TestHeader.TestContentVer == TestContentVer) {
      return Row;
    }
  }
  return nullptr;
}

// The exact version is tried first. Failing that, each row of the test becomes current in turn,
// and the loop stops at the active version. For example, with rows v1, v2, v3 and active v2, v2
// ends current; with active v4, v3 does. A deleted version is handled the same way.
void TQuizaListForm::ReselectTest(const std::string& TestId, const std::string& TestContentVer) {
  if (!TestId.empty() && !TestContentVer.empty()) {
    if (QTreeWidgetItem* Row = FindRowNode(TestId, TestContentVer)) {
      TestListView->setCurrentItem(Row);
      return;
    }
  }
  if (TestId.empty()) {
    return;
  }
  const QuizaListEntryClass* Current = FindActiveTest(TestId);
  const std::string Version = Current == nullptr ? "" : Current->TestHeader.TestContentVer;
  // The current version when it is listed, else the last listed version of the test.
  for (int Index = 0; Index < TestListView->topLevelItemCount(); ++Index) {
    QTreeWidgetItem* Row = TestListView->topLevelItem(Index);
    const QuizaListEntryClass* Entry = RowEntry(Row);
    if (Entry == nullptr || Entry->TestHeader.TestId != TestId) {
      continue;
    }
    TestListView->setCurrentItem(Row);
    if (Entry->TestHeader.TestContentVer == Version) {
      break;
    }
  }
}

// The six commands on a test depend on a selection, while Refresh and New are always enabled.
void TQuizaListForm::UpdateTestActions(bool Selected) {
  for (QAction* Action :
       {EditAction, PassAction, ViewAction, DeleteAction, CloneAction, MoveAction}) {
    Action->setEnabled(Selected);
  }
  RefreshAction->setEnabled(true);
  NewAction->setEnabled(true);
}

void TQuizaListForm::RememberSelection(std::string& CategoryPath, std::string& TestId,
                                       std::string& TestContentVer) const {
  CategoryPath = GetNodeCategoryPath(TestPathTreeView->currentItem());
  const QuizaListEntryClass* Entry = SelectedEntry();
  TestId = Entry == nullptr ? "" : Entry->TestHeader.TestId;
  TestContentVer = Entry == nullptr ? "" : Entry->TestHeader.TestContentVer;
}

// Rescans the disk and then rebuilds, keeping the current category and test where they still
// exist.
void TQuizaListForm::ReloadTestBase() {
  std::string Path, TestId, Version;
  RememberSelection(Path, TestId, Version);
  ScanTestBase();
  RebuildCategoryTree(Path, TestId, Version);
}

// Rebuilds from the lists already scanned; used when only the show options change.
void TQuizaListForm::RefreshView() {
  std::string Path, TestId, Version;
  RememberSelection(Path, TestId, Version);
  RebuildCategoryTree(Path, TestId, Version);
}

// ---- Handlers ----

void TQuizaListForm::TestPathTreeViewChange(QTreeWidgetItem* Node) {
  FillTestList(Node);
}

void TQuizaListForm::TestListViewSelectItem() {
  const QuizaListEntryClass* Entry = SelectedEntry();
  if (Entry == nullptr) {
    TestCurrDescLabel->clear();
    TestCurrFileNameLabel->clear();
    UpdateTestActions(false);
    return;
  }
  TestCurrDescLabel->setText(Q(Entry->TestHeader.TestDesc));
  TestCurrFileNameLabel->setText(Q(JoinTestPath(Entry->FileFolder, Entry->FileName)));
  UpdateTestActions(true);
}

void TQuizaListForm::ShowSetupCheckBoxClick() {
  RefreshView();
}

// Unlike the other two check boxes, this one rescans the test base before rebuilding.
void TQuizaListForm::ShowEmptyCatsCheckBoxClick() {
  ReloadTestBase();
}

// A drop is valid only for a drag that comes from the test list and ends on a tree node.
bool TQuizaListForm::TestPathTreeViewDragOver(const QObject* Source,
                                              const QTreeWidgetItem* Node) const {
  return Source == TestListView && Node != nullptr;
}

bool TQuizaListForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == TestPathTreeView->viewport()) {
    switch (Event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* Drag = static_cast<QDropEvent*>(Event);
        const QTreeWidgetItem* Node = TestPathTreeView->itemAt(Drag->position().toPoint());
        // A DragEnter from the test list is accepted even when the pointer is not on a node,
        // because a rejected enter stops all further DragMove events over the viewport. Each move
        // then decides by the node under the pointer.
        if (TestPathTreeViewDragOver(Drag->source(), Node) ||
            (Event->type() == QEvent::DragEnter && Drag->source() == TestListView)) {
          Drag->setDropAction(Qt::CopyAction);
          Drag->accept();
        } else {
          Drag->ignore();
        }
        // Returning true keeps the tree's own drag handling from acting on these events.
        return true;
      }
      case QEvent::Drop: {
        auto* Drop = static_cast<QDropEvent*>(Event);
        QTreeWidgetItem* Node = TestPathTreeView->itemAt(Drop->position().toPoint());
        if (TestPathTreeViewDragOver(Drop->source(), Node)) {
          Drop->setDropAction(Qt::CopyAction);
          Drop->accept();
          // The move rescans, which rebuilds the tree under this event: run it afterwards.
          QMetaObject::invokeMethod(
              this,
              [this, Path = GetNodeCategoryPath(Node), Valid = NodeRecord(Node) != nullptr] {
                if (Valid) {
                  TestListViewEndDrag(FindCategoryNode(TestPathTreeView, Path));
                }
              },
              Qt::QueuedConnection);
        } else {
          Drop->ignore();
        }
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// Delete needs a leaf category that is not the root and holds no tests. Rename needs any category
// other than the root. Create stays enabled, and its handler checks the node itself.
void TQuizaListForm::CategoryPopupMenuPopup() {
  QTreeWidgetItem* Node = TestPathTreeView->currentItem();
  const QuizaTestPathItemType* Record = NodeRecord(Node);
  const bool HasRecord = Node != nullptr && Record != nullptr;
  CategoryDeleteAction->setEnabled(HasRecord && Node->childCount() == 0 &&
                                   !IsRootCategory(Record) && Record->Count <= 0);
  CategoryRenameAction->setEnabled(HasRecord && !IsRootCategory(Record));
}

// Only edit windows count; open view windows never block these commands.
bool TQuizaListForm::CheckNoEditWindows(const char* Message) {
  if (EditRegistry.empty()) {
    return true;
  }
  ShowText(Message);
  return false;
}

// ---- Test commands ----

void TQuizaListForm::PassActionExecute() {
  if (const QuizaListEntryClass* Entry = SelectedEntry()) {
    PassTestInBrowser(GetListEntryFilePath(*Entry));
  }
}

void TQuizaListForm::NewActionExecute() {
  RunCommand([this] {
    auto Test = MakeNewTestDocument();
    // The new file goes into the current category's folder, named from the new id and version.
    const std::string Folder =
        JoinTestPath(GetTestBasePath(), GetNodeCategoryPath(TestPathTreeView->currentItem()));
    const std::string Path =
        JoinTestPath(Folder, MakeTestFileName(Test->TestId, Test->TestContentVer));
    OpenTestWizard(std::move(Test), NewMode, Path);
  });
}

void TQuizaListForm::EditActionExecute() {
  RunCommand([this] {
    const QuizaListEntryClass* Entry = SelectedEntry();
    if (Entry == nullptr) {
      return;
    }
    const std::string Path = GetListEntryFilePath(*Entry);
    // Edit windows are keyed by test id, so editing any version of a test that is already open
    // brings up that window instead.
    auto Test = LoadTestFile(Path);
    // The id is copied before the document is moved into the call.
    const std::string TestId = Test->TestId;
    OpenRegisteredWizard(std::move(Test), EditMode, Path, EditRegistry, TestId);
  });
}

void TQuizaListForm::CloneActionExecute() {
  RunCommand([this] {
    const QuizaListEntryClass* Entry = SelectedEntry();
    if (Entry == nullptr) {
      return;
    }
    auto Test = LoadTestFile(GetListEntryFilePath(*Entry));
    MakeCloneTestDocument(*Test);
    // The clone is written into its source's folder under its own new file name, and opens for
    // editing registered under its new id.
    const std::string Path = JoinTestPath(JoinTestPath(GetTestBasePath(), Entry->FileFolder),
                                          MakeTestFileName(Test->TestId, Test->TestContentVer));
    const std::string TestId = Test->TestId;
    OpenRegisteredWizard(std::move(Test), EditMode, Path, EditRegistry, TestId);
  });
}

void TQuizaListForm::ViewActionExecute() {
  RunCommand([this] {
    const QuizaListEntryClass* Entry = SelectedEntry();
    if (Entry == nullptr) {
      return;
    }
    const std::string Path = GetListEntryFilePath(*Entry);
    // View windows are keyed by file path, so each version has at most one view window, whatever
    // edit windows are open.
    OpenRegisteredWizard(LoadTestFile(Path), ViewMode, Path, ViewRegistry, Path);
  });
}

void TQuizaListForm::DeleteActionExecute() {
  RunCommand([this] {
    const QuizaListEntryClass* Entry = SelectedEntry();
    if (Entry == nullptr) {
      return;
    }
    const std::string Path = GetListEntryFilePath(*Entry);
    if (platform::ShowMessage(ApplicationTitle(), S(MessTestDeleteConfirmLabel->text()),
                              platform::MessageKind::Question,
                              platform::MessageButtons::OkCancel) != platform::MessageResult::Ok) {
      return;
    }
    // After the file is deleted, the base is rescanned. The deleted version is no longer found, so
    // ReselectTest falls back to the active or last listed version of the test.
    DeleteTestVersionFile(Path);
    ReloadTestBase();
  });
}

void TQuizaListForm::MoveActionExecute() {
  const QuizaListEntryClass* Entry = SelectedEntry();
  // Moving is refused while any edit window is open, because the move takes every file of the test
  // id.
  if (Entry == nullptr || !CheckNoEditWindows(TestBlockedMessage)) {
    return;
  }
  try {
    // Entry points into RowEntries, so the values needed later are copied before the modal picker
    // runs its event loop.
    const std::string TestId = Entry->TestHeader.TestId;
    const std::string Info =
        S(TestCurrDescLabel->text()) + "\n" + Entry->FileName + "\n" +
        S(FormatCaption(MessSourceTestCategoryCaptionFormatLabel, Entry->FileFolder));
    // The picker is owned here and freed on every return path.
    auto Picker = std::make_unique<TNovixSelectDirectoryForm>(this);
    Picker->FillFolderTree(GetTestBasePath(), QuizaRootCategoryCaption, Info);
    if (Picker->exec() != QDialog::Accepted) {
      return;
    }
    const std::string Destination = Picker->GetSelectedFolder();
    // A picker closed with no folder chosen moves nothing.
    if (Destination.empty()) {
      return;
    }
    MoveTestAllFiles(TestId, Destination);
    ReloadTestBase();
  } catch (...) {
    ShowApplicationException(std::current_exception());
  }
}

// Runs from the queued drop. The test moved is the row currently selected in the single-selection
// list.
void TQuizaListForm::TestListViewEndDrag(QTreeWidgetItem* Node) {
  const QuizaListEntryClass* Entry = SelectedEntry();
  const QuizaTestPathItemType* Record = NodeRecord(Node);
  if (Entry == nullptr || Record == nullptr || !CheckNoEditWindows(TestBlockedMessage)) {
    return;
  }
  // The destination is the dropped-on category's folder under the base path.
  const std::string Destination = JoinTestPath(GetTestBasePath(), GetCategoryPath(Record));
  MoveTestAllFiles(Entry->TestHeader.TestId, Destination);
  ReloadTestBase();
}

void TQuizaListForm::RefreshActionExecute() {
  ReloadTestBase();
}

// ---- Category commands ----

void TQuizaListForm::CategoryCreateNewActionExecute() {
  QTreeWidgetItem* Node = TestPathTreeView->currentItem();
  // A category node is required, and the new folder is created inside it.
  if (NodeRecord(Node) == nullptr || !CheckNoEditWindows(CategoryBlockedMessage)) {
    return;
  }
  const std::optional<std::string> Answer =
      platform::Messages().PromptText("Введите название категории", "Название", "");
  if (!Answer || Answer->empty()) {
    return;
  }
  const std::string& Name = *Answer;
  const std::string CategoryPath = GetNodeCategoryPath(Node);
  const std::string Folder = JoinTestPath(JoinTestPath(GetTestBasePath(), CategoryPath), Name);
  std::error_code Error;
  // One folder of the given name right here: a name that would lead elsewhere is refused.
  if (!IsCategoryFolderName(Name) || !fs::create_directory(Folder, Error) || Error) {
    ShowText("Ошибка создания категории : " + Name);
    return;
  }
  // setChecked does not emit clicked, so the handler is called directly. Its rescan lists the new
  // folder along with every other empty one, so no node is added by hand.
  if (!ShowEmptyCatsCheckBox->isChecked()) {
    ShowEmptyCatsCheckBox->setChecked(true);
    ShowEmptyCatsCheckBoxClick();
    return;
  }
  // With empty categories already shown, a record and node are added in place without a rescan.
  // For example, "X" under the root gets an empty ParentPath and a top-level node, as
  // FillCategoryTree would give it; under "A" it gets "A/".
  auto Record = std::make_unique<QuizaTestPathItemType>();
  Record->ParentPath = CategoryPath.empty() ? "" : CategoryPath + "/";
  Record->FolderName = Name;
  auto* Child = IsRootCategory(NodeRecord(Node)) ? new CategoryTreeNode(TestPathTreeView)
                                                 : new CategoryTreeNode(Node);
  Child->setText(0, Q(GetCategoryCaption(Record.get())));
  Child->setData(0, RecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(Record.get())));
  // The node already holds the raw pointer; from here on, CategoryList owns the record, so the
  // pointer stays valid until the list is cleared.
  CategoryList.push_back(std::move(Record));
  // Sorting with signals blocked keeps currentItemChanged from refilling the test list.
  const QSignalBlocker Blocker(TestPathTreeView);
  TestPathTreeView->sortItems(0, Qt::AscendingOrder);
}

void TQuizaListForm::CategoryRenameActionExecute() {
  const QuizaTestPathItemType* Record = NodeRecord(TestPathTreeView->currentItem());
  if (Record == nullptr || !CheckNoEditWindows(CategoryBlockedMessage)) {
    return;
  }
  const std::optional<std::string> Answer = platform::Messages().PromptText(
      "Введите новое название категории", "Новое название", Record->FolderName);
  // A cancelled, empty or unchanged name does nothing.
  if (!Answer || Answer->empty() || *Answer == Record->FolderName) {
    return;
  }
  std::error_code Error;
  const std::string Base = GetTestBasePath();
  const std::string OldPath =
      fs::absolute(JoinTestPath(Base, Record->ParentPath + Record->FolderName), Error).string();
  const std::string NewPath =
      fs::absolute(JoinTestPath(Base, Record->ParentPath + *Answer), Error).string();
  // The new name must pass the folder-name check before any rename. On success the base is
  // rescanned, so every record and path below the category is rebuilt.
  if (IsCategoryFolderName(*Answer) && RenameCategoryFolder(OldPath, NewPath)) {
    ReloadTestBase();
  } else {
    ShowText("Ошибка переименования категории");
  }
}

void TQuizaListForm::CategoryDeleteActionExecute() {
  QTreeWidgetItem* Node = TestPathTreeView->currentItem();
  const QuizaTestPathItemType* Record = NodeRecord(Node);
  if (Record == nullptr || IsRootCategory(Record) || Record->Count != 0 ||
      !CheckNoEditWindows(CategoryBlockedMessage)) {
    return;
  }
  std::error_code Error;
  const std::string Folder = JoinTestPath(GetTestBasePath(), GetCategoryPath(Record));
  // Only an empty folder goes; one that still holds files (hidden versions too) stays.
  if (!fs::is_directory(fs::symlink_status(Folder, Error)) || !fs::remove(Folder, Error) || Error) {
    ShowText("Ошибка удаления категории : " + Record->FolderName);
    return;
  }
  // The node is deleted first, because it points at the record that RemoveCategoryItem then takes
  // out of CategoryList.
  delete Node;
  RemoveCategoryItem(CategoryList, Record);
}

// ---- Placement ----

void TQuizaListForm::SavePlacement() {
  // Inside an MDI area, the sub-window frame carries the real geometry, so the frame is saved
  // rather than this widget.
  QWidget* Frame = qobject_cast<QMdiSubWindow*>(parentWidget()) != nullptr ? parentWidget() : this;
  QSettings Storage(Q(FormStorageFileName()), QSettings::IniFormat);
  Storage.beginGroup("QuizaListForm");
  const QRect Placement = Frame->geometry();
  Storage.setValue("Left", Placement.x());
  Storage.setValue("Top", Placement.y());
  Storage.setValue("Width", Placement.width());
  Storage.setValue("Height", Placement.height());
  Storage.setValue("Maximized", Frame->isMaximized());
  Storage.endGroup();
  // The settings are written at once, because the window is closing and will be freed.
  Storage.sync();
}

void TQuizaListForm::RestorePlacement() {
  QWidget* Frame = qobject_cast<QMdiSubWindow*>(parentWidget()) != nullptr ? parentWidget() : this;
  QSettings Storage(Q(FormStorageFileName()), QSettings::IniFormat);
  Storage.beginGroup("QuizaListForm");
  if (Storage.contains("Width") && Storage.contains("Height")) {
    const int Width = Storage.value("Width").toInt();
    const int Height = Storage.value("Height").toInt();
    // A stored size of zero or less, or a missing value read as 0, leaves the geometry alone. The
    // maximized flag is still applied whenever both size keys exist.
    if (Width > 0 && Height > 0) {
      Frame->setGeometry(Storage.value("Left").toInt(), Storage.value("Top").toInt(), Width,
                         Height);
    }
    if (Storage.value("Maximized").toBool()) {
      Frame->showMaximized();
    }
  }
  Storage.endGroup();
}

void TQuizaListForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Only the first show restores the placement, so showing the window again after a hide keeps
  // where the user left it.
  if (!PlacementRestored) {
    PlacementRestored = true;
    RestorePlacement();
  }
}

void TQuizaListForm::closeEvent(QCloseEvent* Event) {
  // The placement is saved before the base close handling, because the window is then freed on
  // close.
  SavePlacement();
  QWidget::closeEvent(Event);
}
