#include "backoffice/testlib/QuizaListFormUnit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuizaEditLib/QuizaDataHelper.h"
#include "backoffice/constructor/QuizaItemFormUnit.h"
#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/constructor/QuizaTestFileOperations.h"
#include "backoffice/mainwindow/QuizaMainFormUnit.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/NovixSelectDirectoryFormUnit.h"
#include "tests/backoffice/BackOfficeTestSupport.h"

using namespace backoffice_test;
namespace fs = std::filesystem;

namespace {

// A complete test file: the sample test of the source tree with the given identity.
std::string TestXml(const std::string& Id, const std::string& Ver, const std::string& Desc) {
  std::string Xml;
  EXPECT_TRUE(ReadWholeFileText(
      Xml, std::string(QUIZA_SOURCE_DIR) +
               "/web/TestBase/Психология/Test_6578F2A13C9D4E7B_6578F2A13C9D4E7B.xml"));
  const auto Replace = [&Xml](const std::string& From, const std::string& To) {
    const std::size_t At = Xml.find(From);
    EXPECT_NE(At, std::string::npos) << From;
    if (At != std::string::npos) {
      Xml.replace(At, From.size(), To);
    }
  };
  Replace("TestId=\"6578F2A13C9D4E7B\"", "TestId=\"" + Id + "\"");
  Replace("TestContentVer=\"6578F2A13C9D4E7B\"", "TestContentVer=\"" + Ver + "\"");
  Replace("TestDesc=\"Самооценка стрессоустойчивости\"", "TestDesc=\"" + Desc + "\"");
  return Xml;
}

// Records messages; prompts and confirmations answer from queues (Cancel / none when empty).
class ScriptedMessages : public platform::MessageInterface {
 public:
  platform::MessageResult ShowMessage(const std::string&, const std::string& Text,
                                      platform::MessageKind, platform::MessageButtons) override {
    Texts.push_back(Text);
    if (Answers.empty()) {
      return platform::MessageResult::Ok;
    }
    const platform::MessageResult Answer = Answers.front();
    Answers.pop_front();
    return Answer;
  }
  bool PromptLogin(const std::string&, std::string&, std::string&) override { return false; }
  std::optional<std::string> PromptText(const std::string& Caption, const std::string& Text,
                                        const std::string& Default) override {
    Prompts.push_back(Caption + "|" + Text + "|" + Default);
    if (PromptAnswers.empty()) {
      return std::nullopt;
    }
    std::optional<std::string> Answer = PromptAnswers.front();
    PromptAnswers.pop_front();
    return Answer;
  }

