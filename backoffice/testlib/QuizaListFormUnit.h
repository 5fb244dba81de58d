#pragma once

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/testlib/QuizaTestCategoryList.h"
#include "core/QuizaTestLibrary.h"
#include "core/QuizaXMLTest.h"

// The test library window "Список тестов": the categories of the test folder as a tree with
// counts and, for the selected category, the test versions of the lists chosen by the check
// boxes; the commands on tests and categories. An MDI child that exists at most once
// (QuizaListForm); it frees itself when closed. The tree and the list are rebuilt from the
// core's lists; the window itself scans only through ReloadTestBase.
class TQuizaListForm : public QWidget {
 public:
  explicit TQuizaListForm(QWidget* Owner = nullptr);
  ~TQuizaListForm() override;

  // Rebuilding
  void RebuildCategoryTree(const std::string& CategoryPath, const std::string& TestId,
                           const std::string& TestContentVer);
  void FillCategoryTree();
  void FillTestList(QTreeWidgetItem* Node);
  void AddTestRows(const QuizaListClass& List, const std::string& CategoryPath,
                   const QLabel* TypeLabel);
  void ReselectTest(const std::string& TestId, const std::string& TestContentVer);
  void UpdateTestActions(bool Selected);
  // Rescans the test folder and rebuilds, keeping the selected category and test version.
  void ReloadTestBase();
  // The same without a scan (the core's lists are taken as they are).
  void RefreshView();

  // The node's category record and the row's test entry; nullptr when there is none.
  static QuizaTestPathItemType* NodeRecord(const QTreeWidgetItem* Node);
  const QuizaListEntryClass* RowEntry(const QTreeWidgetItem* Row) const;
  const QuizaListEntryClass* SelectedEntry() const;

  // Handlers
  void TestPathTreeViewChange(QTreeWidgetItem* Node);
  void TestListViewSelectItem();
  void ShowSetupCheckBoxClick();
  void ShowEmptyCatsCheckBoxClick();
  // Whether a drag from Source may be dropped on Node.
  bool TestPathTreeViewDragOver(const QObject* Source, const QTreeWidgetItem* Node) const;
  // A list row dropped on a tree node: the test moves into that category.
  void TestListViewEndDrag(QTreeWidgetItem* Node);
  void CategoryPopupMenuPopup();

  void PassActionExecute();
  void NewActionExecute();
  void EditActionExecute();
  void CloneActionExecute();
  void ViewActionExecute();
  void DeleteActionExecute();
  void MoveActionExecute();
  void RefreshActionExecute();
  void CategoryCreateNewActionExecute();
  void CategoryRenameActionExecute();
  void CategoryDeleteActionExecute();

  // Placement in "<program>.INI" in the working folder (of the MDI frame when there is one).
  void SavePlacement();
  void RestorePlacement();

  QuizaTestPathItemArrayClass CategoryList;

  QTreeWidget* TestPathTreeView;
  QCheckBox* ShowArchiveCheckBox;
  QCheckBox* ShowEditingCheckBox;
  QCheckBox* ShowEmptyCatsCheckBox;
  QGroupBox* TestListGroupBox;
  QTreeWidget* TestListView;
  QLabel* TestCurrDescLabel;
  QLabel* TestCurrFileNameLabel;

  QPushButton* TestPassButton;
  QPushButton* TestCloneButton;
  QPushButton* TestViewButton;
  QPushButton* RefreshButton;
  QPushButton* TestNewButton;
  QPushButton* TestEditButton;
  QPushButton* TestDeleteButton;
  QPushButton* TestMoveButton;

  // Texts read at run time.
  QLabel* MessTestDeleteConfirmLabel;
  QLabel* TestModelLabel;
  QLabel* TestModelArchiveLabel;
  QLabel* TestModelEditingLabel;
  QLabel* MessTestListCaptionFormatLabel;
  QLabel* MessSourceTestCategoryCaptionFormatLabel;

  QAction* PassAction;
  QAction* CloneAction;
  QAction* ViewAction;
  QAction* NewAction;
  QAction* EditAction;
  QAction* MoveAction;
  QAction* DeleteAction;
  QAction* RefreshAction;
  QAction* CategoryCreateNewAction;
  QAction* CategoryRenameAction;
  QAction* CategoryDeleteAction;
  QMenu* TestListPopupMenu;
  QMenu* CategoryPopupMenu;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  // The selected category's path and the selected row's test, as a rebuild keeps them.
  void RememberSelection(std::string& CategoryPath, std::string& TestId,
                         std::string& TestContentVer) const;
  QTreeWidgetItem* FindRowNode(const std::string& TestId, const std::string& TestContentVer);
  // The blocking rule: false after its message while a test is open for editing.
  static bool CheckNoEditWindows(const char* Message);

  // Copies of the entries the rows show: the core's lists may be rescanned under the rows.
  std::vector<QuizaListEntryClass> RowEntries;
  bool PlacementRestored = false;
};

extern TQuizaListForm* QuizaListForm;

// The node's category path; empty for no node or no record.
std::string GetNodeCategoryPath(const QTreeWidgetItem* Node);
// The first node, in the tree's order, whose category path equals the path.
QTreeWidgetItem* FindCategoryNode(const QTreeWidget* Tree, const std::string& Path);
// The first node whose category path, followed by "/" unless empty, equals the record's
// ParentPath.
QTreeWidgetItem* FindParentCategoryNode(const QTreeWidget* Tree, const QuizaTestPathItemType* Item);

// A new test document: a fresh TestId that is also its first version, FormatVer "1.0", nothing
// else set.
std::unique_ptr<QuizaXMLTestClass> MakeNewTestDocument();
// Makes the document a clone: a fresh TestId that is also its first version; all else stays.
void MakeCloneTestDocument(QuizaXMLTestClass& Test);

// A new test in the test folder itself, opened in a constructor window; works with or without
// the library window. Errors are shown.
void MakeNewTest();

// The ini file of window placements: "<program name>.INI" in the working folder.
std::string FormStorageFileName();
