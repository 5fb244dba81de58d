#pragma once

#include <string>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include "lib/NovixFileNameList.h"

// Picking one subfolder of a root folder from a tree: the caller fills the tree with
// FillFolderTree, shows the dialog modally and reads GetSelectedFolder.
class TNovixSelectDirectoryForm : public QDialog {
 public:
  explicit TNovixSelectDirectoryForm(QWidget* Owner = nullptr);

  QWidget* GridPanel;
  QTreeWidget* PathTreeView;
  QWidget* InfoPanel;
  QLabel* InfoLabel;
  QWidget* ButtonPanel;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  NovixFileNameListClass FolderList;
  std::string RootFolder;

  // Fills the tree once: a root node with the caption (when not empty) for the root folder, and
  // under it every non-hidden subfolder at any depth, siblings sorted by caption, all expanded.
  void FillFolderTree(const std::string& RootFolderPath, const std::string& RootCaption,
                      const std::string& InfoText);
  // The path of the selected node; empty when none is selected.
  std::string GetSelectedFolder() const;
};

// The first node, top to bottom, whose path is exactly the path given.
bool FindTreeNodeByPath(QTreeWidgetItem*& Node, const QTreeWidget* TreeView,
                        const std::string& Path);