  std::vector<std::string> Texts;
  std::vector<std::string> Prompts;
  std::deque<platform::MessageResult> Answers;
  std::deque<std::optional<std::string>> PromptAnswers;
};

// Stands in the edit registry for an open editing window; never dereferenced.
TQuizaItemWizardForm* const OpenWindow = reinterpret_cast<TQuizaItemWizardForm*>(&EditRegistry);

class ListFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char Template[] = "/tmp/quiza-testlib-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
    Old = fs::current_path();
    fs::current_path(Dir);
    Base = (Dir / "TestBase").string();
    SetTestBasePath(Base);
    Messages = std::make_shared<ScriptedMessages>();
    Previous = platform::SetMessages(Messages);
    EditRegistry.clear();
    ViewRegistry.clear();
  }
  void TearDown() override {
    delete Form.data();
    EditRegistry.clear();
    ViewRegistry.clear();
    platform::SetMessages(Previous);
    fs::current_path(Old);
    fs::remove_all(Dir);
    ActiveTests.clear();
    ArchivedTests.clear();
    EditingTests.clear();
  }

  void Write(const std::string& Folder, const std::string& Id, const std::string& Ver,
             bool Hidden = false, const std::string& Desc = "") {
    const fs::path Path = fs::path(Base) / Folder;
    fs::create_directories(Path);
    const std::string Name = std::string(Hidden ? "." : "") + "Test_" + Id + "_" + Ver + ".xml";
    ASSERT_TRUE(WriteWholeFileText(TestXml(Id, Ver, Desc.empty() ? "Test " + Id : Desc),
                                   (Path / Name).string()));
  }
  // Root test R; Cat1 with A; Cat1/Sub with B and C; Cat2 with D in three versions (V0 archived,
  // V1 current, V2 temporary); OnlyTemp with the temporary E; an empty and a hidden folder.
  void WriteLibrary() {
    Write("", "R", "V1");
    Write("Cat1", "A", "V1");
    Write("Cat1/Sub", "B", "V1");
    Write("Cat1/Sub", "C", "V1");
    Write("Cat2", "D", "V0");
    Write("Cat2", "D", "V1");
    Write("Cat2", "D", "V2", true);
    Write("OnlyTemp", "E", "V1", true);
    fs::create_directories(fs::path(Base) / "Empty");
    fs::create_directories(fs::path(Base) / ".Hidden");
  }
  TQuizaListForm* Open() {
    ScanTestBase();
    Form = new TQuizaListForm();
    QuizaListForm = Form;
    return Form;
  }

  std::vector<std::string> Captions(QTreeWidgetItem* Parent = nullptr) const {
    std::vector<std::string> Result;
    const int Count = Parent ? Parent->childCount() : Form->TestPathTreeView->topLevelItemCount();
    for (int Index = 0; Index < Count; ++Index) {
      QTreeWidgetItem* Node =
          Parent ? Parent->child(Index) : Form->TestPathTreeView->topLevelItem(Index);
      Result.push_back(Node->text(0).toStdString());
    }
    return Result;
  }
  void SelectCategory(const std::string& Path) {
    QTreeWidgetItem* Node = FindCategoryNode(Form->TestPathTreeView, Path);
    ASSERT_NE(Node, nullptr) << Path;
    Form->TestPathTreeView->setCurrentItem(Node);
  }
  // "TestId/Version/Type" of every row, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> Result;
    for (int Index = 0; Index < Form->TestListView->topLevelItemCount(); ++Index) {
      const QTreeWidgetItem* Row = Form->TestListView->topLevelItem(Index);
      Result.push_back((Row->text(3) + "/" + Row->text(4) + "/" + Row->text(5)).toStdString());
    }
    return Result;
  }
  void SelectRow(const std::string& Id, const std::string& Ver) {
    for (int Index = 0; Index < Form->TestListView->topLevelItemCount(); ++Index) {
      QTreeWidgetItem* Row = Form->TestListView->topLevelItem(Index);
      if (Row->text(3).toStdString() == Id && Row->text(4).toStdString() == Ver) {
        Form->TestListView->setCurrentItem(Row);
        return;
      }
    }
    FAIL() << Id << "/" << Ver;
  }
  std::string SelectedRow() const {
    const QuizaListEntryClass* Entry = Form->SelectedEntry();
    return Entry ? Entry->TestHeader.TestId + "/" + Entry->TestHeader.TestContentVer : "";
  }
  bool Exists(const std::string& Relative) const { return fs::exists(fs::path(Base) / Relative); }

  fs::path Dir;
  fs::path Old;
  std::string Base;
  QPointer<TQuizaListForm> Form;
  std::shared_ptr<ScriptedMessages> Messages;
  std::shared_ptr<platform::MessageInterface> Previous;
};

TEST_F(ListFormTest, TreeCountsListsAndCheckBoxes) {
  WriteLibrary();
  Open();
  EXPECT_EQ(Form->windowTitle().toStdString(), "Список тестов");
  EXPECT_FALSE(Form->ShowArchiveCheckBox->isChecked());
  EXPECT_TRUE(Form->ShowEditingCheckBox->isChecked());
  EXPECT_FALSE(Form->ShowEmptyCatsCheckBox->isChecked());

  // Temporary versions count; archived ones do not; empty and hidden folders are not listed.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<Без категории> (1)", "Cat1 (3)", "Cat2 (2)",
                                                  "OnlyTemp (1)"}));
  QTreeWidgetItem* Cat1 = FindCategoryNode(Form->TestPathTreeView, "Cat1");
  EXPECT_EQ(Captions(Cat1), std::vector<std::string>{"Sub (2)"});
  // The first node is selected and lists the tests directly in it.
  EXPECT_EQ(Rows(), std::vector<std::string>{"R/V1/..."});
  EXPECT_EQ(Form->TestListGroupBox->title().toStdString(),
            "Перечень тестов в категории [<Без категории>]");
  EXPECT_EQ(SelectedRow(), "R/V1");
  EXPECT_EQ(Form->TestCurrDescLabel->text().toStdString(), "Test R");
  EXPECT_EQ(Form->TestCurrFileNameLabel->text().toStdString(), "Test_R_V1.xml");
  EXPECT_TRUE(Form->EditAction->isEnabled());

  SelectCategory("Cat1");
  EXPECT_EQ(Rows(), std::vector<std::string>{"A/V1/..."});
  EXPECT_EQ(Form->TestListGroupBox->title().toStdString(), "Перечень тестов в категории [Cat1]");
  SelectCategory("Cat1/Sub");
  EXPECT_EQ(Form->TestCurrFileNameLabel->text().toStdString(), "Cat1/Sub/Test_B_V1.xml");

  // Versions of one test stand together in version order, whichever list they come from.
  SelectCategory("Cat2");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"D/V1/...", "D/V2/(временный)"}));
  Form->ShowArchiveCheckBox->click();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"D/V0/(архив)", "D/V1/...", "D/V2/(временный)"}));
  EXPECT_EQ(Form->TestPathTreeView->currentItem()->text(0).toStdString(), "Cat2 (3)");
  EXPECT_NE(Form->TestListView->topLevelItem(0)->foreground(0).color(),
            Form->TestListView->topLevelItem(1)->foreground(0).color());

  // Hiding temporary versions lowers the counts; a category with only a temporary test goes.
  Form->ShowArchiveCheckBox->click();
  Form->ShowEditingCheckBox->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<Без категории> (1)", "Cat1 (3)", "Cat2 (1)"}));
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat2");
  EXPECT_EQ(Rows(), std::vector<std::string>{"D/V1/..."});

  // Empty categories: every non-hidden folder, the root among the first-level nodes.
  Form->ShowEmptyCatsCheckBox->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<Без категории> (1)", "Cat1 (3)", "Cat2 (1)",
                                                  "Empty", "OnlyTemp"}));
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat2");
}

