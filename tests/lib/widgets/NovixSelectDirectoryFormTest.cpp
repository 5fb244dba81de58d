/*
 * Checks the folder picker's tree. FillFolderTree lists the subfolders of a root, sorted and
 * without dot-named ones, under an optional caption node that stands for the root itself.
 * GetSelectedFolder maps the selected node back to a path. The fixture builds a fresh folder tree
 * for each test and removes it afterwards.
 */
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "lib/widgets/NovixSelectDirectoryFormUnit.h"

namespace fs = std::filesystem;

namespace {

class FolderPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each run's tree apart, and remove_all first clears
    // anything left from an earlier run.
    root_ = fs::temp_directory_path() /
            ("h15-picker-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* sub : {"b", "A/y", "A/x/deep", "c", ".hidden/inner", "A/.secret"})
      fs::create_directories(root_ / sub);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The tree as indented captions, top to bottom.
  static std::string Shape(const QTreeWidget* tree) {
    std::string out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      out += std::string(depth * 2, ' ') + item->text(0).toStdString() + "\n";
      for (int i = 0; i < item->childCount(); ++i)
        walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      walk(tree->topLevelItem(i), 0);
    return out;
  }

  std::string root() const { return root_.string(); }
  fs::path root_;
};

}  // namespace

TEST_F(FolderPicker, ShowsSortedVisibleSubfoldersUnderTheRootNode) {
  // The root is given with and without a trailing slash; both give the same tree, and RootFolder
  // keeps no slash.
  for (const std::string& given : {root(), root() + "/"}) {
    SCOPED_TRACE(given);
    TNovixSelectDirectoryForm form;
    form.FillFolderTree(given, "<Без категории>", "Test X");
    EXPECT_EQ(Shape(form.PathTreeView),
              "<Без категории>\n  A\n    x\n      deep\n    y\n  b\n  c\n");
    EXPECT_EQ(form.InfoLabel->text(), "Test X");
    EXPECT_EQ(form.RootFolder, root());
    EXPECT_TRUE(form.PathTreeView->topLevelItem(0)->child(0)->isExpanded());
    EXPECT_EQ(form.GetSelectedFolder(), "");

    QTreeWidgetItem* node = nullptr;
    ASSERT_TRUE(FindTreeNodeByPath(node, form.PathTreeView, root() + "/A/x"));
    EXPECT_EQ(node->text(0), "x");
    node->setSelected(true);
    EXPECT_EQ(form.GetSelectedFolder(), root() + "/A/x");
    form.PathTreeView->clearSelection();
    form.PathTreeView->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(form.GetSelectedFolder(), root());
    // On a failed search FindTreeNodeByPath also sets the node back to null.
    EXPECT_FALSE(FindTreeNodeByPath(node, form.PathTreeView, root() + "/a/x"));  // case counts
    EXPECT_EQ(node, nullptr);
  }
}

TEST_F(FolderPicker, WithoutRootCaptionFirstLevelFoldersAreTopNodes) {
  TNovixSelectDirectoryForm form;
  form.FillFolderTree(root(), "", "");
  EXPECT_EQ(Shape(form.PathTreeView), "A\n  x\n    deep\n  y\nb\nc\n");
  // Without a caption there is no node for the root, and RootFolder stays empty.
  EXPECT_EQ(form.RootFolder, "");

  // b has no subfolders: only the caption node remains, or no node at all without a caption, and
  // accepting with nothing selected gives an empty path.
  const fs::path empty = root_ / "b";
  TNovixSelectDirectoryForm lonely;
  lonely.FillFolderTree(empty.string(), "<Без категории>", "");
  EXPECT_EQ(Shape(lonely.PathTreeView), "<Без категории>\n");
  TNovixSelectDirectoryForm nothing;
  nothing.FillFolderTree(empty.string(), "", "");
  EXPECT_EQ(nothing.PathTreeView->topLevelItemCount(), 0);
  nothing.accept();
  EXPECT_EQ(nothing.GetSelectedFolder(), "");
}