// The category tree, the test rows and the folder picker of "Перенести" sort alike, as Russian
// collation does, also where the locale names no language (LANG=C.UTF-8): neither capitals before
// small letters nor "ё" after "я".
TEST_F(ListFormTest, CategoriesSortAsTheUsersLanguageCompares) {
  const QLocale Before;
  struct Restore {
    QLocale Locale;
    ~Restore() { QLocale::setDefault(Locale); }
  } RestoreLocale{Before};
  const std::vector<std::string> Names = {"Яблоко", "альфа", "Психология",
                                          "ёлка",   "Бета",  "Охрана труда"};
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    Write(Names[Index], "T" + std::to_string(Index), "V1");
  }
  for (const char* Id : {"Gamma", "beta", "Alpha"}) {
    Write("альфа", Id, "V1");
  }
  const std::vector<std::string> Sorted = {"альфа",        "Бета",       "ёлка",
                                           "Охрана труда", "Психология", "Яблоко"};
  for (const QLocale& Locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
    SCOPED_TRACE(Locale.name().toStdString());
    QLocale::setDefault(Locale);
    Open();
    std::vector<std::string> Expected;
    for (const std::string& Name : Sorted) {
      Expected.push_back(Name + (Name == "альфа" ? " (4)" : " (1)"));
    }
    EXPECT_EQ(Captions(), Expected);
    // With the root category shown, the root stays in front.
    Form->ShowEmptyCatsCheckBox->click();
    Expected.insert(Expected.begin(), "<Без категории>");
    EXPECT_EQ(Captions(), Expected);

    SelectCategory("альфа");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Alpha/V1/...", "beta/V1/...", "Gamma/V1/...",
                                                "T1/V1/..."}));
    // The folder picker of "Перенести" lists the categories in the same order.
    SelectRow("T1", "V1");
    std::vector<std::string> Picked;
    WhenFound([] { return QApplication::activeModalWidget(); },
              [&Picked](QWidget* Dialog) {
                auto* Picker = static_cast<TNovixSelectDirectoryForm*>(Dialog);
                QTreeWidgetItem* Root = Picker->PathTreeView->topLevelItem(0);
                for (int Index = 0; Root != nullptr && Index < Root->childCount(); ++Index) {
                  Picked.push_back(Root->child(Index)->text(0).toStdString());
                }
                Picker->reject();
              });
    Form->MoveActionExecute();
    EXPECT_EQ(Picked, Sorted);
    delete Form.data();
  }
}

TEST_F(ListFormTest, RootCategoryOnlyWithRootTestsOrEmptyCategories) {
  Write("Cat1", "A", "V1");
  Open();
  EXPECT_EQ(Captions(), std::vector<std::string>{"Cat1 (1)"});
  Form->ShowEmptyCatsCheckBox->click();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<Без категории>", "Cat1 (1)"}));
  SelectCategory("");
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(Form->EditAction->isEnabled());
  EXPECT_TRUE(Form->NewAction->isEnabled());
  EXPECT_TRUE(Form->RefreshAction->isEnabled());
  EXPECT_TRUE(Form->TestCurrDescLabel->text().isEmpty());

  // An empty test folder: no node, no rows, the caption names the root.
  fs::remove_all(fs::path(Base) / "Cat1");
  Form->ShowEmptyCatsCheckBox->click();
  EXPECT_TRUE(Captions().empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Form->TestListGroupBox->title().toStdString(),
            "Перечень тестов в категории [<Без категории>]");
}

TEST_F(ListFormTest, CategoryCommandsAndTheirRefusals) {
  WriteLibrary();
  Open();
  SelectCategory("Cat1");

  // While a test is open for editing every category command is refused.
  RegisterItemWizardForm(EditRegistry, "A", OpenWindow);
  EXPECT_EQ(QuizaEditRegistrySize(), 1u);
  const std::string Blocked =
      "Невозможно управление категориями тестов,\nпока есть открытые окна редактирования тестов";
  Messages->PromptAnswers = {"New", "Renamed"};
  Form->CategoryCreateNewAction->trigger();
  Form->CategoryRenameActionExecute();
  Form->CategoryDeleteActionExecute();
  EXPECT_EQ(Messages->Texts, (std::vector<std::string>{Blocked, Blocked}));
  EXPECT_TRUE(Messages->Prompts.empty());
  EXPECT_FALSE(Exists("Cat1/New"));
  UnregisterItemWizardForm(EditRegistry, "A");
  Messages->Texts.clear();
  Messages->PromptAnswers.clear();

  // Creating while empty categories are hidden switches them on.
  Messages->PromptAnswers = {"New"};
  Form->CategoryCreateNewActionExecute();
  EXPECT_EQ(Messages->Prompts, std::vector<std::string>{"Введите название категории|Название|"});
  EXPECT_TRUE(fs::is_directory(fs::path(Base) / "Cat1/New"));
  EXPECT_TRUE(Form->ShowEmptyCatsCheckBox->isChecked());
  ASSERT_NE(FindCategoryNode(Form->TestPathTreeView, "Cat1/New"), nullptr);
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat1");

  // With them shown the node is added in place, the selection unchanged.
  SelectCategory("");
  Messages->PromptAnswers = {"Top"};
  Form->CategoryCreateNewActionExecute();
  QTreeWidgetItem* Top = FindCategoryNode(Form->TestPathTreeView, "Top");
  ASSERT_NE(Top, nullptr);
  EXPECT_EQ(Top->parent(), nullptr);
  EXPECT_EQ(Top->text(0).toStdString(), "Top");
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "");

  // Failures: an existing folder, a name leading elsewhere; empty answers do nothing.
  Messages->PromptAnswers = {"Top", "../Out", "", std::nullopt};
  for (int Call = 0; Call < 4; ++Call) {
    Form->CategoryCreateNewActionExecute();
  }
  EXPECT_EQ(Messages->Texts, (std::vector<std::string>{"Ошибка создания категории : Top",
                                                       "Ошибка создания категории : ../Out"}));
  EXPECT_FALSE(fs::exists(Dir / "Out"));
  Messages->Texts.clear();

  // The popup menu's rules.
  SelectCategory("");
  Form->CategoryPopupMenuPopup();
  EXPECT_FALSE(Form->CategoryDeleteAction->isEnabled());
  EXPECT_FALSE(Form->CategoryRenameAction->isEnabled());
  SelectCategory("Cat1");
  Form->CategoryPopupMenuPopup();
  EXPECT_FALSE(Form->CategoryDeleteAction->isEnabled());
  EXPECT_TRUE(Form->CategoryRenameAction->isEnabled());
  SelectCategory("Top");
  Form->CategoryPopupMenuPopup();
  EXPECT_TRUE(Form->CategoryDeleteAction->isEnabled());

  // Deleting an empty category removes folder, node and record without a rescan.
  const std::size_t Records = Form->CategoryList.size();
  Form->CategoryDeleteActionExecute();
  EXPECT_FALSE(Exists("Top"));
  EXPECT_EQ(FindCategoryNode(Form->TestPathTreeView, "Top"), nullptr);
  EXPECT_EQ(Form->CategoryList.size(), Records - 1);

  // A category that shows no tests but holds a hidden temporary version is not removed.
  Form->ShowEditingCheckBox->click();
  SelectCategory("OnlyTemp");
  Form->CategoryDeleteActionExecute();
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{"Ошибка удаления категории : OnlyTemp"});
  EXPECT_TRUE(Exists("OnlyTemp/.Test_E_V1.xml"));
  Messages->Texts.clear();

  // Renaming: same name or empty ends; success rescans; a name in use fails.
  SelectCategory("Cat1/Sub");
  Messages->PromptAnswers = {"Sub", "", "Inner", "Empty/../X"};
  Form->CategoryRenameActionExecute();
  Form->CategoryRenameActionExecute();
  EXPECT_TRUE(Exists("Cat1/Sub"));
  Form->CategoryRenameActionExecute();
  EXPECT_EQ(Messages->Prompts.back(), "Введите новое название категории|Новое название|Sub");
  EXPECT_FALSE(Exists("Cat1/Sub"));
  EXPECT_TRUE(Exists("Cat1/Inner/Test_B_V1.xml"));
  EXPECT_NE(FindCategoryNode(Form->TestPathTreeView, "Cat1/Inner"), nullptr);
  EXPECT_EQ(Form->TestPathTreeView->currentItem(), Form->TestPathTreeView->topLevelItem(0));
  SelectCategory("Cat1/New");
  Messages->PromptAnswers = {"Inner", "Empty/../X"};
  Form->CategoryRenameActionExecute();
  Form->CategoryRenameActionExecute();
  EXPECT_EQ(Messages->Texts, (std::vector<std::string>{"Ошибка переименования категории",
                                                       "Ошибка переименования категории"}));
  EXPECT_TRUE(Exists("Cat1/New"));
  EXPECT_TRUE(Exists("Cat1/Inner/Test_C_V1.xml"));
}

TEST_F(ListFormTest, MovingATestMovesAllItsVersions) {
  WriteLibrary();
  Write("Cat1", "D", "V1");  // the target already holds this version
  Open();
  Form->ShowArchiveCheckBox->click();
  SelectCategory("Cat2");
  SelectRow("D", "V2");

  // Refused while a test is open for editing, by menu command and by drop.
  RegisterItemWizardForm(EditRegistry, "X", OpenWindow);
  Form->MoveActionExecute();
  Form->TestListViewEndDrag(FindCategoryNode(Form->TestPathTreeView, "Cat1"));
  const std::string Blocked =
      "Невозможно управление тестами,\nпока есть открытые окна редактирования тестов";
  EXPECT_EQ(Messages->Texts, (std::vector<std::string>{Blocked, Blocked}));
  EXPECT_TRUE(Exists("Cat2/Test_D_V0.xml"));
  EditRegistry.clear();

  // A drag is accepted from the list onto a node only.
  QTreeWidgetItem* Cat1 = FindCategoryNode(Form->TestPathTreeView, "Cat1");
  EXPECT_TRUE(Form->TestPathTreeViewDragOver(Form->TestListView, Cat1));
  EXPECT_FALSE(Form->TestPathTreeViewDragOver(Form->TestListView, nullptr));
  EXPECT_FALSE(Form->TestPathTreeViewDragOver(Form->TestPathTreeView, Cat1));

  // Dropping on its own category changes nothing.
  Form->TestListViewEndDrag(FindCategoryNode(Form->TestPathTreeView, "Cat2"));
  EXPECT_TRUE(Exists("Cat2/Test_D_V0.xml"));
  EXPECT_TRUE(Exists("Cat2/Test_D_V1.xml"));
  EXPECT_TRUE(Exists("Cat2/.Test_D_V2.xml"));
  EXPECT_EQ(SelectedRow(), "D/V2");

  // Dropping on Cat1: archived and temporary versions move too and stay what they were; the
  // version the target already holds is removed from the source instead.
  Form->TestListViewEndDrag(FindCategoryNode(Form->TestPathTreeView, "Cat1"));
  EXPECT_TRUE(Messages->Texts.size() == 2);
  EXPECT_FALSE(Exists("Cat2/Test_D_V0.xml"));
  EXPECT_FALSE(Exists("Cat2/Test_D_V1.xml"));
  EXPECT_FALSE(Exists("Cat2/.Test_D_V2.xml"));
  EXPECT_TRUE(Exists("Cat1/Test_D_V0.xml"));
  EXPECT_TRUE(Exists("Cat1/Test_D_V1.xml"));
  EXPECT_TRUE(Exists("Cat1/.Test_D_V2.xml"));
  // Cat2 (now empty) is gone from the tree: the first node is selected.
  EXPECT_EQ(FindCategoryNode(Form->TestPathTreeView, "Cat2"), nullptr);
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "");

  // The menu command through the folder picker, to the root category.
  SelectCategory("Cat1");
  SelectRow("D", "V1");
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* Dialog) {
              auto* Picker = static_cast<TNovixSelectDirectoryForm*>(Dialog);
              EXPECT_NE(Picker->InfoLabel->text().toStdString().find(
                            "Test_D_V1.xml\nИсходная категория теста [Cat1]"),
                        std::string::npos);
              Picker->PathTreeView->setCurrentItem(Picker->PathTreeView->topLevelItem(0));
              Picker->accept();
            });
  Form->MoveActionExecute();
  EXPECT_TRUE(Exists("Test_D_V0.xml"));
  EXPECT_TRUE(Exists(".Test_D_V2.xml"));
  EXPECT_FALSE(Exists("Cat1/Test_D_V1.xml"));
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat1");
  EXPECT_EQ(Rows(), std::vector<std::string>{"A/V1/..."});

  // Closed with nothing chosen: nothing moves.
  SelectCategory("");
  SelectRow("D", "V1");
  WhenFound([] { return QApplication::activeModalWidget(); },
            [](QWidget* Dialog) {
              auto* Picker = static_cast<TNovixSelectDirectoryForm*>(Dialog);
              Picker->PathTreeView->setCurrentItem(nullptr);
              Picker->PathTreeView->clearSelection();
              Picker->accept();
            });
  Form->MoveActionExecute();
  EXPECT_TRUE(Exists("Test_D_V1.xml"));
}

TEST_F(ListFormTest, DeletingAVersionReselectsTheTest) {
  WriteLibrary();
  Write("Cat2", "D", "V3", true);
  Open();
  Form->ShowArchiveCheckBox->click();
  SelectCategory("Cat2");
  SelectRow("D", "V0");

  // Anything but OK keeps the file.
  Messages->Answers = {platform::MessageResult::Cancel};
  Form->DeleteActionExecute();
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{"Удалить тест?"});
  EXPECT_TRUE(Exists("Cat2/Test_D_V0.xml"));

  // The deleted version's test is selected again at its current version.
  Form->DeleteActionExecute();
  EXPECT_FALSE(Exists("Cat2/Test_D_V0.xml"));
  EXPECT_TRUE(Exists("Cat2/Test_D_V1.xml"));
  EXPECT_EQ(SelectedRow(), "D/V1");

  // With the current version unlisted, the last listed version of the test.
  Form->DeleteActionExecute();
  EXPECT_EQ(SelectedRow(), "D/V3");  // V2 became older than the editing V3: unlisted
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat2");

  // A file that is gone meanwhile.
  fs::remove(fs::path(Base) / "Cat2/.Test_D_V3.xml");
  Messages->Texts.clear();
  Form->DeleteActionExecute();
  EXPECT_EQ(Messages->Texts, (std::vector<std::string>{"Удалить тест?", "Code: 7\n Message: "}));
}

TEST_F(ListFormTest, ConstructorCommandsOpenAndRegisterWindows) {
  WriteLibrary();
  Open();
  SelectCategory("Cat1");
  auto OpenWizards = [] {
    std::vector<QPointer<TQuizaItemWizardForm>> Found;
    for (QWidget* Widget : QApplication::topLevelWidgets()) {
      if (auto* Wizard = dynamic_cast<TQuizaItemWizardForm*>(Widget);
          Wizard && Wizard->isVisible()) {
        Found.emplace_back(Wizard);
      }
    }
    return Found;
  };

  // Edit registers by TestId, and a second Edit brings the same window forward.
  Form->EditAction->trigger();
  Form->EditAction->trigger();
  EXPECT_EQ(EditRegistry.size(), 1u);
  EXPECT_NE(FindItemWizardForm(EditRegistry, "A"), nullptr);
  // Clone registers under its fresh TestId, View by the file path, New nowhere.
  Form->CloneAction->trigger();
  EXPECT_EQ(EditRegistry.size(), 2u);
  Form->ViewAction->trigger();
  EXPECT_EQ(ViewRegistry.size(), 1u);
  Form->NewAction->trigger();
  EXPECT_EQ(EditRegistry.size(), 2u);
  EXPECT_TRUE(Messages->Texts.empty());
  EXPECT_EQ(OpenWizards().size(), 4u);

  // While an editor is open, category management is refused; closing every window frees it.
  const std::string Blocked =
      "Невозможно управление категориями тестов,\nпока есть открытые окна редактирования тестов";
  Form->CategoryCreateNewActionExecute();
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{Blocked});
  for (const QPointer<TQuizaItemWizardForm>& Wizard : OpenWizards()) {
    Wizard->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(EditRegistry.empty());
  EXPECT_TRUE(ViewRegistry.empty());
  EXPECT_TRUE(OpenWizards().empty());
  Messages->Texts.clear();
  Messages->PromptAnswers = {"Free"};
  Form->CategoryCreateNewActionExecute();
  EXPECT_TRUE(Messages->Texts.empty());

  // An unreadable test file is shown by its code and opens nothing.
  SelectCategory("Cat1");
  ASSERT_TRUE(WriteWholeFileText("<broken", (fs::path(Base) / "Cat1/Test_A_V1.xml").string()));
  Messages->Texts.clear();
  Form->EditActionExecute();
  ASSERT_EQ(Messages->Texts.size(), 1u);
  EXPECT_EQ(Messages->Texts[0].rfind("Code: ", 0), 0u) << Messages->Texts[0];
  EXPECT_TRUE(EditRegistry.empty());

  // The main window's new-test command works without the library window too.
  delete Form.data();
  EXPECT_EQ(QuizaListForm, nullptr);
  Messages->Texts.clear();
  MakeNewTest();
  EXPECT_TRUE(Messages->Texts.empty());
  const auto Opened = OpenWizards();
  ASSERT_EQ(Opened.size(), 1u);
  Opened[0]->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ListFormDocumentTest, NewAndCloneDocumentsGetAFreshTestId) {
  const auto New = MakeNewTestDocument();
  EXPECT_EQ(New->TestId.size(), 16u);
  EXPECT_EQ(New->TestContentVer, New->TestId);
  EXPECT_EQ(New->FormatVer, "1.0");
  EXPECT_TRUE(IsNullString(New->TestDesc));

  QuizaXMLTestClass Clone;
  Clone.TestId = "6578F2A13C9D4E7B";
  Clone.TestContentVer = "6578F2A13C9D4E7C";
  Clone.TestDesc = "Kept";
  MakeCloneTestDocument(Clone);
  EXPECT_NE(Clone.TestId, "6578F2A13C9D4E7B");
  EXPECT_EQ(Clone.TestId.size(), 16u);
  EXPECT_EQ(Clone.TestContentVer, Clone.TestId);
  EXPECT_EQ(Clone.TestDesc, "Kept");
}

TEST_F(ListFormTest, RefreshKeepsTheCategoryAfterTheFolderChanged) {
  WriteLibrary();
  Open();
  SelectCategory("Cat1/Sub");
  SelectRow("C", "V1");

  // Another test folder with the same category: kept, the test is not there.
  const std::string Other = (Dir / "Other").string();
  fs::create_directories(fs::path(Other) / "Cat1/Sub");
  ASSERT_TRUE(WriteWholeFileText(TestXml("Z", "V1", "Z"),
                                 (fs::path(Other) / "Cat1/Sub/Test_Z_V1.xml").string()));
  SetTestBasePath(Other);
  ScanTestBase();
  QuizaListFormRefreshView();
  EXPECT_EQ(GetNodeCategoryPath(Form->TestPathTreeView->currentItem()), "Cat1/Sub");
  EXPECT_EQ(Rows(), std::vector<std::string>{"Z/V1/..."});

  // Without it: the first node.
  SetTestBasePath(Base);
  ScanTestBase();
  QuizaListFormRefreshView();
  SelectCategory("Cat2");
  SetTestBasePath(Other);
  ScanTestBase();
  QuizaListFormRefreshView();
  EXPECT_EQ(Form->TestPathTreeView->currentItem(), Form->TestPathTreeView->topLevelItem(0));

  // "Обновить" rescans by itself and keeps the test version.
  SelectCategory("Cat1/Sub");
  ASSERT_TRUE(WriteWholeFileText(TestXml("Y", "V1", "Y"),
                                 (fs::path(Other) / "Cat1/Sub/Test_Y_V1.xml").string()));
  Form->RefreshAction->trigger();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Y/V1/...", "Z/V1/..."}));
  EXPECT_EQ(SelectedRow(), "Z/V1");
}

TEST_F(ListFormTest, SavingWritesNewVersionsAndReplacesOnlyTemporaryOnes) {
  Write("Cat", "T", "00000001");
  Open();
  SelectCategory("Cat");
  const std::string First = (fs::path(Base) / "Cat/Test_T_00000001.xml").string();
  auto Test = LoadTestFile(First);

  std::string Temp1, Temp2, Published;
  ASSERT_TRUE(SaveTestVersionFile(Test.get(), First, Temp1, true));
  EXPECT_TRUE(IsHiddenFile(Temp1));
  EXPECT_EQ(fs::path(Temp1).filename().string(), ".Test_T_" + Test->TestContentVer + ".xml");
  ASSERT_TRUE(SaveTestVersionFile(Test.get(), Temp1, Temp2, true));
  EXPECT_FALSE(fs::exists(Temp1));
  EXPECT_TRUE(fs::exists(Temp2));
  EXPECT_TRUE(fs::exists(First));
  // The open window rescanned: the temporary version is listed.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"T/00000001/...",
                                              "T/" + Test->TestContentVer + "/(временный)"}));

  ASSERT_TRUE(SaveTestVersionFile(Test.get(), Temp2, Published, false));
  EXPECT_FALSE(IsHiddenFile(Published));
  EXPECT_FALSE(fs::exists(Temp2));
  EXPECT_TRUE(fs::exists(First));
  EXPECT_EQ(LoadTestFile(Published)->TestContentVer, Test->TestContentVer);
  Form->ShowArchiveCheckBox->click();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"T/00000001/(архив)", "T/" + Test->TestContentVer + "/..."}));

  // A failed write keeps the old file and reaches the caller.
  fs::permissions(fs::path(Base) / "Cat", fs::perms::owner_read | fs::perms::owner_exec);
  std::string Failed;
  if (::geteuid() != 0) {
    EXPECT_THROW(SaveTestVersionFile(Test.get(), Published, Failed, true),
                 QuizaDataHelperException);
    EXPECT_TRUE(fs::exists(Published));
  }
  fs::permissions(fs::path(Base) / "Cat", fs::perms::owner_all);
}

TEST_F(ListFormTest, PlacementIsSavedAndRestored) {
  QMdiArea Area;
  Area.resize(900, 700);
  Area.show();
  Open();
  QMdiSubWindow* Sub = Area.addSubWindow(Form);
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  Sub->show();
  Sub->setGeometry(31, 42, 620, 333);
  Sub->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Form.isNull());
  EXPECT_EQ(QuizaListForm, nullptr);
  EXPECT_TRUE(fs::exists(FormStorageFileName()));

  Open();
  QMdiSubWindow* Again = Area.addSubWindow(Form);
  Again->show();
  EXPECT_EQ(Again->geometry(), QRect(31, 42, 620, 333));
}

TEST_F(ListFormTest, MainWindowOpensOneLibraryWindow) {
  WriteLibrary();
  ScanTestBase();
  TQuizaMainForm Main;
  Main.show();
  ASSERT_TRUE(Main.TestGridAction->isEnabled());
  Main.TestGridAction->trigger();
  Form = QuizaListForm;
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Main.MainMDIArea->subWindowList().size(), 1);
  Main.TestGridAction->trigger();
  EXPECT_EQ(Main.MainMDIArea->subWindowList().size(), 1);
  EXPECT_EQ(QuizaListForm, Form.data());
  EXPECT_EQ(Captions().front(), "<Без категории> (1)");

  Main.MainMDIArea->closeAllSubWindows();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Form.isNull());
  EXPECT_EQ(QuizaListForm, nullptr);
  EXPECT_FALSE(QuizaListFormRefreshView);
}

}  // namespace

namespace {

// A category named with a leading dot would be a hidden folder: the rescan would lose it and
// every test moved into it. The name is refused as the command refuses any bad name.
TEST_F(ListFormTest, CategoryNamesWithALeadingDotAreRefused) {
  WriteLibrary();
  Open();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 60000));
  // The user's way: a right click on the node, then the menu's command by the keyboard.
  const auto RunCategoryCommand = [this](const std::string& Path, int Item) {
    QTreeWidgetItem* Node = FindCategoryNode(Form->TestPathTreeView, Path);
    ASSERT_NE(Node, nullptr) << Path;
    QWidget* Viewport = Form->TestPathTreeView->viewport();
    const QPoint At = Form->TestPathTreeView->visualItemRect(Node).center();
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Viewport->mapToGlobal(At));
    QApplication::sendEvent(Viewport, &Event);
    ASSERT_TRUE(Form->CategoryPopupMenu->isVisible());
    for (int Step = 0; Step <= Item; ++Step) {
      QTest::keyClick(Form->CategoryPopupMenu, Qt::Key_Down);
    }
    QTest::keyClick(Form->CategoryPopupMenu, Qt::Key_Return);
    QApplication::processEvents();
  };
  Messages->PromptAnswers = {".Secret", "Open"};
  RunCategoryCommand("Cat1", 0);
  RunCategoryCommand("Cat1", 0);
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{"Ошибка создания категории : .Secret"});
  EXPECT_FALSE(Exists("Cat1/.Secret"));
  EXPECT_TRUE(fs::is_directory(fs::path(Base) / "Cat1/Open"));

  Messages->Texts.clear();
  Messages->PromptAnswers = {".Cat2"};
  RunCategoryCommand("Cat2", 1);
  EXPECT_EQ(Messages->Texts, std::vector<std::string>{"Ошибка переименования категории"});
  EXPECT_TRUE(Exists("Cat2/Test_D_V1.xml"));

  // Moving a test into the category that was allowed keeps it in the library.
  MoveTestAllFiles("A", (fs::path(Base) / "Cat1/Open").string());
  Form->ReloadTestBase();
  ASSERT_NE(FindActiveTest("A"), nullptr);
  EXPECT_EQ(FindActiveTest("A")->FileFolder, "Cat1/Open");
  ASSERT_NE(FindCategoryNode(Form->TestPathTreeView, "Cat1/Open"), nullptr);
}

// The selected row stands out from its background, also in the colours of a temporary version.
TEST_F(ListFormTest, SelectedRowsAreReadable) {
  WriteLibrary();
  Open();
  Form->resize(800, 400);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 60000));
  SelectCategory("Cat2");
  for (const char* Version : {"V1", "V2"}) {
    SelectRow("D", Version);
    QTreeWidgetItem* Row = Form->TestListView->currentItem();
    ASSERT_TRUE(Row->isSelected());
    const QImage Image = Form->TestListView->viewport()->grab().toImage();
    const QRect Cell = Form->TestListView->visualItemRect(Row).adjusted(2, 2, -2, -2) &
                       QRect(0, 0, Form->TestListView->columnWidth(0), Image.height());
    std::map<QRgb, int> Counts;
    for (int Y = Cell.top(); Y <= Cell.bottom(); ++Y) {
      for (int X = Cell.left(); X <= Cell.right(); ++X) {
        ++Counts[Image.pixel(X, Y)];
      }
    }
    ASSERT_FALSE(Counts.empty());
    const auto Luminance = [](QRgb Pixel) {
      const auto Channel = [](int Value) {
        const double C = Value / 255.0;
        return C <= 0.03928 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * Channel(qRed(Pixel)) + 0.7152 * Channel(qGreen(Pixel)) +
             0.0722 * Channel(qBlue(Pixel));
    };
    const QRgb Background =
        std::max_element(Counts.begin(), Counts.end(), [](const auto& A, const auto& B) {
          return A.second < B.second;
        })->first;
    double Contrast = 1;
    for (const auto& [Pixel, Count] : Counts) {
      const double A = Luminance(Pixel) + 0.05;
      const double B = Luminance(Background) + 0.05;
      Contrast = std::max(Contrast, std::max(A, B) / std::min(A, B));
    }
    EXPECT_GE(Contrast, 3.0) << Version;
  }
}

}  // namespace
